// Device strings as they are shown: every control byte and every byte outside well-formed UTF-8
// made visible, ordinary text unchanged, and the form lossless.
#include "base/device_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qrt {
namespace {

struct Case {
    const char* name;
    std::string bytes;
    std::string shown;
};

TEST(DeviceText, ShowsEveryByteThatIsNotAPrintableCharacter) {
    const Case cases[] = {
        {"plain serial", "QRT00042", "QRT00042"},
        {"empty", "", ""},
        {"escape sequence retitling a terminal", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"clear screen", "\x1b[2J", "\\x1b[2J"},
        {"newline and a fake row", "Q1\nQ2  ok", "Q1\\x0aQ2  ok"},
        {"carriage return", "Q1\rok", "Q1\\x0dok"},
        {"tab", "a\tb", "a\\x09b"},
        {"NUL", std::string("a\0b", 3), "a\\x00b"},
        {"DEL", "a\x7f", "a\\x7f"},
        {"backslash", "a\\b", "a\\\\b"},
        {"the text of an escape", "Q\\xff", "Q\\\\xff"},
        {"lone 0xff", "Q\xff", "Q\\xff"},
        {"lone 0xfe", "Q\xfe", "Q\\xfe"},
        {"raw C1 byte",
         "a\x9b"
         "2J",
         "a\\x9b2J"},
        {"C1 control as UTF-8 (CSI)",
         "a\xc2\x9b"
         "2J",
         "a\\xc2\\x9b2J"},
        {"NEL as UTF-8", "\xc2\x85", "\\xc2\\x85"},
        {"first character after C1", "\xc2\xa0", "\xc2\xa0"},
        {"Cyrillic", "\xd0\x9a\xd0\xbe\xd0\xb4", "\xd0\x9a\xd0\xbe\xd0\xb4"},
        {"three-byte character", "\xe2\x82\xac", "\xe2\x82\xac"},
        {"four-byte character", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"truncated sequence at the end", "a\xe2\x82", "a\\xe2\\x82"},
        {"truncated sequence before ASCII", "\xe2\x82z", "\\xe2\\x82z"},
        {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"overlong three-byte", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
        {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"stray continuation",
         "\x80"
         "a",
         "\\x80a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DisplayText(c.bytes), c.shown) << c.name;
        EXPECT_EQ(IsPlainText(c.bytes), c.bytes == c.shown) << c.name;
        const auto back = ParseDisplayText(c.shown);
        ASSERT_TRUE(back.has_value()) << c.name;
        EXPECT_EQ(*back, c.bytes) << c.name;
    }
}

// No control byte survives, and no two strings share a shown form: over every string of up to
// two bytes, and over a long one.
TEST(DeviceText, IsVisibleAndLosslessOverEveryShortString) {
    std::set<std::string> seen;
    std::size_t strings = 0;
    const auto check = [&](const std::string& bytes) {
        ++strings;
        const std::string shown = DisplayText(bytes);
        for (const char c : shown) {
            const auto u = static_cast<unsigned char>(c);
            ASSERT_FALSE(u < 0x20 || u == 0x7F) << "control byte left in the form of a string";
        }
        ASSERT_TRUE(seen.insert(shown).second) << "two strings share the form " << shown;
        ASSERT_EQ(ParseDisplayText(shown), bytes);
    };
    check("");
    for (int a = 0; a < 256; ++a) {
        check(std::string(1, static_cast<char>(a)));
        for (int b = 0; b < 256; ++b) {
            check(std::string{static_cast<char>(a), static_cast<char>(b)});
        }
    }
    EXPECT_EQ(seen.size(), strings);
    std::string long_one;
    for (int i = 0; i < 255; ++i) long_one += static_cast<char>(i);
    EXPECT_EQ(ParseDisplayText(DisplayText(long_one)), long_one);
}

TEST(DeviceText, ParsingRefusesABrokenEscape) {
    for (const char* text : {"\\", "a\\", "\\x", "\\x4", "\\xg0", "\\q", "\\n"}) {
        EXPECT_FALSE(ParseDisplayText(text).has_value()) << text;
    }
    EXPECT_EQ(ParseDisplayText("\\x41\\X42"), std::nullopt);  // the x is lower-case only
    EXPECT_EQ(ParseDisplayText("\\x4A\\x4b"), "JK");
}

}  // namespace
}  // namespace qrt
