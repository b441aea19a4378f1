// The system's error texts: the same sentences strerror gives, whichever form of strerror_r the
// C library has, and a sentence for a number the system does not know.
#include "base/error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace qrt {
namespace {

TEST(ErrorText, SaysWhatStrerrorSays) {
    for (const int error : {ENOENT, EACCES, ENOSPC, EPIPE, EINTR, EAGAIN, ENXIO, EIO}) {
        // One thread here, so strerror's shared buffer is safe to compare with.
        const std::string expected = std::strerror(error);
        EXPECT_EQ(ErrorText(error), expected) << "errno " << error;
        EXPECT_FALSE(ErrorText(error).empty()) << "errno " << error;
    }
}

TEST(ErrorText, SaysSomethingForANumberTheSystemDoesNotKnow) {
    const std::string text = ErrorText(123456);
    EXPECT_FALSE(text.empty());
#if !defined(_WIN32)
    // glibc names the number; Windows' C library has one sentence for every unknown number.
    EXPECT_NE(text.find("123456"), std::string::npos) << text;
#endif
}

}  // namespace
}  // namespace qrt
