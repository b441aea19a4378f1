// The resident loader's request/reply protocol: command codes, fixed bytes, and the one
// description of every request and reply that the loader commands, the simulated device, the
// wire trace and the tests share. Standard library only.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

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

// Bytes before the data of a block write: code, length in units, address low, address high.
inline constexpr std::size_t kBlockHeader = 4;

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

// A block write's parameter byte: the data length in 32-byte units, rounded to the nearest whole
// number with a tie going to the even neighbour (16 gives 0, 48 gives 2, 80 gives 2).
constexpr std::uint8_t BlockUnits(std::size_t n) {
    std::size_t units = n / kBlockUnit;
    const std::size_t rest = n % kBlockUnit;
    if (rest * 2 > kBlockUnit || (rest * 2 == kBlockUnit && units % 2 == 1)) ++units;
    return static_cast<std::uint8_t>(units);
}
static_assert(BlockUnits(64) == 2 && BlockUnits(96) == 3 && BlockUnits(48) == 2 &&
              BlockUnits(80) == 2 && BlockUnits(16) == 0 && BlockUnits(255) == 8);

// The 16-bit device address in bytes 2 and 3 of a payload, low byte first. The payload must hold
// at least four bytes.
constexpr std::uint16_t Address(std::span<const std::uint8_t> payload) {
    return static_cast<std::uint16_t>(payload[2] | (payload[3] << 8));
}

// What a request asks of the loader. A payload that does not match one of the loader's requests
// exactly (length, parameter byte, fixed address, the check's zero byte, the block's length in
// units) is Unknown; so is a three-byte payload other than this loader's greeting.
enum class RequestKind { ReadVers, WriteMem, ReadCheck, WriteVers, Reset, Greeting, Unknown };

RequestKind ClassifyRequest(std::span<const std::uint8_t> payload, const LoaderBytes& loader);
// "ReadVers", "WriteMem", ..., "Greeting", "Unknown".
const char* RequestKindName(RequestKind kind);

// One line for a request, as the loader takes it: "ReadVers", "WriteMem 0x40C0 64",
// "ReadCheck 0x40FF", "WriteVers 2.10" (with " marker 0xNN" when the marker is not the
// loader's), "Reset", "Greeting", "Unknown 01 02 03" or "Unknown (empty)".
std::string DescribeRequest(std::span<const std::uint8_t> payload, const LoaderBytes& loader);

// One line for a reply payload (without its checksum byte): "versions loader 1.5 current 2.3",
// "block acknowledged", "check value 0x9C up to 0x40FF", "record written", "empty reply", or
// "reply code 0xNN" for anything else.
std::string DescribeReply(std::span<const std::uint8_t> payload);

// "00 02 C0 40": bytes in upper-case hex separated by spaces; nothing for no bytes.
std::string HexBytes(std::span<const std::uint8_t> bytes);
void AppendHexBytes(std::string& out, std::span<const std::uint8_t> bytes);

}  // namespace qrt::protocol
