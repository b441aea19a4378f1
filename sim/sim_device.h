// The simulated device: the "QRT USB Interface" FTDI chip with its resident loader, seen through
// the driver seam. It takes request frames written to it and queues reply frames to be read,
// staged by a fault plan (fault_plan.h).
//
// The device has no thread of its own. Everything that takes time (reply latency, replies in
// pieces, time off the bus, appearing late, the chip's latency timer) is worked out from the
// clock given at construction: a reply is queued in the chip (chip_fifo.h) with the time it
// arrives there, and the queue status counts only the bytes the chip has sent on to the driver.
// As with the vendor's driver, which always has a USB read waiting, the chip sends what it holds
// each time its latency timer runs out (16 ms from power-on until SetLatencyTimer says
// otherwise; an open keeps the chip's value), and the driver counts what a 4,096-byte bulk-in
// transfer carries when that transfer ends, at a short packet: a reply longer than a packet
// becomes readable whole, at the timer. With "instant-chip" in the plan every byte is readable as
// soon as it is in the chip.
//
// Besides the driver calls the device has a USB face (the Usb... calls): what the chip does on
// the bus, for the USB-level model of sim/usb, which asks for packets itself.
//
// The driver calls come from the link thread while tests and the program inspect the device
// from others; one mutex guards all state.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/frame_codec.h"
#include "link/ft_driver.h"
#include "loader/protocol.h"
#include "sim/chip_fifo.h"
#include "sim/fault_plan.h"

namespace qrt::sim {

// A request stores its payload (at most 251 bytes) and its checksum byte.
inline constexpr std::size_t kRequestCapacity = kMaxPayload + 1;
inline constexpr std::size_t kMemorySize = 65536;

// The requests the device's loader takes are the protocol's kinds, and its wire log describes
// them as the protocol does.
using protocol::DescribeRequest;
using protocol::RequestKind;

// The wire log's line for a request: its description, " | ", its payload in hex.
std::string WireLogLine(const std::vector<std::uint8_t>& payload,
                        const protocol::LoaderBytes& loader);
// "1.5" → {1, 5}: two decimal numbers from 0 to 255 joined by a full stop.
std::optional<std::pair<std::uint8_t, std::uint8_t>> ParseVersion(std::string_view text);

class SimDevice final : public qrt::FtDriver {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr const char* kDefaultDescription = kDeviceDescription;
    static constexpr const char* kDefaultSerialNumber = "QRT00001";
    // The extra device of the "other-device" fault, as a listing shows it.
    static constexpr const char* kOtherDescription = "FT232R USB UART";
    static constexpr const char* kOtherSerialNumber = "A10K7Q2X";
    static constexpr std::pair<std::uint8_t, std::uint8_t> kDefaultLoaderVersion{1, 5};
    static constexpr std::pair<std::uint8_t, std::uint8_t> kDefaultCurrentVersion{2, 3};
    // The greeting and record marker the device's loader expects unless told otherwise: the
    // same stand-ins as the repository's demonstration release. A program whose release has
    // other bytes must tell the device (SetLoaderBytes), or the device shows the mismatch.
    static constexpr protocol::LoaderBytes kDefaultLoader{{0x51, 0x52, 0x54}, 0xA5};
    // The first reply byte of a version record the loader refuses (its marker is not the
    // loader's): the request's own code, not the acknowledgement 0x04.
    static constexpr std::uint8_t kReplyRecordRefused = 0x03;
    // The vendor's driver asks for bulk-in data 4,096 bytes (64 packets) at a time.
    static constexpr std::size_t kTransferPackets = 64;

