// The resident loader's request/reply protocol: command codes, fixed bytes and the one set of
// constants both the loader commands and the simulated device use.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

namespace qrt::protocol {

// Byte 0 of a request, and of the reply the command expects.
inline constexpr std::uint8_t kCmdVersionOrRestart = 0x00;  // parameter 0x02: query, 0x00: restart
inline constexpr std::uint8_t kCmdCheck = 0x01;
inline constexpr std::uint8_t kCmdWriteBlock = 0x02;
inline constexpr std::uint8_t kCmdWriteRecord = 0x03;
// The version record write is acknowledged with this code, not with its own.
inline constexpr std::uint8_t kReplyRecordWritten = 0x04;

inline constexpr std::uint8_t kParamVersionQuery = 0x02;
inline constexpr std::uint8_t kParamRestart = 0x00;
inline constexpr std::uint8_t kParamCheck = 0x01;
inline constexpr std::uint8_t kParamRecord = 0x03;

// The greeting: three fixed bytes sent once before the first command; the loader does not
// answer it.
inline constexpr std::array<std::uint8_t, 3> kGreeting{0x51, 0x52, 0x54};

// The version record: major, minor and this marker, at device addresses 0x00FD to 0x00FF.
inline constexpr std::uint16_t kRecordAddress = 0x00FD;
inline constexpr std::uint8_t kRecordMarker = 0xA5;

// Block writes carry their length in 32-byte units; the window sends 64-byte blocks.
inline constexpr unsigned kBlockUnit = 32;
inline constexpr unsigned kBlockSize = 64;

// Every waiting command gives its reply this long.
inline constexpr std::chrono::milliseconds kReplyTimeout{1000};
// The greeting is tested for having gone out every 10 ms, for at most kReplyTimeout.
inline constexpr std::chrono::milliseconds kGreetingPoll{10};

}  // namespace qrt::protocol
