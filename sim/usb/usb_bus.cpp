// The USB-level model's bus: its chips, their enumerations and the descriptors; see usb_bus.h.
#include "sim/usb/usb_bus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "sim/environment.h"

namespace qrt::sim::usb {

std::mutex g_mutex;

namespace {

libusb_context* g_default = nullptr;  // guarded by g_mutex

Bus* MakeBus() {
    auto* bus = new Bus;
    bus->log = LineLogFromEnvironment("QRT_USB_LOG", kWho);
    const char* access = EnvironmentValue("QRT_USB_ACCESS");
    bus->accessDenied = access && std::string(access) == "denied";
    const char* serialDriver = EnvironmentValue("QRT_USB_SERIAL_DRIVER");
    const bool serialDriverBinds = !(serialDriver && std::string(serialDriver) == "unbound");

    auto add = [bus, serialDriverBinds](std::unique_ptr<SimDevice> device, ChipIdentity identity,
                                        std::uint8_t port) {
        identity.serialDriverBinds = serialDriverBinds;
        auto entry = std::make_unique<BusEntry>();
        BusEntry* raw = entry.get();
        entry->port = port;
        entry->device = std::move(device);
        entry->chip = std::make_unique<Ft232r>(
            *entry->device, std::move(identity),
            [bus, raw](const std::string& event) { Log(*bus, *raw, event); });
        bus->entries.push_back(std::move(entry));
    };
    auto ours = DevicesFromEnvironment(kWho);
    bool other = false;
    ChipIdentity identity;
    if (const char* id = EnvironmentValue("QRT_USB_PRODUCT_ID"); id && *id) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(id, &end, 16);
        if (*end == '\0' && value > 0 && value <= 0xFFFF) {
            identity.productId = static_cast<std::uint16_t>(value);
        } else {
            std::fprintf(stderr, "%s: QRT_USB_PRODUCT_ID=\"%s\" is not a product ID like 0x6001\n",
                         kWho, id);
        }
    }
    // Several QRT devices (QRT_SIM_DEVICES) take the ports from 1 on, each chip with its
    // device's serial number; the other chip of the plan comes after them.
    const bool several = ours.size() > 1 || EnvironmentValue("QRT_SIM_DEVICES");
    std::uint8_t port = 1;
    for (auto& device : ours) {
        other = other || device->Plan().otherDevice;
        ChipIdentity mine = identity;
        if (several) mine.serial = device->SerialNumber();
        if (device->Plan().description) mine.product = *device->Plan().description;
        add(std::move(device), mine, port++);
    }
    if (other) {
        FaultPlan quiet;
        quiet.silence = true;
        auto device = std::make_unique<SimDevice>(quiet);
        device->SetDescription(FaultPlan::kOtherDeviceDescription);
        ChipIdentity identity;
        identity.product = FaultPlan::kOtherDeviceDescription;
        identity.serial = "A50285BI";
        add(std::move(device), identity, port);
    }
    return bus;
}

// The configuration descriptor and what it points to, in one block.
struct ConfigBlock {
    libusb_config_descriptor config;
    libusb_interface interface;
    libusb_interface_descriptor setting;
    libusb_endpoint_descriptor endpoints[2];
};

}  // namespace

Bus& TheBus() {
    static Bus* bus = MakeBus();
    return *bus;
}

void Log(const Bus& bus, const BusEntry& entry, const std::string& event) {
    if (bus.log)
        bus.log(std::to_string(kBusNumber) + "-" + std::to_string(entry.port) + " " + event);
}

// --- contexts ---

void InitContext(libusb_context** ctx) {
    TheBus();
    std::lock_guard lock(g_mutex);
    if (ctx) {
        *ctx = new libusb_context;
        return;
    }
    if (g_default) {
        ++g_default->users;
    } else {
        g_default = new libusb_context;
    }
}

void ExitContext(libusb_context* ctx) {
    std::vector<libusb_device*> devices;
    {
        std::lock_guard lock(g_mutex);
        if (!ctx) {
            if (!g_default || --g_default->users > 0) return;
            ctx = g_default;
            g_default = nullptr;
        }
        devices.swap(ctx->devices);
        // Transfers still in flight belong to a program that did not wait for them; they stay,
        // and so does the context, rather than being freed under them.
        if (!ctx->pending.empty()) ctx = nullptr;
    }
    for (libusb_device* dev : devices) UnrefDevice(dev);
    delete ctx;
}

libusb_context* ContextOf(libusb_context* ctx) {
    if (ctx) return ctx;
    std::lock_guard lock(g_mutex);
    return g_default;
}

