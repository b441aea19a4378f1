// Text that comes from a device (its USB serial number and description) shown to people and
// written for scripts. Such bytes are untrusted: anyone can make a device that sends an escape
// sequence, a newline or bytes that are not UTF-8. DisplayText turns them into one line of
// visible, valid UTF-8 that says every byte, and is the one form in which a device's string
// appears anywhere the program writes: terminal lines, tables, log lines, JSON and the record.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qrt {

// `bytes` with every byte that is not a printable character made visible:
// - a control byte (C0 0x00-0x1F, among them ESC, BEL, CR, LF and TAB, and DEL 0x7F) becomes
//   "\xNN" with two lower-case hex digits;
// - a C1 control character (U+0080-U+009F, in UTF-8 C2 80 to C2 9F) becomes "\xc2\xNN";
// - a byte that does not belong to a well-formed UTF-8 sequence (a stray continuation byte, a
//   truncated or overlong sequence, a surrogate, a code point past U+10FFFF) becomes "\xNN";
// - a backslash becomes "\\", so the form is lossless: two different byte strings never give
//   the same text, and ParseDisplayText gives the bytes back.
// Everything else (printable ASCII and well-formed UTF-8 beyond the C1 block) stays as it is,
// so an ordinary serial number such as QRT00042 shows unchanged. The result is valid UTF-8 and
// holds no control character, so it is safe on a terminal and in JSON as it is.
std::string DisplayText(std::string_view bytes);

// True when DisplayText(bytes) == bytes: nothing in it had to be made visible.
bool IsPlainText(std::string_view bytes);

// The bytes a DisplayText stands for: "\\" is a backslash and "\xNN" the byte NN (either case of
// hex digits); every other character stands for itself. Nothing when a backslash is followed by
// anything else, or "\x" by fewer than two hex digits.
std::optional<std::string> ParseDisplayText(std::string_view text);

}  // namespace qrt
