// An FT232R as a USB host sees it, with the simulated device (sim_device.h) on its serial side:
// the descriptors, the one interface and its kernel driver, the vendor requests a driver sends
// (reset, purge, latency timer, baud rate, data format, flow control, modem lines, status), and
// the two bulk endpoints: what goes out on 0x02 reaches the device's loader, and every packet on
// 0x81 is the chip's two modem-status bytes and at most 62 data bytes, sent by the chip's rules
// (chip_fifo.h).
//
// The state machine, per enumeration (the device's bus generation):
//   off the bus ──(attached)──> enumerated: configuration 1, the kernel's serial driver bound to
//   interface 0 (unless the identity says it does not bind) ──(detach, or a claim with
//   auto-detach)──> claimed by one handle ──(release)──> back to the kernel driver when it was
//   auto-detached. Leaving the bus ends the enumeration: every call made for it fails with
//   LIBUSB_ERROR_NO_DEVICE, and the device that comes back is a new enumeration with the chip as
//   after power-on (16 ms timer, 9600 baud, buffers empty).
//
// Results are libusb's error numbers (libusb.h), so the libusb face passes them on unchanged.
// Thread-safe: one mutex guards the USB state; the device keeps its own.
#pragma once

#include <libusb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/sim_device.h"

namespace qrt::sim::usb {

struct ChipIdentity {
    std::uint16_t vendorId = 0x0403;
    std::uint16_t productId = 0x6001;
    std::uint16_t bcdDevice = 0x0600;  // what an FT232R reports
    std::string manufacturer = "FTDI";
    std::string product = kDeviceDescription;
    std::string serial = "QRT00001";
    // Whether the kernel's serial driver (ftdi_sio) takes interface 0 at each enumeration, as it
    // does on Linux unless it is unloaded or blocked.
    bool serialDriverBinds = true;
};

class Ft232r {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    static constexpr std::uint8_t kInEndpoint = 0x81;
    static constexpr std::uint8_t kOutEndpoint = 0x02;
    static constexpr std::uint16_t kMaxPacketSize = 64;
    static constexpr std::uint8_t kConfiguration = 1;
    // The modem-status bytes at the head of every bulk-in packet: CTS and DSR active, the
    // transmitter empty.
    static constexpr std::uint8_t kModemStatus0 = 0x31;
    static constexpr std::uint8_t kModemStatus1 = 0x60;
    static constexpr int kPowerOnBaud = 9600;

    // The FTDI vendor requests (bRequest), as the chip's drivers send them.
    enum Request : std::uint8_t {
        kReset = 0x00,
        kModemCtrl = 0x01,
        kSetFlowCtrl = 0x02,
        kSetBaudRate = 0x03,
        kSetData = 0x04,
        kPollModemStatus = 0x05,
        kSetEventChar = 0x06,
        kSetErrorChar = 0x07,
        kSetLatencyTimer = 0x09,
        kGetLatencyTimer = 0x0A,
        kSetBitmode = 0x0B,
        kReadPins = 0x0C,
        kReadEeprom = 0x90,
    };

    // The settings the host has made, for tests and the USB log.
    struct Settings {
        int baud = kPowerOnBaud;
        std::uint16_t dataFormat = 8;   // the SetData value: data bits, parity, stop bits, break
        std::uint16_t flowControl = 0;  // the high byte of the SetFlowCtrl index
        bool dtr = false;
        bool rts = false;
        int resets = 0;  // reset requests in this enumeration
    };

    // `log`, when given, receives one line per event of the USB state machine and per vendor
    // request ("claim 0", "latency 2", "baud 9600", ...), with no lock held.
    Ft232r(SimDevice& device, ChipIdentity identity,
           std::function<void(const std::string&)> log = {});
    Ft232r(const Ft232r&) = delete;
    Ft232r& operator=(const Ft232r&) = delete;

    SimDevice& Device() { return m_device; }
    const ChipIdentity& Identity() const { return m_identity; }

    // --- the bus ---
    // The device's current enumeration, and whether it is on the bus now.
    std::uint64_t Generation() const { return m_device.BusGeneration(); }
    bool Present() const { return m_device.Attached(); }