// --- devices ---

std::vector<libusb_device*> ListDevices(libusb_context* ctx) {
    Bus& bus = TheBus();
    std::vector<libusb_device*> gone;
    std::vector<libusb_device*> found;
    {
        std::lock_guard lock(g_mutex);
        // A device whose enumeration has ended is not listed again.
        auto ended = std::remove_if(ctx->devices.begin(), ctx->devices.end(),
                                    [](libusb_device* d) { return !Current(d); });
        gone.assign(ended, ctx->devices.end());
        ctx->devices.erase(ended, ctx->devices.end());
        for (const auto& entry : bus.entries) {
            if (!entry->chip->Present()) continue;
            const std::uint64_t generation = entry->chip->Generation();
            auto known =
                std::find_if(ctx->devices.begin(), ctx->devices.end(), [&](libusb_device* d) {
                    return d->entry == entry.get() && d->generation == generation;
                });
            libusb_device* dev = known != ctx->devices.end() ? *known : nullptr;
            if (!dev) {
                if (entry->addressGeneration != generation) {
                    entry->addressGeneration = generation;
                    entry->address = bus.nextAddress;
                    bus.nextAddress = bus.nextAddress >= 127 ? 2 : bus.nextAddress + 1;
                }
                dev = new libusb_device;
                dev->ctx = ctx;
                dev->entry = entry.get();
                dev->generation = generation;
                dev->address = entry->address;
                ctx->devices.push_back(dev);
            }
            dev->refs.fetch_add(1, std::memory_order_relaxed);
            found.push_back(dev);
        }
    }
    for (libusb_device* dev : gone) UnrefDevice(dev);
    return found;
}

libusb_device* RefDevice(libusb_device* dev) {
    if (dev) dev->refs.fetch_add(1, std::memory_order_relaxed);
    return dev;
}

void UnrefDevice(libusb_device* dev) {
    if (dev && dev->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete dev;
}

Ft232r& ChipOf(const libusb_device* dev) { return *dev->entry->chip; }

bool Current(const libusb_device* dev) {
    return dev->generation == ChipOf(dev).Generation() && ChipOf(dev).Present();
}

// --- descriptors ---

libusb_config_descriptor* MakeConfig() {
    auto* block = new ConfigBlock{};
    for (int i = 0; i < 2; ++i) {
        libusb_endpoint_descriptor& e = block->endpoints[i];
        e.bLength = LIBUSB_DT_ENDPOINT_SIZE;
        e.bDescriptorType = LIBUSB_DT_ENDPOINT;
        e.bEndpointAddress = i == 0 ? Ft232r::kInEndpoint : Ft232r::kOutEndpoint;
        e.bmAttributes = LIBUSB_TRANSFER_TYPE_BULK;
        e.wMaxPacketSize = Ft232r::kMaxPacketSize;
    }
    libusb_interface_descriptor& s = block->setting;
    s.bLength = LIBUSB_DT_INTERFACE_SIZE;
    s.bDescriptorType = LIBUSB_DT_INTERFACE;
    s.bNumEndpoints = 2;
    s.bInterfaceClass = LIBUSB_CLASS_VENDOR_SPEC;
    s.bInterfaceSubClass = 0xFF;
    s.bInterfaceProtocol = 0xFF;
    s.iInterface = 2;
    s.endpoint = block->endpoints;
    block->interface.altsetting = &block->setting;
    block->interface.num_altsetting = 1;
    libusb_config_descriptor& c = block->config;
    c.bLength = LIBUSB_DT_CONFIG_SIZE;
    c.bDescriptorType = LIBUSB_DT_CONFIG;
    c.wTotalLength = 32;
    c.bNumInterfaces = 1;
    c.bConfigurationValue = Ft232r::kConfiguration;
    c.bmAttributes = 0xA0;
    c.MaxPower = 45;
    c.interface = &block->interface;
    return &block->config;
}

void FreeConfig(libusb_config_descriptor* config) {
    // The configuration is the block's first member.
    delete reinterpret_cast<ConfigBlock*>(config);
}

int StringAscii(const libusb_device* dev, std::uint8_t index, unsigned char* data, int length) {
    const std::optional<std::string> text = ChipOf(dev).String(index);
    if (!text) return LIBUSB_ERROR_PIPE;
    const int n = std::min(static_cast<int>(text->size()), length - 1);
    for (int i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>((*text)[static_cast<std::size_t>(i)]);
        data[i] = c < 0x80 ? c : '?';
    }
    data[n] = 0;
    return n;
}

}  // namespace qrt::sim::usb