    // `clock` defaults to std::chrono::steady_clock::now. It is called with the device's mutex
    // held, from any thread that calls into the device.
    explicit SimDevice(FaultPlan plan = {}, Clock clock = {});
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    // --- configuration, before use ---
    void SetLoaderVersion(std::uint8_t major, std::uint8_t minor);
    // Writes the version record (major, minor, the loader's marker) into the device's memory.
    void SetCurrentVersion(std::uint8_t major, std::uint8_t minor);
    // The greeting and marker this device's loader expects. A three-byte request other than the
    // greeting is an unknown request, not counted as a greeting; a version record with another
    // marker is refused: not written, and answered with kReplyRecordRefused. The record the
    // device holds takes the new marker.
    void SetLoaderBytes(const protocol::LoaderBytes& loader);
    protocol::LoaderBytes Loader() const;
    void SetDescription(std::string description);
    // The USB serial number (default kDefaultSerialNumber) and where a listing says the device
    // is plugged in (default "0x1"). A bus of several devices gives each its own.
    void SetSerialNumber(std::string serialNumber);
    std::string SerialNumber() const;
    void SetLocation(std::string location);
    // Called once for every frame the device receives, good or dropped, with its wire log line,
    // after the device's mutex has been released; it must not call back into the device from
    // another thread while the writing thread waits for it.
    void SetWireLog(std::function<void(std::string_view line)> log);
    // Called at the start of every close of an open handle, before the close takes effect, on
    // the closing thread and outside the device's mutex: a test stands in a slow close with it,
    // as FTDI's library's can be.
    void SetCloseHook(std::function<void()> hook);

    // --- physical state, thread-safe ---
    // Pulls the cable: the device leaves the bus, an open handle goes stale (its calls fail
    // with FT_IO_ERROR until it is closed) and unread bytes are lost.
    void Unplug();
    // Puts the cable back; the device is on the bus again unless the fault plan keeps it off.
    void Plug();
    // A plug cycle of a production line: the unit on this port is pulled (as Unplug does) and
    // another one plugged in its place, with `serialNumber`. The new unit is fresh from the
    // factory: its memory erased but for the version record configured before use, nothing
    // received, recorded or counted, so the plan's numbered faults come again for it and a long
    // run of cycles keeps no record of the units before. The plan, the loader's version and
    // bytes, the description and the location stay: a unit of the same kind on the same port.
    void PlugNewUnit(std::string serialNumber);
    // The cable state as set by Unplug and Plug.
    bool Plugged() const;
    // On the bus right now: plugged in, and not kept off by the plan (absent, appearing late,
    // back from an unplug fault later).
    bool Attached() const;

    // --- inspection, thread-safe ---
    struct Request {
        std::vector<std::uint8_t> payload;  // without the checksum byte
        RequestKind kind = RequestKind::Unknown;
        std::chrono::steady_clock::time_point time;  // when its frame was written
    };
    struct DroppedFrame {
        enum class Reason { BadChecksum, Overlong };
        Reason reason = Reason::BadChecksum;
        std::vector<std::uint8_t> stored;  // the unescaped bytes stored before it was dropped
        std::chrono::steady_clock::time_point time;
    };
    // Every good request frame received, in order.
    std::vector<Request> Requests() const;
    // Frames that ended with a wrong checksum or stored more than a request can hold.
    std::vector<DroppedFrame> DroppedFrames() const;
    std::vector<std::uint8_t> Memory() const;  // kMemorySize bytes
    int Restarts() const;
    int Greetings() const;
    // What the version record says: the bytes at 0x00FD and 0x00FE.
    std::pair<std::uint8_t, std::uint8_t> CurrentVersion() const;
    bool IsOpen() const;
    // Successful opens and chip resets so far, and the last time-outs set (read, write).
    int Opens() const;
    // Closes of an open handle that have taken effect.
    int Closes() const;
    int ChipResets() const;
    std::pair<std::uint32_t, std::uint32_t> Timeouts() const;
    // The chip's latency timer now.
    std::chrono::milliseconds LatencyTimer() const;
    const FaultPlan& Plan() const { return m_plan; }

