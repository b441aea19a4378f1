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
    std::string serialNumber;
    FaultPlan plan;
    bool ownPlan = false;  // the text gave a plan ("=PLAN")
};

// "QRT00002=noreply-block:10" → its serial number and plan. Nothing, with one sentence in
// `error`, when the serial number is empty, longer than a USB serial string the vendor's
// library hands out (15 characters), holds a character other than a letter, digit, '-' or '_',
// or the plan does not parse.
std::optional<BusDevice> ParseBusDevice(std::string_view text, std::string* error);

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
