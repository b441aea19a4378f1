// The system's error texts through the thread-safe calls each C library offers.
#include "base/error_text.h"

#include <string.h>

namespace qrt {

namespace {

std::string UnknownError(int error) { return "Unknown error " + std::to_string(error); }

// strerror_r comes in two forms. glibc's GNU form (which g++ always selects) returns the text,
// which may be a constant of the library rather than the buffer; the POSIX form returns 0 or an
// error number and writes the text into the buffer. Overloading on the result takes either.
[[maybe_unused]] std::string FromStrerror(const char* text, const char* /*buffer*/, int error) {
    return text ? std::string(text) : UnknownError(error);
}
[[maybe_unused]] std::string FromStrerror(int result, const char* buffer, int error) {
    return result == 0 && buffer[0] != '\0' ? std::string(buffer) : UnknownError(error);
}

}  // namespace

std::string ErrorText(int error) {
    char buffer[256] = {};
#if defined(_WIN32)
    if (strerror_s(buffer, sizeof buffer, error) != 0 || buffer[0] == '\0') {
        return UnknownError(error);
    }
    return buffer;
#else
    return FromStrerror(strerror_r(error, buffer, sizeof buffer), buffer, error);
#endif
}

}  // namespace qrt
