// A test's own image as a release's blobs; see image_blobs.h.
#include "tests/support/image_blobs.h"

#include <cstdio>

namespace qrt::test {

ImageBlobs::ImageBlobs(std::vector<std::uint8_t> image) : m_image(std::move(image)) {
    std::uint8_t sum = 0;
    for (const std::uint8_t b : m_image) sum = static_cast<std::uint8_t>(sum + b);
    std::snprintf(m_check, sizeof m_check, "%02X", static_cast<unsigned>(0x100 - sum) & 0xFF);
    m_table[0] = {"BIN", "HEX", m_image};
    m_table[1] = {"BIN", "CHK", {reinterpret_cast<const std::uint8_t*>(m_check), 2}};
}

}  // namespace qrt::test
