// Several simulated devices on one bus, each with its own serial number and fault plan, and a
// driver per link over them: what a bench with a hub of QRT USB Interfaces looks like through
// the driver seam. Each link gets its own driver instance (its own handle), as with the vendor's
// library, so link threads never share one.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_device.h"

namespace qrt::sim {

// One device of the bus as the user describes it: "SERIAL" or "SERIAL=PLAN".
struct BusDevice {
    // Its USB serial number: any bytes, as a device may send them.
    std::string serialNumber;
    FaultPlan plan;
    bool ownPlan = false;  // the text gave a plan ("=PLAN")
};

// "QRT00002=noreply-block:10" → its serial number and plan. The serial number is written as the
// programs show device strings (base/device_text.h), so a test can give a device any bytes:
// "\xNN" is the byte NN, "\\" a backslash, every other character itself; a space, a tab or an
// "=" is written "\x20", "\x09", "\x3d" (the space separates the environment's devices, the
// "=" starts the plan); two double quotes alone ("") are the empty serial number. At most
// kMaxSerialLength bytes. Nothing, with one sentence in `error`, when the text before the "=" is
// empty, holds a space or a broken escape, is longer, or the plan does not parse.
std::optional<BusDevice> ParseBusDevice(std::string_view text, std::string* error);

// The longest serial number a simulated device takes. A USB string descriptor carries at most
// 126 characters and the vendor's library hands out 16 bytes; the in-process bus carries more,
// so a test can hand a driver more than any buffer of it holds.
inline constexpr std::size_t kMaxSerialLength = 255;

// How a serial number is written for ParseBusDevice: its shown form, with "=" and a space
// escaped too, and "" for the empty one; ParseBusDevice reads it back.
std::string BusSerialSpelling(std::string_view serialNumber);

class SimBus {
public:
    SimBus() = default;
    SimBus(const SimBus&) = delete;
    SimBus& operator=(const SimBus&) = delete;

    // Adds a device (configured by the caller) at the next location ("0x1", "0x2", ...).
    // Before the bus is used.
    SimDevice& Add(std::unique_ptr<SimDevice> device);
    // A device with this entry's serial number and plan.
    SimDevice& Add(const BusDevice& entry);

    std::size_t Size() const { return m_devices.size(); }
    SimDevice& Device(std::size_t index) const { return *m_devices.at(index); }
    // The device with this serial number, or null.
    SimDevice* Find(std::string_view serialNumber) const;

    // A driver over the bus for one link.
    std::unique_ptr<FtDriver> MakeDriver();

private:
    std::vector<std::unique_ptr<SimDevice>> m_devices;
};

// The driver over a bus: counts and lists every device on it; opens one (the first free one
// with the description, or the one with the serial number) and passes the handle calls to it.
class SimBusDriver final : public FtDriver {
public:
    explicit SimBusDriver(const SimBus& bus) : m_bus(bus) {}

    FtStatus ListDevices(std::uint32_t* count) override;
    FtStatus ListDeviceInfo(std::vector<FtDeviceInfo>* devices) override;
    FtStatus OpenEx(const char* description) override;
    FtStatus OpenBySerial(const char* serialNumber) override;
    FtStatus SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override;
    FtStatus ResetDevice() override;
    FtStatus SetLatencyTimer(std::uint8_t ms) override;
    FtStatus GetQueueStatus(std::uint32_t* rxBytes) override;
    FtStatus Read(std::uint8_t* buffer, std::uint32_t toRead, std::uint32_t* returned) override;
    FtStatus Write(const std::uint8_t* buffer, std::uint32_t toWrite,
                   std::uint32_t* written) override;
    FtStatus Close() override;

    // The device this driver has open, or null.
    SimDevice* Opened() const { return m_open; }

private:
    const SimBus& m_bus;
    SimDevice* m_open = nullptr;  // only the link thread that owns this driver touches it
};

}  // namespace qrt::sim
