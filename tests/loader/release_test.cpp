// The release library made from a release directory carries exactly that release: this program
// links the tests' firmware-kind release, whose image is a copy of the demonstration image.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/loader/loader_doubles.h"
#include "tests/programs/test_release.h"

namespace qrt::test {
namespace {

namespace expected = firmware_release;

TEST(CarriedRelease, IsTheReleaseDirectoryItWasMadeFrom) {
    const Release& release = CarriedRelease();
    EXPECT_EQ(release.kind, ReleaseKind::Firmware);
    EXPECT_FALSE(release.IsDemo());
    EXPECT_EQ(release.versionMajor, expected::kVersionMajor);
    EXPECT_EQ(release.versionMinor, expected::kVersionMinor);
    EXPECT_EQ(release.loader, expected::kLoader);

    std::ifstream file(QRT_TEST_RELEASE_IMAGE, std::ios::binary);
    ASSERT_TRUE(file) << QRT_TEST_RELEASE_IMAGE;
    const Bytes image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ManualPacer pacer;
    PlainPump pump;
    TestClient client(pacer, pump, nullptr, release);
    client.LoadImage();
    EXPECT_EQ(client.Image, image);
    EXPECT_EQ(client.ImageSize, 16640);
    EXPECT_EQ(client.ImageCheck, 0xFE);
    EXPECT_EQ(client.ImageVerMajor, expected::kVersionMajor);
    EXPECT_EQ(client.ImageVerMinor, expected::kVersionMinor);
}

}  // namespace
}  // namespace qrt::test
