// The resident loader's request/reply protocol: command codes, fixed bytes and the one set of
// constants both the loader commands and the simulated device use.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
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

// The greeting: three bytes sent once before the first command; the loader does not answer
// it. No command is three bytes long.
inline constexpr std::size_t kGreetingSize = 3;

// The version record: major, minor and the loader's marker, at device addresses 0x00FD to
// 0x00FF.
inline constexpr std::uint16_t kRecordAddress = 0x00FD;

// What a device's resident loader fixes and the program must match: the greeting's bytes and the
// version record's marker. They differ from one loader to another, so they are never constants
// here: they come with the firmware release (loader/release.h), and the simulated device is told
// its own.
struct LoaderBytes {
    std::array<std::uint8_t, kGreetingSize> greeting{};
    std::uint8_t marker = 0;
    friend bool operator==(const LoaderBytes&, const LoaderBytes&) = default;
};

// Block writes carry their length in 32-byte units; the window sends 64-byte blocks.
inline constexpr unsigned kBlockUnit = 32;
inline constexpr unsigned kBlockSize = 64;

// Every waiting command gives its reply this long.
inline constexpr std::chrono::milliseconds kReplyTimeout{1000};
// The greeting is tested for having gone out every 10 ms, for at most kReplyTimeout.
inline constexpr std::chrono::milliseconds kGreetingPoll{10};

}  // namespace qrt::protocol
