// The driver seam: the eight calls the link makes to the FTDI chip's driver.
//
// Every call returns a 32-bit status, 0 for success, as the vendor's D2XX library does. The
// back-end keeps the one device handle itself, so the link never sees it. Back-ends: the vendor
// library loaded at run time (d2xx_library.h), the simulated device (sim/), the open libftdi1
// driver, and the scripted double the link tests use.
#pragma once

#include <cstdint>

namespace qrt {

using FtStatus = std::uint32_t;
inline constexpr FtStatus kFtOk = 0;

class FtDriver {
public:
    virtual ~FtDriver() = default;

    // FT_ListDevices(count, nullptr, FT_LIST_NUMBER_ONLY): number of attached devices.
    virtual FtStatus ListDevices(std::uint32_t* count) = 0;
    // FT_OpenEx(description, FT_OPEN_BY_DESCRIPTION, &handle): open the device whose USB
    // description equals the NUL-terminated string; the back-end keeps the handle.
    virtual FtStatus OpenEx(const char* description) = 0;
    // FT_SetTimeouts(handle, read, write), both in milliseconds.
    virtual FtStatus SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) = 0;
    // FT_ResetDevice(handle).
    virtual FtStatus ResetDevice() = 0;
    // FT_GetQueueStatus(handle, &rxBytes): number of received bytes waiting to be read.
    virtual FtStatus GetQueueStatus(std::uint32_t* rxBytes) = 0;
    // FT_Read(handle, buffer, toRead, &returned).
    virtual FtStatus Read(std::uint8_t* buffer, std::uint32_t toRead, std::uint32_t* returned) = 0;
    // FT_Write(handle, buffer, toWrite, &written).
    virtual FtStatus Write(const std::uint8_t* buffer, std::uint32_t toWrite,
                           std::uint32_t* written) = 0;
    // FT_Close(handle).
    virtual FtStatus Close() = 0;
};

}  // namespace qrt