    // --- the driver calls ---
    // The number of attached devices: this one while on the bus, plus the extra device of the
    // "other-device" fault. Open devices count too.
    FtStatus ListDevices(std::uint32_t* count) override;
    // Opens the device when `description` equals its description exactly, it is on the bus
    // and no live handle is open (FT_DEVICE_NOT_FOUND, FT_DEVICE_NOT_OPENED otherwise). The
    // extra device of the plan is counted only: it cannot be opened here. Opening starts with an
    // empty receive queue and restarts the chip's timer, which keeps its value.
    FtStatus OpenEx(const char* description) override;
    // This device while on the bus (open or not), then the extra device of the plan.
    FtStatus ListDeviceInfo(std::vector<FtDeviceInfo>* devices) override;
    // As OpenEx, for this device's serial number (its description must be the device's).
    FtStatus OpenBySerial(const char* serialNumber) override;
    // Records the time-outs, also on a stale handle (as the vendor's driver does, which keeps
    // them on its side). Reads here never wait: the device has no thread to wait on, and the
    // link reads only bytes the queue status has reported; the drop-in library waits for the
    // read time-out on top of it, as the vendor's driver does.
    FtStatus SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override;
    // Clears the receive queue, also bytes not yet readable, and any half-received request, and
    // restarts the latency timer.
    FtStatus ResetDevice() override;
    // FT_SetLatencyTimer: any value goes to the chip, which takes 0 as 1 ms (the vendor's
    // driver checks none; its documentation names 2 to 255); the timer restarts.
    FtStatus SetLatencyTimer(std::uint8_t ms) override;
    // FT_GetLatencyTimer.
    FtStatus GetLatencyTimer(std::uint8_t* ms);
    // Bytes readable now (under "flood", kFloodBacklog more). FT_IO_ERROR and a count of 0 once
    // the device has left the bus under an open handle; FT_INVALID_HANDLE with none open, the
    // count untouched. Read and Write leave their counts alone without a handle too.
    FtStatus GetQueueStatus(std::uint32_t* rxBytes) override;
    // Up to `toRead` readable bytes, at once; fewer (maybe none) when fewer are readable. Under
    // "flood" the rest is filled with the flood's zeros.
    FtStatus Read(std::uint8_t* buffer, std::uint32_t toRead, std::uint32_t* returned) override;
    // The loader takes the bytes; every complete request frame is carried out at once and its
    // reply queued. The write named by an "unplug-write" rule fails with FT_IO_ERROR instead.
    FtStatus Write(const std::uint8_t* buffer, std::uint32_t toWrite,
                   std::uint32_t* written) override;
    // Closes the handle, also a stale one (FT_INVALID_HANDLE when none is open).
    FtStatus Close() override;