    // --- descriptors (readable whatever the state) ---
    libusb_device_descriptor DeviceDescriptor() const;
    // The configuration descriptor as it goes over the wire: configuration, interface and both
    // endpoints, 32 bytes.
    std::vector<std::uint8_t> ConfigurationBytes() const;
    // String 1 manufacturer, 2 product, 3 serial number; nothing for any other index. Each byte
    // is one character of the descriptor (Latin-1), and a string longer than a descriptor holds
    // (its length is one byte: the two-byte header and kMaxStringCharacters UTF-16 characters)
    // is cut there, as a chip can send no more.
    std::optional<std::string> String(std::uint8_t index) const;
    static constexpr std::size_t kMaxStringCharacters = 126;

    // --- interface 0 and its kernel driver ---
    // `owner` tells one host handle from another; `autoDetach` is that handle's setting.
    int Claim(std::uint64_t generation, const void* owner, int interface, bool autoDetach);
    int Release(std::uint64_t generation, const void* owner, int interface);
    int DetachKernelDriver(std::uint64_t generation, int interface);
    int AttachKernelDriver(std::uint64_t generation, int interface);
    // 1 when the kernel driver holds the interface, 0 when not, or an error.
    int KernelDriverActive(std::uint64_t generation, int interface);
    // A handle going away gives up its claim, as closing it does.
    void Forget(const void* owner);
    // A port reset: the chip starts as from power-on, in the same enumeration.
    int ResetPort(std::uint64_t generation);

    // --- transfers ---
    // A control transfer on endpoint 0: the number of bytes transferred, or an error
    // (LIBUSB_ERROR_PIPE for a request the chip does not know: it stalls).
    int Control(std::uint64_t generation, std::uint8_t requestType, std::uint8_t request,
                std::uint16_t value, std::uint16_t index, std::span<std::uint8_t> data);
    // A bulk-out transfer to 0x02: the bytes taken, or an error.
    int BulkOut(std::uint64_t generation, const void* owner, std::span<const std::uint8_t> data);
    // Bulk-in on 0x81: when the chip answers a host asking from `from` on, and then the packet
    // it sends at `at` (status bytes and data, at most `room` bytes and at least the two status
    // bytes). Nothing when the device has left the bus; Claimed says whether `owner` may read.
    std::optional<TimePoint> PacketDue(std::uint64_t generation, TimePoint from) const;
    std::optional<std::vector<std::uint8_t>> SendPacket(std::uint64_t generation, TimePoint at,
                                                        std::size_t room);
    // 0 when `owner` may use the bulk endpoints of the interface (it claimed it, or could claim
    // it now: the kernel does that for a handle that did not), or an error.
    int BulkAccess(std::uint64_t generation, const void* owner);

    Settings CurrentSettings() const;

private:
    // Brings the USB state up to the device's enumeration; false when `generation` is not it
    // or the device is off the bus. Lock held.
    bool LiveLocked(std::uint64_t generation);
    int VendorOutLocked(std::uint64_t generation, std::uint8_t request, std::uint16_t value,
                        std::uint16_t index, std::vector<std::string>& lines);
    int VendorInLocked(std::uint64_t generation, std::uint8_t request, std::uint16_t index,
                       std::span<std::uint8_t> data, std::vector<std::string>& lines);
    int StandardInLocked(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                         std::span<std::uint8_t> data);
    void Log(std::vector<std::string>& lines);

    SimDevice& m_device;
    const ChipIdentity m_identity;
    const std::function<void(const std::string&)> m_log;

    mutable std::mutex m_mutex;
    std::uint64_t m_stateGeneration = ~std::uint64_t{0};
    bool m_kernelDriver = true;
    const void* m_claimedBy = nullptr;
    bool m_reattachOnRelease = false;
    Settings m_settings;
};

// FT232R baud-rate divisor (the SetBaudRate value and the low bit of its index) to baud.
int BaudFromDivisor(std::uint16_t value, std::uint16_t index);

}  // namespace qrt::sim::usb
