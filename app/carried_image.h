// What identifies the image a release carries for a technician: its size, its blocks and its
// SHA-256, computed here for every output that shows them (both programs' --version, the upload
// log), so they always agree.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "loader/release.h"

namespace qrt {

struct ImageFacts {
    std::size_t bytes = 0;
    int blocks = 0;      // of protocol::kBlockSize bytes, as the upload writes them
    std::string sha256;  // 64 lower-case hex digits
};

// The facts of `release`'s image (its HEX blob, the bytes an upload sends); nullopt when the
// release carries no image.
std::optional<ImageFacts> ReleaseImageFacts(const Release& release);

// The SHA-256 of `bytes` in lower-case hex.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);

}  // namespace qrt
