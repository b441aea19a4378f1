// Several simulated devices on one bus, and a driver per link over them.
#include "sim/sim_bus.h"

#include "base/device_text.h"

namespace qrt::sim {

namespace {
// The spelling of the empty serial number: nothing at all would more likely be a mistake.
constexpr std::string_view kEmptySerial = "\"\"";
}  // namespace

std::optional<BusDevice> ParseBusDevice(std::string_view text, std::string* error) {
    const auto fail = [error](std::string why) -> std::optional<BusDevice> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    const std::size_t equals = text.find('=');
    const std::string_view spelling = text.substr(0, equals);
    // Quoted as the programs show device strings: the text may hold any byte.
    const std::string quoted = "\"" + DisplayText(spelling) + "\"";
    if (spelling.empty()) {
        return fail(
            "a simulated device needs a serial number, as in QRT00002 (\"\" for an empty "
            "one)");
    }
    if (spelling.find_first_of(" \t") != std::string_view::npos) {
        return fail("the serial number " + quoted +
                    " holds a space or a tab; write them \\x20 and \\x09");
    }
    std::optional<std::string> serial =
        spelling == kEmptySerial ? std::string() : ParseDisplayText(spelling);
    if (!serial) {
        return fail("the serial number " + quoted +
                    " has a backslash that starts no escape: write a byte as \\xNN and a "
                    "backslash as \\\\");
    }
    if (serial->size() > kMaxSerialLength) {
        return fail("the serial number " + quoted + " is longer than " +
                    std::to_string(kMaxSerialLength) + " bytes");
    }
    BusDevice entry;
    entry.serialNumber = std::move(*serial);
    if (equals != std::string_view::npos) {
        std::string why;
        const std::string planText(text.substr(equals + 1));
        auto plan = FaultPlan::Parse(planText, &why);
        if (!plan) {
            return fail("the fault plan \"" + DisplayText(planText) + "\" is not valid: " + why);
        }
        entry.plan = *plan;
        entry.ownPlan = true;
    }
    return entry;
}

std::string BusSerialSpelling(std::string_view serialNumber) {
    if (serialNumber.empty()) return std::string(kEmptySerial);
    std::string spelling;
    for (const char c : DisplayText(serialNumber)) {
        if (c == '=') {
            spelling += "\\x3d";
        } else if (c == ' ') {
            spelling += "\\x20";
        } else {
            spelling += c;
        }
    }
    // A serial number of two double quotes is not the empty one.
    return spelling == kEmptySerial ? "\\x22\\x22" : spelling;
}

SimDevice& SimBus::Add(std::unique_ptr<SimDevice> device) {
    device->SetLocation("0x" + std::to_string(m_devices.size() + 1));
    m_devices.push_back(std::move(device));
    return *m_devices.back();
}

SimDevice& SimBus::Add(const BusDevice& entry) {
    auto device = std::make_unique<SimDevice>(entry.plan);
    device->SetSerialNumber(entry.serialNumber);
    return Add(std::move(device));
}

SimDevice* SimBus::Find(std::string_view serialNumber) const {
    for (const auto& device : m_devices) {
        if (device->SerialNumber() == serialNumber) return device.get();
    }
    return nullptr;
}

std::unique_ptr<FtDriver> SimBus::MakeDriver() { return std::make_unique<SimBusDriver>(*this); }

FtStatus SimBusDriver::ListDevices(std::uint32_t* count) {
    if (!count) return kFtInvalidParameter;
    std::uint32_t total = 0;
    for (std::size_t i = 0; i < m_bus.Size(); ++i) {
        std::uint32_t one = 0;
        m_bus.Device(i).ListDevices(&one);
        total += one;
    }
    *count = total;
    return kFtOk;
}

FtStatus SimBusDriver::ListDeviceInfo(std::vector<FtDeviceInfo>* devices) {
    if (!devices) return kFtInvalidParameter;
    devices->clear();
    for (std::size_t i = 0; i < m_bus.Size(); ++i) {
        std::vector<FtDeviceInfo> one;
        m_bus.Device(i).ListDeviceInfo(&one);
        devices->insert(devices->end(), one.begin(), one.end());
    }
    return kFtOk;
}

FtStatus SimBusDriver::OpenEx(const char* description) {
    if (!description) return kFtInvalidParameter;
    if (m_open) return kFtDeviceNotOpened;
    // As the vendor's library does: the first device with the description that opens.
    FtStatus status = kFtDeviceNotFound;
    for (std::size_t i = 0; i < m_bus.Size(); ++i) {
        SimDevice& device = m_bus.Device(i);
        const FtStatus one = device.OpenEx(description);
        if (one == kFtOk) {
            m_open = &device;
            return kFtOk;
        }
        if (one == kFtDeviceNotOpened) status = one;
    }
    return status;
}

FtStatus SimBusDriver::OpenBySerial(const char* serialNumber) {
    if (!serialNumber) return kFtInvalidParameter;
    if (m_open) return kFtDeviceNotOpened;
    SimDevice* device = m_bus.Find(serialNumber);
    if (!device) return kFtDeviceNotFound;
    const FtStatus status = device->OpenBySerial(serialNumber);
    if (status == kFtOk) m_open = device;
    return status;
}

FtStatus SimBusDriver::SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) {
    return m_open ? m_open->SetTimeouts(readMs, writeMs) : kFtInvalidHandle;
}

FtStatus SimBusDriver::ResetDevice() { return m_open ? m_open->ResetDevice() : kFtInvalidHandle; }

FtStatus SimBusDriver::SetLatencyTimer(std::uint8_t ms) {
    return m_open ? m_open->SetLatencyTimer(ms) : kFtInvalidHandle;
}

FtStatus SimBusDriver::GetQueueStatus(std::uint32_t* rxBytes) {
    return m_open ? m_open->GetQueueStatus(rxBytes) : kFtInvalidHandle;
}

FtStatus SimBusDriver::Read(std::uint8_t* buffer, std::uint32_t toRead, std::uint32_t* returned) {
    return m_open ? m_open->Read(buffer, toRead, returned) : kFtInvalidHandle;
}

FtStatus SimBusDriver::Write(const std::uint8_t* buffer, std::uint32_t toWrite,
                             std::uint32_t* written) {
    return m_open ? m_open->Write(buffer, toWrite, written) : kFtInvalidHandle;
}

FtStatus SimBusDriver::Close() {
    if (!m_open) return kFtInvalidHandle;
    SimDevice* device = m_open;
    m_open = nullptr;
    return device->Close();
}

}  // namespace qrt::sim
