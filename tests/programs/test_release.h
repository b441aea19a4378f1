// What the tests' firmware-kind release (tests/programs/release.txt) carries, written out
// here so the tests hold the generated release and the bytes on the wire against it.
#pragma once

#include <cstdint>

#include "loader/protocol.h"

namespace qrt::test::firmware_release {

inline constexpr std::uint8_t kVersionMajor = 3;
inline constexpr std::uint8_t kVersionMinor = 1;
inline constexpr const char* kVersion = "3.1";
inline constexpr protocol::LoaderBytes kLoader{{0xC3, 0x0F, 0x3C}, 0x05};
// As the simulated device's settings and its wire log spell them.
inline constexpr const char* kGreetingHex = "C3 0F 3C";
inline constexpr const char* kMarkerHex = "05";

}  // namespace qrt::test::firmware_release
