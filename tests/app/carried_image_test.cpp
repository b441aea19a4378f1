// The facts that identify a release's image: its size, its blocks as the upload counts them and
// its SHA-256, against digests made by another tool (sha256sum).
#include "app/carried_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/image_blobs.h"

namespace qrt::test {
namespace {

TEST(CarriedImage, FactsOfAReleasesImage) {
    struct Row {
        const char* name;
        std::vector<std::uint8_t> image;
        std::size_t bytes;
        int blocks;
        const char* sha256;
    };
    const Row rows[] = {
        {"three bytes, no whole block",
         {'a', 'b', 'c'},
         3,
         0,
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks", std::vector<std::uint8_t>(128, 'Q'), 128, 2,
         "d2ccff966b1b93aadec885241c8ffc4fcf4b9b018709cdba44c393e0243b0d2b"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ImageBlobs blobs(row.image);
        Release release;
        release.resources = blobs.Resources();
        const auto facts = ReleaseImageFacts(release);
        ASSERT_TRUE(facts.has_value());
        EXPECT_EQ(facts->bytes, row.bytes);
        EXPECT_EQ(facts->blocks, row.blocks);
        EXPECT_EQ(facts->sha256, row.sha256);
    }
}

TEST(CarriedImage, AReleaseWithoutAnImageHasNoFacts) {
    EXPECT_FALSE(ReleaseImageFacts(Release{}).has_value());
}

}  // namespace
}  // namespace qrt::test
