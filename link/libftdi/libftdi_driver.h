// The open libftdi1 back-end of the driver seam, for systems without the vendor's D2XX library.
//
// Written from libftdi1's and libusb's documented behaviour, tested against a fake of the calls it
// makes and, through the real libftdi1, against a USB-level model of the chip (tests/ftdi); it
// has not yet been run against a real device.
//
// What it gives the link, call by call:
// - ListDevices counts the attached devices of the chip's vendor (0x0403), whatever their
//   product ID and description: the udev rule, too, goes by the vendor and the product string.
// - OpenEx walks those devices and opens the first whose USB product string equals the
//   description exactly. The kernel's serial driver (ftdi_sio) is detached while the device is
//   open and given back when it is closed. libftdi's open also resets the chip and sets 9600
//   baud, the chip's power-on rate.
// - libftdi has no queue-status call: the back-end keeps its own receive buffer, filled by one
//   bulk-in transfer whenever it is empty, and GetQueueStatus reports its fill level. The
//   transfer ends with the chip's next packet, so a poll that finds nothing waits for the chip's
//   latency timer (at most one period: 2 ms as the link sets it, 16 ms at the chip's default)
//   and the link's own 5 ms pause follows. A libusb failure (the device gone) is a non-zero
//   status.
// - Read hands out bytes from that buffer; Write sends the whole frame.
// - SetLatencyTimer sets the chip's latency timer with libftdi's own call.
// - ListDeviceInfo lists the vendor's devices with their strings and bus path; OpenBySerial opens
//   the one with the device's description and the serial string asked for.
//
// Threads: all FtDriver calls come from one thread at a time (the link thread), which alone uses
// the one libftdi context. AccessDenied() may be read from any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/ft_driver.h"
#include "link/libftdi/libftdi_api.h"

namespace qrt {

class LibftdiDriver final : public FtDriver {
public:
    static constexpr std::uint16_t kVendorId = 0x0403;
    // One fill takes at most this much from the chip; a reply frame is far smaller.
    static constexpr std::size_t kReceiveBufferSize = 4096;
    // A frame goes out in as many write calls as it takes, but never in more than these.
    static constexpr int kMaxWriteCalls = 16;
    explicit LibftdiDriver(const LibftdiApi& api = RealLibftdiApi());
    ~LibftdiDriver() override;
    LibftdiDriver(const LibftdiDriver&) = delete;
    LibftdiDriver& operator=(const LibftdiDriver&) = delete;

    // True when the last OpenEx opened nothing and a device it might have opened refused this
    // user access (libusb's access error); the programs then say how to get access. Cleared by
    // the next OpenEx that sees no such device.
    bool AccessDenied() const { return m_accessDenied.load(std::memory_order_acquire); }

    FtStatus ListDevices(std::uint32_t* count) override;
    FtStatus OpenEx(const char* description) override;
    // Every device of the chip's vendor with its product and serial strings (read through a
    // handle of their own) and its bus and port path; one this user may not open is listed
    // with the product string the system knows, marked as refused.
    FtStatus ListDeviceInfo(std::vector<FtDeviceInfo>* devices) override;
    // The device whose product string is the device's description and whose serial string is
    // `serialNumber`.
    FtStatus OpenBySerial(const char* serialNumber) override;
    FtStatus SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override;
    FtStatus ResetDevice() override;
    FtStatus SetLatencyTimer(std::uint8_t ms) override;
    FtStatus GetQueueStatus(std::uint32_t* rxBytes) override;
    FtStatus Read(std::uint8_t* buffer, std::uint32_t toRead, std::uint32_t* returned) override;
    FtStatus Write(const std::uint8_t* buffer, std::uint32_t toWrite,
                   std::uint32_t* written) override;
    FtStatus Close() override;

private:
    // Skipped: not the device asked for; Failed: it is, but it would not open; Denied: it is, or
    // may be, and this user may not open it.
    enum class Attempt { Opened, Skipped, Failed, Denied };

    bool EnsureContext();
    // The attached devices of the chip's vendor, in bus order, from one listing of the bus that
    // `*list` holds until it is freed (libusb_free_device_list); false when the bus could not be
    // listed.
    bool VendorDevices(libusb_device*** list, std::vector<libusb_device*>* devices);
    // `serialNumber`: also this serial string, or null for any.
    Attempt TryDevice(libusb_device* device, std::string_view description,
                      const char* serialNumber);
    FtStatus OpenMatching(const char* description, const char* serialNumber);
    // 0 and the device's product string (and its serial string when `serialNumber` is given),
    // or a negative libusb error.
    int ReadProduct(libusb_device* device, std::string* product,
                    std::string* serialNumber = nullptr);
    // Refills the empty receive buffer with what the chip has.
    FtStatus Fill();
    std::size_t Buffered() const { return m_rxEnd - m_rxBegin; }
    void DropReceived() { m_rxBegin = m_rxEnd = 0; }

    const LibftdiApi& m_api;
    ftdi_context* m_ctx = nullptr;  // created on first use, by the link thread
    bool m_open = false;
    std::atomic<bool> m_accessDenied{false};
    std::array<std::uint8_t, kReceiveBufferSize> m_rx{};
    std::size_t m_rxBegin = 0;
    std::size_t m_rxEnd = 0;
};

}  // namespace qrt
