// Loading the carried firmware image and its check value, from the repository's demonstration
// release and from tables that lack one of them or carry a bad check text.
#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <set>
#include <string>

#include "tests/loader/loader_doubles.h"

namespace qrt::test {
namespace {

std::span<const std::uint8_t> Text(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct Loaded {
    std::optional<std::string> error;
    std::vector<std::uint8_t> image;
    std::int32_t size;
    std::uint8_t check;
};

Loaded Load(ResourceTable resources) {
    ManualPacer pacer;
    PlainPump pump;
    TestClient client(pacer, pump, nullptr, TestRelease(resources));
    Loaded out;
    try {
        client.LoadImage();
    } catch (const LoadError& e) {
        out.error = e.what();
    }
    out.image = client.Image;
    out.size = client.ImageSize;
    out.check = client.ImageCheck;
    return out;
}

std::uint8_t Sum(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0u));
}

// This test program links the repository's release (res/firmware): a demonstration.
TEST(Image, TheDemonstrationRelease) {
    const Release& release = CarriedRelease();
    EXPECT_EQ(release.kind, ReleaseKind::Demo);
    EXPECT_EQ(VersionText(release.versionMajor, release.versionMinor), "2.10");
    EXPECT_EQ(release.loader, (protocol::LoaderBytes{{0x51, 0x52, 0x54}, 0xA5}));
    const Loaded loaded = Load(release.resources);
    ASSERT_FALSE(loaded.error) << *loaded.error;
    EXPECT_EQ(loaded.size, 16640);
    EXPECT_EQ(loaded.size / 64, 260);
    EXPECT_EQ(loaded.check, 254);
    EXPECT_EQ(Sum(loaded.image), 2);
    EXPECT_EQ(static_cast<std::uint8_t>(Sum(loaded.image) + loaded.check), 0);
}

// The demonstration image stands in for real firmware in every upload test, so a block sent to
// the wrong place must show in the check the device computes: neighbouring blocks never have
// the same byte sum (swapping them changes the sum up to the first), no block repeats, and the
// bytes are spread over the whole range.
TEST(Image, TheDemonstrationImageIsNotRegular) {
    const Loaded loaded = Load(CarriedRelease().resources);
    ASSERT_EQ(loaded.image.size(), 16640u);
    const std::span<const std::uint8_t> image(loaded.image);
    std::set<std::vector<std::uint8_t>> blocks;
    for (std::size_t b = 0; b < 260; ++b) {
        const auto block = image.subspan(b * 64, 64);
        blocks.emplace(block.begin(), block.end());
        if (b > 0) {
            EXPECT_NE(Sum(block), Sum(image.subspan((b - 1) * 64, 64))) << "block " << b;
        }
    }
    EXPECT_EQ(blocks.size(), 260u);
    EXPECT_GE(std::set<std::uint8_t>(image.begin(), image.end()).size(), 250u);
}

TEST(Image, LoadingTable) {
    static constexpr std::uint8_t kHex[128] = {1, 2, 3};
    struct Row {
        const char* name;
        std::vector<Resource> table;
        std::optional<std::string> error;
        std::int32_t size;
        std::uint8_t check;
    };
    auto Chk = [](std::string_view text) { return Resource{"BIN", "CHK", Text(text)}; };
    const Resource hex{"BIN", "HEX", kHex};
    using namespace std::string_literals;
    const std::vector<Row> rows = {
        {"FE CR LF", {hex, Chk("FE\r\n")}, std::nullopt, 128, 254},
        {"lower case digits", {hex, Chk("fe")}, std::nullopt, 128, 254},
        {"no line end", {hex, Chk("FE")}, std::nullopt, 128, 254},
        {"only two bytes read", {hex, Chk("0AZZ")}, std::nullopt, 128, 10},
        {"names in another case",
         {{"bin", "hex", kHex}, {"Bin", "Chk", Text("7f")}},
         std::nullopt,
         128,
         127},
        {"blank first", {hex, Chk(" FE\r\n")}, "'$ F' is not a valid integer value", 128, 0},
        {"one digit and CR LF", {hex, Chk("F\r\n")}, "'$F\r' is not a valid integer value", 128, 0},
        {"not a digit", {hex, Chk("G0")}, "'$G0' is not a valid integer value", 128, 0},
        {"a sign", {hex, Chk("-1")}, "'$-1' is not a valid integer value", 128, 0},
        // Byte 0xC0 is the letter U+0410 in Windows-1251; the message is UTF-8 (D0 90).
        {"Cyrillic letter",
         {hex, Chk("\3000")},
         "'$\320\2200' is not a valid integer value",
         128,
         0},
        // Shorter than two bytes (the build never carries one): the missing characters are
        // NUL, so the conversion fails and the message shows what was there.
        {"one byte", {hex, Chk("F")}, "'$F' is not a valid integer value", 128, 0},
        {"empty", {hex, Chk("")}, "'$' is not a valid integer value", 128, 0},
        {"missing HEX", {Chk("FE\r\n")}, "Resource Hex not found", 0, 0},
        {"HEX of another type",
         {{"RCDATA", "HEX", kHex}, Chk("FE")},
         "Resource Hex not found",
         0,
         0},
        {"missing CHK", {hex}, "Resource Chk not found", 128, 0},
        {"empty table", {}, "Resource Hex not found", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Loaded loaded = Load(row.table);
        EXPECT_EQ(loaded.error, row.error);
        EXPECT_EQ(loaded.size, row.size);
        EXPECT_EQ(loaded.image.size(), static_cast<std::size_t>(row.size));
        if (row.size > 0) {
            EXPECT_EQ(loaded.image[2], 3);
        }
        EXPECT_EQ(loaded.check, row.check);
    }
}

TEST(Image, LookUpIgnoresLetterCaseOnly) {
    static constexpr std::uint8_t kA[1] = {1};
    static constexpr std::uint8_t kB[1] = {2};
    const Resource table[] = {{"BIN", "HEXA", kA}, {"BIN", "HEX", kB}};
    const Resource* found = LookUpResource(table, "bin", "hex");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->data[0], 2);
    EXPECT_EQ(LookUpResource(table, "BIN", "HE"), nullptr);
    EXPECT_EQ(LookUpResource(table, "BIN", "HEY"), nullptr);
    EXPECT_EQ(LookUpResource(table, "BINARY", "HEX"), nullptr);
}

}  // namespace
}  // namespace qrt::test
