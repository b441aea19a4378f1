// The FT232R at the USB level; see ft232r.h.
#include "sim/usb/ft232r.h"

#include <algorithm>
#include <cmath>

namespace qrt::sim::usb {

namespace {

constexpr std::uint8_t kDirectionIn = 0x80;
constexpr std::uint8_t kTypeMask = 0x60;
constexpr std::uint8_t kTypeStandard = 0x00;
constexpr std::uint8_t kTypeVendor = 0x40;

// Standard requests and descriptor types of chapter 9.
constexpr std::uint8_t kGetStatus = 0x00;
constexpr std::uint8_t kGetDescriptor = 0x06;
constexpr std::uint8_t kGetConfiguration = 0x08;
constexpr std::uint8_t kDescriptorDevice = 0x01;
constexpr std::uint8_t kDescriptorConfiguration = 0x02;
constexpr std::uint8_t kDescriptorString = 0x03;
constexpr std::uint16_t kLanguageUsEnglish = 0x0409;

// The reset request's values. libftdi 1.5 documents 1 as clearing the chip's transmit buffer
// (bytes on their way to the serial line) and 2 its receive buffer (bytes for the host).
constexpr std::uint16_t kResetSio = 0;
constexpr std::uint16_t kPurgeTransmit = 1;
constexpr std::uint16_t kPurgeReceive = 2;

int Copy(std::span<std::uint8_t> out, const std::vector<std::uint8_t>& bytes) {
    const std::size_t n = std::min(out.size(), bytes.size());
    std::copy_n(bytes.begin(), n, out.begin());
    return static_cast<int>(n);
}

std::string DataFormatText(std::uint16_t value) {
    static const char kParity[] = {'N', 'O', 'E', 'M', 'S'};
    static const char* const kStop[] = {"1", "1.5", "2"};
    const unsigned parity = (value >> 8) & 0x7;
    const unsigned stop = (value >> 11) & 0x3;
    std::string text = std::to_string(value & 0xFF);
    text += parity < sizeof kParity ? kParity[parity] : '?';
    text += stop < 3 ? kStop[stop] : "?";
    if ((value >> 14) & 1) text += " break";
    return text;
}

std::string FlowText(std::uint16_t flow) {
    switch (flow) {
        case 0x00:
            return "none";
        case 0x01:
            return "rts-cts";
        case 0x02:
            return "dtr-dsr";
        case 0x04:
            return "xon-xoff";
        default:
            return "unknown";
    }
}

}  // namespace

int BaudFromDivisor(std::uint16_t value, std::uint16_t index) {
    const std::uint32_t encoded = value | (static_cast<std::uint32_t>(index & 1) << 16);
    // Two special values: divisors 0 and 1 mean 3 and 2 Mbaud.
    if (encoded == 0) return 3'000'000;
    if (encoded == 1) return 2'000'000;
    // 14 bits of whole divisor and a 3-bit code for its eighths.
    static constexpr int kEighths[8] = {0, 4, 2, 1, 3, 5, 6, 7};
    const std::uint32_t eighths = (encoded & 0x3FFF) * 8 + kEighths[(encoded >> 14) & 0x7];
    return static_cast<int>(std::lround(3'000'000.0 * 8 / eighths));
}

Ft232r::Ft232r(SimDevice& device, ChipIdentity identity,
               std::function<void(const std::string&)> log)
    : m_device(device), m_identity(std::move(identity)), m_log(std::move(log)) {}

libusb_device_descriptor Ft232r::DeviceDescriptor() const {
    libusb_device_descriptor d{};
    d.bLength = LIBUSB_DT_DEVICE_SIZE;
    d.bDescriptorType = LIBUSB_DT_DEVICE;
    d.bcdUSB = 0x0200;
    d.bDeviceClass = 0;
    d.bMaxPacketSize0 = 8;
    d.idVendor = m_identity.vendorId;
    d.idProduct = m_identity.productId;
    d.bcdDevice = m_identity.bcdDevice;
    d.iManufacturer = 1;
    d.iProduct = 2;
    d.iSerialNumber = 3;
    d.bNumConfigurations = 1;
    return d;
}

std::vector<std::uint8_t> Ft232r::ConfigurationBytes() const {
    const std::uint8_t packetLow = kMaxPacketSize & 0xFF;
    const std::uint8_t packetHigh = kMaxPacketSize >> 8;
    // clang-format off
    return {
        // Configuration 1: 32 bytes in all, one interface, bus-powered, 90 mA.
        9, kDescriptorConfiguration, 32, 0, 1, kConfiguration, 0, 0xA0, 45,
        // Interface 0: two endpoints, vendor-specific class, named by the product string.
        9, LIBUSB_DT_INTERFACE, 0, 0, 2, 0xFF, 0xFF, 0xFF, 2,
        // Bulk in and bulk out, 64 bytes.
        7, LIBUSB_DT_ENDPOINT, kInEndpoint, LIBUSB_TRANSFER_TYPE_BULK, packetLow, packetHigh, 0,
        7, LIBUSB_DT_ENDPOINT, kOutEndpoint, LIBUSB_TRANSFER_TYPE_BULK, packetLow, packetHigh, 0};
    // clang-format on
}

std::optional<std::string> Ft232r::String(std::uint8_t index) const {
    const std::string* text = nullptr;
    switch (index) {
        case 1:
            text = &m_identity.manufacturer;
            break;
        case 2:
            text = &m_identity.product;
            break;
        case 3:
            text = &m_identity.serial;
            break;
        default:
            return std::nullopt;
    }
    return text->substr(0, kMaxStringCharacters);
}

bool Ft232r::LiveLocked(std::uint64_t generation) {
    const std::uint64_t current = m_device.BusGeneration();
    if (current != m_stateGeneration) {
        // A new enumeration: the kernel's serial driver takes the interface (where it binds),
        // nothing is claimed, and the chip's settings are its power-on ones.
        m_stateGeneration = current;
        m_kernelDriver = m_identity.serialDriverBinds;
        m_claimedBy = nullptr;
        m_reattachOnRelease = false;
        m_settings = {};
    }
    return generation == current && m_device.Attached();
}

void Ft232r::Log(std::vector<std::string>& lines) {
    if (!m_log) return;
    for (const std::string& line : lines) m_log(line);
    lines.clear();
}

int Ft232r::Claim(std::uint64_t generation, const void* owner, int interface, bool autoDetach) {
    std::vector<std::string> lines;
    int result = LIBUSB_SUCCESS;
    {
        std::lock_guard lock(m_mutex);
        if (!LiveLocked(generation)) return LIBUSB_ERROR_NO_DEVICE;
        if (interface != 0) return LIBUSB_ERROR_NOT_FOUND;
        if (m_claimedBy == owner) return LIBUSB_SUCCESS;
        if (m_claimedBy) return LIBUSB_ERROR_BUSY;
        if (m_kernelDriver) {
            if (!autoDetach) return LIBUSB_ERROR_BUSY;
            m_kernelDriver = false;
            m_reattachOnRelease = true;
            lines.push_back("detach 0 (auto)");
        }
        m_claimedBy = owner;
        lines.push_back("claim 0");
    }
    Log(lines);
    return result;
}

int Ft232r::Release(std::uint64_t generation, const void* owner, int interface) {
    std::vector<std::string> lines;
    {
        std::lock_guard lock(m_mutex);
        const bool live = LiveLocked(generation);
        if (interface != 0 || m_claimedBy != owner || !owner) {
            return live ? LIBUSB_ERROR_NOT_FOUND : LIBUSB_ERROR_NO_DEVICE;
        }
        m_claimedBy = nullptr;
        lines.push_back("release 0");
        if (m_reattachOnRelease) {
            m_reattachOnRelease = false;
            m_kernelDriver = true;
            lines.push_back("attach 0 (auto)");
        }
        if (!live) return LIBUSB_ERROR_NO_DEVICE;
    }
    Log(lines);
    return LIBUSB_SUCCESS;
}

void Ft232r::Forget(const void* owner) {
    std::vector<std::string> lines;
    {
        std::lock_guard lock(m_mutex);
        if (!owner || m_claimedBy != owner) return;
        m_claimedBy = nullptr;
        lines.push_back("release 0 (handle closed)");
        if (m_reattachOnRelease) {
            m_reattachOnRelease = false;
            m_kernelDriver = true;
            lines.push_back("attach 0 (auto)");
        }
    }
    Log(lines);
}

int Ft232r::DetachKernelDriver(std::uint64_t generation, int interface) {
    std::vector<std::string> lines;
    {
        std::lock_guard lock(m_mutex);
        if (!LiveLocked(generation)) return LIBUSB_ERROR_NO_DEVICE;
        if (interface != 0 || !m_kernelDriver) return LIBUSB_ERROR_NOT_FOUND;
        m_kernelDriver = false;
        lines.push_back("detach 0");
    }
    Log(lines);
    return LIBUSB_SUCCESS;
}

int Ft232r::AttachKernelDriver(std::uint64_t generation, int interface) {
    std::vector<std::string> lines;
    {
        std::lock_guard lock(m_mutex);
        if (!LiveLocked(generation)) return LIBUSB_ERROR_NO_DEVICE;
        if (interface != 0) return LIBUSB_ERROR_NOT_FOUND;
        if (m_kernelDriver || m_claimedBy) return LIBUSB_ERROR_BUSY;
        m_kernelDriver = true;
        lines.push_back("attach 0");
    }
    Log(lines);
    return LIBUSB_SUCCESS;
}

int Ft232r::KernelDriverActive(std::uint64_t generation, int interface) {
    std::lock_guard lock(m_mutex);
    if (!LiveLocked(generation)) return LIBUSB_ERROR_NO_DEVICE;
    if (interface != 0) return LIBUSB_ERROR_NOT_FOUND;
    return m_kernelDriver ? 1 : 0;
}

int Ft232r::ResetPort(std::uint64_t generation) {
    std::vector<std::string> lines;
    {
        std::lock_guard lock(m_mutex);
        if (!LiveLocked(generation)) return LIBUSB_ERROR_NO_DEVICE;
        m_settings = {};
        m_device.UsbSetLatencyTimer(generation,
                                    static_cast<std::uint8_t>(ChipFifo::kDefaultLatency.count()));
        m_device.UsbReset(generation);
        lines.push_back("port reset");
    }
    Log(lines);
    return LIBUSB_SUCCESS;
}

int Ft232r::BulkAccess(std::uint64_t generation, const void* owner) {
    std::vector<std::string> lines;
    {
        std::lock_guard lock(m_mutex);
        if (!LiveLocked(generation)) return LIBUSB_ERROR_NO_DEVICE;
        if (m_claimedBy == owner) return LIBUSB_SUCCESS;
        if (m_claimedBy || m_kernelDriver) return LIBUSB_ERROR_BUSY;
        // Linux claims the interface on the handle's behalf at its first transfer.
        m_claimedBy = owner;
        lines.push_back("claim 0 (by the first transfer)");
    }
    Log(lines);
    return LIBUSB_SUCCESS;
}

int Ft232r::BulkOut(std::uint64_t generation, const void* owner,
                    std::span<const std::uint8_t> data) {
    if (const int access = BulkAccess(generation, owner); access != LIBUSB_SUCCESS) return access;
    if (!m_device.UsbWrite(generation, data)) return LIBUSB_ERROR_NO_DEVICE;
    return static_cast<int>(data.size());
}

std::optional<Ft232r::TimePoint> Ft232r::PacketDue(std::uint64_t generation, TimePoint from) const {
    return m_device.UsbPacketDue(generation, from);
}

std::optional<std::vector<std::uint8_t>> Ft232r::SendPacket(std::uint64_t generation, TimePoint at,
                                                            std::size_t room) {
    const std::size_t status = ChipFifo::kStatusSize;
    const std::size_t maxData = room > status ? std::min(room - status, ChipFifo::kPacketData) : 0;
    auto data = m_device.UsbSendPacket(generation, at, maxData);
    if (!data) return std::nullopt;
    std::vector<std::uint8_t> packet{kModemStatus0, kModemStatus1};
    packet.insert(packet.end(), data->begin(), data->end());
    return packet;
}

int Ft232r::Control(std::uint64_t generation, std::uint8_t requestType, std::uint8_t request,
                    std::uint16_t value, std::uint16_t index, std::span<std::uint8_t> data) {
    std::vector<std::string> lines;
    int result = LIBUSB_ERROR_PIPE;
    {
        std::lock_guard lock(m_mutex);
        if (!LiveLocked(generation)) return LIBUSB_ERROR_NO_DEVICE;
        const bool in = (requestType & kDirectionIn) != 0;
        const std::uint8_t type = requestType & kTypeMask;
        if (type == kTypeVendor) {
            result = in ? VendorInLocked(generation, request, index, data, lines)
                        : VendorOutLocked(generation, request, value, index, lines);
        } else if (type == kTypeStandard && in) {
            result = StandardInLocked(request, value, index, data);
        } else if (type == kTypeStandard) {
            // SET_CONFIGURATION 1, SET_FEATURE and the like: taken and ignored.
            result = LIBUSB_SUCCESS;
        }
        if (result == LIBUSB_ERROR_PIPE) {
            char text[64];
            std::snprintf(text, sizeof text, "stall: request type 0x%02X request 0x%02X",
                          requestType, request);
            lines.push_back(text);
        }
    }
    Log(lines);
    return result;
}

int Ft232r::VendorOutLocked(std::uint64_t generation, std::uint8_t request, std::uint16_t value,
                            std::uint16_t index, std::vector<std::string>& lines) {
    switch (request) {
        case kReset:
            if (value == kResetSio) {
                m_device.UsbReset(generation);
                ++m_settings.resets;
                lines.push_back("reset");
            } else if (value == kPurgeTransmit) {
                m_device.UsbPurgeTransmit(generation);
                lines.push_back("purge tx");
            } else if (value == kPurgeReceive) {
                m_device.UsbPurgeReceive(generation);
                lines.push_back("purge rx");
            } else {
                return LIBUSB_ERROR_PIPE;
            }
            return LIBUSB_SUCCESS;
        case kModemCtrl:
            // Bits 8 and 9 say which of DTR (bit 0) and RTS (bit 1) the request sets.
            if (value & 0x0100) m_settings.dtr = (value & 0x01) != 0;
            if (value & 0x0200) m_settings.rts = (value & 0x02) != 0;
            lines.push_back(std::string("modem dtr=") + (m_settings.dtr ? "1" : "0") +
                            " rts=" + (m_settings.rts ? "1" : "0"));
            return LIBUSB_SUCCESS;
        case kSetFlowCtrl:
            m_settings.flowControl = index >> 8;
            lines.push_back("flow " + FlowText(m_settings.flowControl));
            return LIBUSB_SUCCESS;
        case kSetBaudRate:
            m_settings.baud = BaudFromDivisor(value, index);
            lines.push_back("baud " + std::to_string(m_settings.baud));
            return LIBUSB_SUCCESS;
        case kSetData:
            m_settings.dataFormat = value;
            lines.push_back("data " + DataFormatText(value));
            return LIBUSB_SUCCESS;
        case kSetLatencyTimer: {
            const std::uint8_t ms = static_cast<std::uint8_t>(value & 0xFF);
            m_device.UsbSetLatencyTimer(generation, ms);
            lines.push_back("latency " + std::to_string(std::max<int>(ms, 1)));
            return LIBUSB_SUCCESS;
        }
        case kSetEventChar:
        case kSetErrorChar:
        case kSetBitmode:
            lines.push_back(std::string(request == kSetBitmode ? "bitmode" : "special char") + " " +
                            std::to_string(value));
            return LIBUSB_SUCCESS;
        default:
            return LIBUSB_ERROR_PIPE;
    }
}

int Ft232r::VendorInLocked(std::uint64_t generation, std::uint8_t request, std::uint16_t index,
                           std::span<std::uint8_t> data, std::vector<std::string>& lines) {
    (void)index;
    switch (request) {
        case kPollModemStatus:
            return Copy(data, {kModemStatus0, kModemStatus1});
        case kGetLatencyTimer: {
            const auto ms = m_device.UsbLatencyTimer(generation);
            if (!ms) return LIBUSB_ERROR_NO_DEVICE;
            lines.push_back("get latency " + std::to_string(*ms));
            return Copy(data, {*ms});
        }
        case kReadPins:
            return Copy(data, {0xFF});
        case kReadEeprom:
            // An erased word: this model keeps its strings in its descriptors only.
            return Copy(data, {0xFF, 0xFF});
        default:
            return LIBUSB_ERROR_PIPE;
    }
}

int Ft232r::StandardInLocked(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                             std::span<std::uint8_t> data) {
    switch (request) {
        case kGetStatus:
            return Copy(data, {0x00, 0x00});
        case kGetConfiguration:
            return Copy(data, {kConfiguration});
        case kGetDescriptor:
            break;
        default:
            return LIBUSB_ERROR_PIPE;
    }
    const std::uint8_t type = value >> 8;
    const std::uint8_t number = value & 0xFF;
    if (type == kDescriptorDevice && number == 0) {
        const libusb_device_descriptor d = DeviceDescriptor();
        return Copy(
            data,
            {d.bLength, d.bDescriptorType, static_cast<std::uint8_t>(d.bcdUSB),
             static_cast<std::uint8_t>(d.bcdUSB >> 8), d.bDeviceClass, d.bDeviceSubClass,
             d.bDeviceProtocol, d.bMaxPacketSize0, static_cast<std::uint8_t>(d.idVendor),
             static_cast<std::uint8_t>(d.idVendor >> 8), static_cast<std::uint8_t>(d.idProduct),
             static_cast<std::uint8_t>(d.idProduct >> 8), static_cast<std::uint8_t>(d.bcdDevice),
             static_cast<std::uint8_t>(d.bcdDevice >> 8), d.iManufacturer, d.iProduct,
             d.iSerialNumber, d.bNumConfigurations});
    }
    if (type == kDescriptorConfiguration && number == 0) return Copy(data, ConfigurationBytes());
    if (type == kDescriptorString && number == 0) {
        return Copy(data,
                    {4, kDescriptorString, kLanguageUsEnglish & 0xFF, kLanguageUsEnglish >> 8});
    }
    if (type == kDescriptorString) {
        const std::optional<std::string> text = String(number);
        if (!text || index != kLanguageUsEnglish) return LIBUSB_ERROR_PIPE;
        // UTF-16LE after a two-byte header, each byte of the string one character.
        std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(2 + 2 * text->size()),
                                        kDescriptorString};
        for (const char c : *text) {
            bytes.push_back(static_cast<std::uint8_t>(c));
            bytes.push_back(0);
        }
        return Copy(data, bytes);
    }
    return LIBUSB_ERROR_PIPE;
}

Ft232r::Settings Ft232r::CurrentSettings() const {
    std::lock_guard lock(m_mutex);
    return m_settings;
}

}  // namespace qrt::sim::usb
