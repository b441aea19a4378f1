// Small helpers the tests of every layer share: waiting for a condition, a file's lines, bytes
// joined, bytes in hex.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace qrt::test {

using Bytes = std::vector<std::uint8_t>;

// Tests `done` every millisecond until it holds or `limit` has passed: true when it held. The
// default is generous for a loaded machine; a passing test never waits for it.
bool PollUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(20));

// The lines of a text file without their line ends; none when it cannot be read.
std::vector<std::string> FileLines(const std::filesystem::path& path);

// `head` followed by `tail`; every part in order.
Bytes Concat(Bytes head, std::span<const std::uint8_t> tail);
Bytes Concat(std::initializer_list<Bytes> parts);

// "0F 0F 01 FF 04" (the protocol's hex formatter).
std::string Hex(std::span<const std::uint8_t> bytes);

}  // namespace qrt::test
