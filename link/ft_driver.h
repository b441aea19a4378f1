// The driver seam: the calls the link makes to the FTDI chip's driver, eight it needs and a ninth
// it makes when the back-end offers it (the chip's latency timer).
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
// FT_NOT_SUPPORTED of the driver's status list: the back-end does not offer the call.
inline constexpr FtStatus kFtNotSupported = 17;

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
    // FT_SetLatencyTimer(handle, ms): how long the chip holds a short reply (2 to 255 ms) before
    // it sends it to the host. Optional: a back-end without it keeps this answer, and the link
    // carries on as after any failed set-up call.
    virtual FtStatus SetLatencyTimer(std::uint8_t ms) {
        (void)ms;
        return kFtNotSupported;
    }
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
