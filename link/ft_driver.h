// The driver seam: the calls the link makes to the FTDI chip's driver, eight it needs and a ninth
// it makes when the back-end offers it (the chip's latency timer), with the one status list every
// back-end answers in and the few values of the vendor's library that more than one place needs.
//
// Back-ends: the vendor library loaded at run time (d2xx_library.h), the open libftdi1 driver
// (libftdi/), the simulated device (sim/), and the scripted double the link tests use. The back-end
// keeps the one device handle itself, so the link never sees it.
//
// Threads: the calls of one back-end come from one thread at a time (the link thread, while it
// runs); a back-end needs no lock for its own state, but state that other threads read (the
// simulated device's inspection, libftdi1's access refusal) must be made safe for them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qrt {

// A call's status: 0 for success, anything else a failure, numbered as the vendor's D2XX library
// numbers them so a status reads the same whichever back-end gave it.
using FtStatus = std::uint32_t;
inline constexpr FtStatus kFtOk = 0;
inline constexpr FtStatus kFtInvalidHandle = 1;          // no device open, or a stale handle
inline constexpr FtStatus kFtDeviceNotFound = 2;         // no device with that description
inline constexpr FtStatus kFtDeviceNotOpened = 3;        // found, but it would not open
inline constexpr FtStatus kFtIoError = 4;                // a transfer failed: the device has gone
inline constexpr FtStatus kFtInsufficientResources = 5;  // the driver could not set itself up
inline constexpr FtStatus kFtInvalidParameter = 6;
inline constexpr FtStatus kFtNotSupported = 17;  // the back-end does not offer the call

// FT_ListDevices's flags: return only the number of attached devices; or every attached
// device's string (with kFtOpenBySerialNumber or kFtOpenByDescription: an array of buffers,
// ended by a null pointer) or location ID (with kFtOpenByLocation: an array of 32-bit values).
inline constexpr std::uint32_t kFtListNumberOnly = 0x80000000u;
inline constexpr std::uint32_t kFtListAll = 0x20000000u;
// FT_OpenEx's flags: the argument is the device's USB serial number string, or its USB
// description string (or its location ID, which this program only lists by).
inline constexpr std::uint32_t kFtOpenBySerialNumber = 1;
inline constexpr std::uint32_t kFtOpenByDescription = 2;
inline constexpr std::uint32_t kFtOpenByLocation = 4;

// The USB description (product string) the device is opened by.
inline constexpr const char* kDeviceDescription = "QRT USB Interface";

// One attached device as a listing shows it.
struct FtDeviceInfo {
    std::string serialNumber;
    std::string description;  // the USB product string
    // Where it is plugged in: the vendor library's location ID in hex ("0x1234"), libftdi1's
    // bus and port path ("1-2.3").
    std::string location;
    // False when this user may not open it (no access, or it is held open by another program);
    // `accessDenied` says it was the system's access rule.
    bool mayOpen = true;
    bool accessDenied = false;
};

// Every call returns a status. What the link relies on, call by call:
class FtDriver {
public:
    virtual ~FtDriver() = default;

    // FT_ListDevices(count, nullptr, FT_LIST_NUMBER_ONLY): the number of attached devices. The
    // link clears the count first and reads it whatever the status, so a failing call that
    // writes nothing reads as no device; a count above 0 makes it try to open.
    virtual FtStatus ListDevices(std::uint32_t* count) = 0;
    // FT_OpenEx(description, FT_OPEN_BY_DESCRIPTION, &handle): open the device whose USB
    // description equals the NUL-terminated string; the back-end keeps the handle. kFtOk means
    // open: the link counts itself connected and makes the handle calls below; after a failure
    // it goes back to counting. Never called while a device is open.
    virtual FtStatus OpenEx(const char* description) = 0;
    // FT_SetTimeouts(handle, read, write), both in milliseconds. A failure is ignored.
    virtual FtStatus SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) = 0;
    // FT_ResetDevice(handle): empties the chip's buffers. A failure is ignored.
    virtual FtStatus ResetDevice() = 0;
    // FT_SetLatencyTimer(handle, ms): how long the chip holds a short reply (2 to 255 ms) before
    // it sends it to the host. Optional: a back-end without it keeps this answer. A failure is
    // ignored, as after the set-up calls above.
    virtual FtStatus SetLatencyTimer(std::uint8_t ms) {
        (void)ms;
        return kFtNotSupported;
    }
    // FT_GetQueueStatus(handle, &rxBytes): the number of received bytes waiting to be read. The
    // one call whose failure the link acts on: any status but kFtOk ends the connection (the
    // device is closed and looked for again). It may wait briefly (libftdi1 waits for the chip's
    // next packet) but must return within the read time-out the link set.
    virtual FtStatus GetQueueStatus(std::uint32_t* rxBytes) = 0;
    // FT_Read(handle, buffer, toRead, &returned): the link asks only for bytes the queue status
    // has just reported, one at a time, and does not examine the status: a failing device shows
    // at the next queue-status call.
    virtual FtStatus Read(std::uint8_t* buffer, std::uint32_t toRead, std::uint32_t* returned) = 0;
    // FT_Write(handle, buffer, toWrite, &written): one whole frame per call. The link records
    // whether the status was kFtOk and every byte was written, and acts on neither: a lost
    // request shows as a missing reply.
    virtual FtStatus Write(const std::uint8_t* buffer, std::uint32_t toWrite,
                           std::uint32_t* written) = 0;
    // Listing and opening by serial number, for the programs that serve several devices. Both
    // optional: a back-end without them keeps these answers, and the single-device path never
    // calls them.
    // FT_CreateDeviceInfoList + FT_GetDeviceInfoDetail: every attached device of the chip
    // family, open ones too, in the driver's order, with whether each may be opened. Callable
    // while this driver has a device open. The vendor's library tells the open state only by
    // opening each chip that is not open, one after another, and its close waits for its reader
    // thread: up to half a second a chip.
    virtual FtStatus ListDeviceInfo(std::vector<FtDeviceInfo>* devices) {
        (void)devices;
        return kFtNotSupported;
    }
    // The same devices with their strings and location, read without opening any chip
    // (FT_ListDevices with FT_LIST_ALL); whether each may be opened is not asked, so `mayOpen`
    // stays true unless the back-end knows better at no cost. For choosing what to flash, where
    // a device that will not open shows when it is opened. By default the full listing.
    virtual FtStatus ListAttached(std::vector<FtDeviceInfo>* devices) {
        return ListDeviceInfo(devices);
    }
    // FT_OpenEx(serial, FT_OPEN_BY_SERIAL_NUMBER, &handle): as OpenEx, for the device with this
    // serial number (and, where the back-end can check it, the device's description).
    virtual FtStatus OpenBySerial(const char* serialNumber) {
        (void)serialNumber;
        return kFtNotSupported;
    }
    // FT_Close(handle): after a failed queue status, a bad frame or a stop; also for a handle
    // that has gone stale. Its status is not examined.
    virtual FtStatus Close() = 0;
};

}  // namespace qrt
