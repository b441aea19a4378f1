// An image of a test's own and the check text its device reports for it (the two's complement of
// the 8-bit sum of its bytes, in hex), as the two blobs a release carries: "HEX" and "CHK" of type
// "BIN". A release of it: `release.resources = blobs.Resources()`.
#pragma once

#include <cstdint>
#include <vector>

#include "loader/image_resources.h"

namespace qrt::test {

class ImageBlobs {
public:
    explicit ImageBlobs(std::vector<std::uint8_t> image);
    // The table points into the object.
    ImageBlobs(const ImageBlobs&) = delete;
    ImageBlobs& operator=(const ImageBlobs&) = delete;

    ResourceTable Resources() const { return m_table; }
    const std::vector<std::uint8_t>& Image() const { return m_image; }

private:
    std::vector<std::uint8_t> m_image;
    char m_check[3]{};
    Resource m_table[2];
};

}  // namespace qrt::test
