// Fuzz target: any bytes as a device string. Its shown form holds no control byte, no C1
// character and nothing outside well-formed UTF-8, reads back to the same bytes, and leaves
// plain text as it is; any text read as a shown form gives bytes whose shown form reads back
// to them again.
//   input   the device string's bytes (also taken as a shown form)
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/device_text.h"
#include "tests/fuzz/reference_decoder.h"

namespace {

// Well-formed UTF-8 (Unicode's table: no overlong forms, no surrogates, nothing past U+10FFFF)
// without a C0, DEL or C1 control character; written apart from the code under test.
bool VisibleUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (b < 0x20 || b == 0x7F) return false;
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            code = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            code = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            code = b & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            code = (code << 6) | (c & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        if (code >= 0x80 && code <= 0x9F) return false;
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string shown = qrt::DisplayText(bytes);
    QRT_FUZZ_CHECK(VisibleUtf8(shown));
    QRT_FUZZ_CHECK(qrt::ParseDisplayText(shown) == bytes);
    // Plain text, backslash aside, shows as it is; anything else is made longer.
    const bool plain = VisibleUtf8(bytes) && bytes.find('\\') == std::string::npos;
    QRT_FUZZ_CHECK(qrt::IsPlainText(bytes) == plain);
    QRT_FUZZ_CHECK(plain ? shown == bytes : shown.size() > bytes.size());

    if (const auto parsed = qrt::ParseDisplayText(bytes)) {
        QRT_FUZZ_CHECK(parsed->size() <= bytes.size());
        QRT_FUZZ_CHECK(qrt::ParseDisplayText(qrt::DisplayText(*parsed)) == *parsed);
    }
    return 0;
}