    // --- the chip on the bus, for a USB-level host; thread-safe ---
    // Each call names the bus generation in which the host found the device, and fails (false,
    // nothing) when the device has left the bus since or is off it now.
    using TimePoint = std::chrono::steady_clock::time_point;
    TimePoint Now() const;
    // Changes each time the device leaves the bus: the device that comes back is a new one to
    // the host (a new enumeration), and the chip starts as from power-on.
    std::uint64_t BusGeneration() const;
    // A bulk-out transfer: the bytes go to the loader.
    bool UsbWrite(std::uint64_t generation, std::span<const std::uint8_t> bytes);
    // When the chip answers a host that asks for a bulk-in packet from `from` on.
    std::optional<TimePoint> UsbPacketDue(std::uint64_t generation, TimePoint from) const;
    // The data of the packet due at `at`, at most `maxData` bytes (the status bytes are the
    // caller's); the timer restarts.
    std::optional<std::vector<std::uint8_t>> UsbSendPacket(std::uint64_t generation, TimePoint at,
                                                           std::size_t maxData);
    // The chip's vendor requests. Reset: both buffers purged and the timer restarted (counted as
    // a chip reset). Purges: the receive buffer (bytes for the host) or the transmit buffer (a
    // request the loader has only begun to receive). The latency timer: 1 to 255 ms as the
    // chip takes it (0 is taken as 1); Get reads it back.
    bool UsbReset(std::uint64_t generation);
    bool UsbPurgeReceive(std::uint64_t generation);
    bool UsbPurgeTransmit(std::uint64_t generation);
    bool UsbSetLatencyTimer(std::uint64_t generation, std::uint8_t ms);
    std::optional<std::uint8_t> UsbLatencyTimer(std::uint64_t generation) const;

private:
    bool AttachedLocked(TimePoint now) const;
    // On the bus now and in `generation`.
    bool OnBusLocked(std::uint64_t generation) const;
    bool LiveLocked(TimePoint now) const;
    // 0 for a live handle, FT_INVALID_HANDLE with none open, FT_IO_ERROR for a stale one.
    FtStatus HandleStatusLocked(TimePoint now) const;
    void LeaveBusLocked();
    void ClearLinkLocked();
    // Bytes the driver can read now: those the chip has sent, or with "instant-chip" those in it.
    std::size_t ReadableLocked(TimePoint now);
    // Runs the loader on written bytes; returns the wire log's lines for them.
    std::vector<std::string> TakeBytesLocked(std::span<const std::uint8_t> bytes,
                                             std::uint32_t* taken, TimePoint now);
    void CarryOutLocked(std::vector<std::uint8_t> payload, TimePoint now);
    void QueueReplyLocked(std::vector<std::uint8_t> reply, FaultPlan::Target target,
                          std::uint32_t number, TimePoint now);
    void WriteRecordLocked(std::uint8_t major, std::uint8_t minor, std::uint8_t marker);

    mutable std::mutex m_mutex;
    const FaultPlan m_plan;
    const Clock m_clock;
    TimePoint m_appearAt;
    std::function<void(std::string_view)> m_wireLog;
    std::function<void()> m_closeHook;

    std::string m_description = kDefaultDescription;
    std::string m_serialNumber = kDefaultSerialNumber;
    std::string m_location = "0x1";
    FtStatus OpenLocked(TimePoint now);
    std::pair<std::uint8_t, std::uint8_t> m_loaderVersion = kDefaultLoaderVersion;
    protocol::LoaderBytes m_loader = kDefaultLoader;
    std::vector<std::uint8_t> m_memory;
    // The version record a unit leaves the factory with.
    std::pair<std::uint8_t, std::uint8_t> m_factoryVersion = kDefaultCurrentVersion;

    // Bus and handle. Every departure from the bus starts a new generation; a handle opened in
    // an earlier generation is stale.
    bool m_plugged = true;
    TimePoint m_offBusUntil{};
    std::uint64_t m_busGeneration = 0;
    bool m_open = false;
    std::uint64_t m_openGeneration = 0;
    std::pair<std::uint32_t, std::uint32_t> m_timeouts{0, 0};

    FrameDecoder m_decoder{kRequestCapacity};
    // The reply bytes in the chip, those of the driver's bulk-in transfer not yet ended (and
    // its packets so far), and those the driver has received.
    ChipFifo m_chip;
    std::vector<std::uint8_t> m_inTransfer;
    std::size_t m_inTransferPackets = 0;
    std::deque<std::uint8_t> m_driverRx;

    std::vector<Request> m_requests;
    std::vector<DroppedFrame> m_dropped;
    int m_restarts = 0;
    int m_greetings = 0;
    int m_opens = 0;
    int m_closes = 0;
    int m_chipResets = 0;
    // Counters for the plan's targets: blocks from 0, the others from 1.
    std::uint32_t m_blocks = 0;
    std::uint32_t m_versQueries = 0;
    std::uint32_t m_checks = 0;
    std::uint32_t m_records = 0;
    std::uint32_t m_replies = 0;
    std::uint32_t m_writes = 0;  // every write taken on a live handle, from 1
};

}  // namespace qrt::sim
