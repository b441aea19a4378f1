// What the stand-in vendor library records of the calls it receives, read back by the tests
// through its one extra export.
#pragma once

#include <cstdint>

namespace qrt::test {

struct D2xxFixtureState {
    // Set by the test: the count FT_ListDevices reports and the bytes waiting to be read.
    std::uint32_t deviceCount;
    std::uint8_t rx[256];
    std::uint32_t rxLength;
    std::uint32_t rxPos;

    // FT_ListDevices.
    std::uint32_t listCalls;
    void* listArg1;
    void* listArg2;
    std::uint32_t listFlags;
    // FT_OpenEx.
    std::uint32_t openCalls;
    std::uint32_t openFlags;
    char openDescription[64];
    void* handle;  // the handle handed out by the last successful open
    // Calls that take a handle: how many, and how many passed one this library never gave.
    std::uint32_t handleCalls;
    std::uint32_t foreignHandles;
    std::uint32_t readTimeout;
    std::uint32_t writeTimeout;
    std::uint32_t resets;
    std::uint32_t latencyCalls;
    std::uint8_t latency;
    std::uint32_t callsBeforeLatency;  // handle calls made before the latency timer was set
    std::uint32_t queueCalls;
    std::uint32_t readCalls;
    std::uint32_t readSizes;  // bitwise or of every size asked for
    std::uint8_t written[1024];
    std::uint32_t writtenLength;
    std::uint32_t closes;
    // The listing (the build with it): the count FT_CreateDeviceInfoList and FT_ListDevices's
    // FT_LIST_ALL report, while the rows they can give are two.
    std::uint32_t listedCount;
    // Set by the test: FT_LIST_ALL refused; the first this many readings of the serial numbers
    // each name another device in row 0, as a bus changing under the listing would.
    std::uint32_t listAllRefused;
    std::uint32_t changingSerialListings;
    // Calls of FT_CreateDeviceInfoList, and readings of the serial numbers through FT_LIST_ALL.
    std::uint32_t fullListings;
    std::uint32_t serialListings;
};

// Exported with C linkage by the fixture; clears the record and returns it.
using D2xxFixtureResetFn = D2xxFixtureState* (*)();
inline constexpr const char* kD2xxFixtureResetSymbol = "QrtD2xxFixtureReset";

}  // namespace qrt::test
