// libusb-1.0 for tests and benchmarks: libusb's own API (libusb.h) over a bus of FT232R chip
// models (ft232r.h), each with the simulated device behind it. Built as libusb-1.0.so.0 alone in a
// folder; a program whose library path puts that folder first (LD_LIBRARY_PATH) loads it instead
// of the system's libusb, and so does every library in the program that uses libusb, libftdi1
// among them.
//
// What is on the bus, read once at the first call:
//   - the QRT USB Interface, configured as sim/environment.h says (QRT_SIM_PLAN and the rest),
//     on bus 200, port 1; with "other-device" in the plan also an FT232R described "FT232R USB
//     UART" on port 2, with nothing behind its serial line that answers; with QRT_SIM_DEVICES
//     one QRT USB Interface per device there, on ports 1, 2, ..., each chip with its device's
//     serial number (the other chip after them);
//   - QRT_USB_ACCESS=denied: every open fails with LIBUSB_ERROR_ACCESS, as for a user the udev
//     rule does not cover;
//   - QRT_USB_PRODUCT_ID=0xNNNN: the QRT device's product ID (default 0x6001, the FT232R's);
//   - QRT_USB_SERIAL_DRIVER=unbound: the kernel's serial driver takes no chip on the bus, as
//     after "rmmod ftdi_sio" (by default it holds interface 0 of each until a host detaches it);
//   - QRT_USB_LOG=FILE: one line per USB-level event, "<bus>-<port> <event>" (open, claim,
//     detach, every vendor request as "latency 2", "baud 9600", "reset", ..., release, and
//     "close" with the bulk-in transfers and packets since the open).
// An unplug (the plan's unplug-block) ends the device's enumeration: its transfers end with
// LIBUSB_TRANSFER_NO_DEVICE and every call on its handles fails with LIBUSB_ERROR_NO_DEVICE; when
// it is back it is listed as a new device, with a new address.
//
// Transfers: the asynchronous calls (submit, cancel, handle events) carry every transfer, and the
// synchronous calls are built on them, as in libusb. A bulk-in transfer collects the chip's
// packets as they fall due, in real time, and ends at a short packet, when it is full, at its
// time-out or when the device leaves the bus; only the oldest bulk-in transfer in flight takes
// packets. Any thread may handle events. The calls a program makes to share event handling
// between threads are there as libusb has them: the event lock (lock, try-lock, unlock; whether
// a thread holds it), the event waiters' lock and the wait for an event, which ends when a
// transfer has ended or the event lock was given up, and the next transfer time-out. Hot-plug
// callbacks are not offered (no hot-plug capability), as with a libusb built without them.
// The chip has no BOS descriptor (a USB 2.0 full-speed device): asking for it stalls.
#pragma GCC visibility push(default)
#include <libusb.h>
#pragma GCC visibility pop

#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "sim/environment.h"
#include "sim/usb/ft232r.h"

namespace {

using qrt::sim::SimDevice;
using qrt::sim::usb::ChipIdentity;
using qrt::sim::usb::Ft232r;
using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

constexpr std::uint8_t kBusNumber = 200;
constexpr const char* kWho = "libusb-1.0 (simulated FT232R)";
// libusb_handle_events without a time-out waits at most this long, as libusb's does.
constexpr std::chrono::seconds kDefaultEventWait{60};

// One chip on the bus and what the bus keeps about it.
struct BusEntry {
    std::unique_ptr<SimDevice> device;
    std::unique_ptr<Ft232r> chip;
    std::uint8_t port = 0;
    // The address of the current enumeration (guarded by g_mutex).
    std::uint64_t addressGeneration = ~std::uint64_t{0};
    std::uint8_t address = 0;
    // When the last bulk-in transfer ended: the next one asks the chip for packets from then on,
    // or from its own submission if that is later (guarded by g_mutex).
    TimePoint lastInEnded{};
    // Bulk-in transfers ended and packets received since the last handle was opened, written to
    // the USB log when the handle closes (guarded by g_mutex).
    int inTransfers = 0;
    int inPackets = 0;
};

struct Bus {
    std::vector<std::unique_ptr<BusEntry>> entries;
    bool accessDenied = false;
    std::function<void(std::string_view)> log;
    std::uint8_t nextAddress = 2;
};

// Transfers, contexts and the bus's own bookkeeping; the chips lock their own state.
std::mutex g_mutex;
std::condition_variable g_cv;

void Log(const Bus& bus, const BusEntry& entry, const std::string& event) {
    if (bus.log)
        bus.log(std::to_string(kBusNumber) + "-" + std::to_string(entry.port) + " " + event);
}

Bus* MakeBus() {
    auto* bus = new Bus;
    bus->log = qrt::sim::LineLogFromEnvironment("QRT_USB_LOG", kWho);
    const char* access = std::getenv("QRT_USB_ACCESS");
    bus->accessDenied = access && std::string(access) == "denied";
    const char* serialDriver = std::getenv("QRT_USB_SERIAL_DRIVER");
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
    auto ours = qrt::sim::DevicesFromEnvironment(kWho);
    bool other = false;
    ChipIdentity identity;
    if (const char* id = std::getenv("QRT_USB_PRODUCT_ID"); id && *id) {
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
    const bool several = ours.size() > 1 || std::getenv("QRT_SIM_DEVICES");
    std::uint8_t port = 1;
    for (auto& device : ours) {
        other = other || device->Plan().otherDevice;
        ChipIdentity mine = identity;
        if (several) mine.serial = device->SerialNumber();
        if (device->Plan().description) mine.product = *device->Plan().description;
        add(std::move(device), mine, port++);
    }
    if (other) {
        qrt::sim::FaultPlan quiet;
        quiet.silence = true;
        auto device = std::make_unique<SimDevice>(quiet);
        device->SetDescription(qrt::sim::FaultPlan::kOtherDeviceDescription);
        ChipIdentity identity;
        identity.product = qrt::sim::FaultPlan::kOtherDeviceDescription;
        identity.serial = "A50285BI";
        add(std::move(device), identity, port);
    }
    return bus;
}

// Made at the first call and never destroyed: a program's threads may still call in while the
// process runs its exit handlers.
Bus& TheBus() {
    static Bus* bus = MakeBus();
    return *bus;
}

// Private state of a transfer, placed in front of the libusb_transfer handed out.
struct TransferState {
    libusb_context* ctx = nullptr;
    bool inFlight = false;
    bool cancelled = false;
    bool started = false;  // a bulk-in transfer that has begun to ask the chip for packets
    TimePoint submitted{};
    TimePoint from{};  // a bulk-in transfer asks for its next packet from here on
    bool hasDeadline = false;
    TimePoint deadline{};
};

constexpr std::size_t kStateSpace =
    (sizeof(TransferState) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);

TransferState* StateOf(libusb_transfer* transfer) {
    return reinterpret_cast<TransferState*>(reinterpret_cast<unsigned char*>(transfer) -
                                            kStateSpace);
}
libusb_transfer* TransferOf(TransferState* state) {
    return reinterpret_cast<libusb_transfer*>(reinterpret_cast<unsigned char*>(state) +
                                              kStateSpace);
}

}  // namespace

struct libusb_context {
    // The devices listed so far, one per chip and enumeration, each holding one reference.
    std::vector<libusb_device*> devices;
    std::list<TransferState*> pending;
    int users = 1;  // libusb_init calls on the default context not yet matched by libusb_exit

    // The event lock a program takes to be the one thread handling events, and whether some
    // thread holds it (libusb_event_handler_active).
    std::mutex eventLock;
    std::atomic<bool> eventLockHeld{false};
    // The event waiters' lock and what it waits on: a bump of `events` (guarded by it) each time
    // a transfer has ended or the event lock was given up.
    std::mutex waiterLock;
    std::condition_variable waiterCv;
    std::uint64_t events = 0;
};

struct libusb_device {
    libusb_context* ctx = nullptr;
    BusEntry* entry = nullptr;
    std::uint64_t generation = 0;
    std::uint8_t address = 0;
    std::atomic<int> refs{1};
};

struct libusb_device_handle {
    libusb_device* dev = nullptr;
    bool autoDetach = false;
};

namespace {

libusb_context* g_default = nullptr;  // guarded by g_mutex

libusb_context* ContextOf(libusb_context* ctx) {
    if (ctx) return ctx;
    std::lock_guard lock(g_mutex);
    return g_default;
}

Ft232r& ChipOf(libusb_device* dev) { return *dev->entry->chip; }

bool Current(libusb_device* dev) {
    return dev->generation == ChipOf(dev).Generation() && ChipOf(dev).Present();
}

libusb_transfer_status StatusOf(int error) {
    switch (error) {
        case LIBUSB_ERROR_NO_DEVICE:
            return LIBUSB_TRANSFER_NO_DEVICE;
        case LIBUSB_ERROR_PIPE:
            return LIBUSB_TRANSFER_STALL;
        case LIBUSB_ERROR_OVERFLOW:
            return LIBUSB_TRANSFER_OVERFLOW;
        default:
            return LIBUSB_TRANSFER_ERROR;
    }
}

// Moves one transfer on at `now`; true when it has ended (its status set). `next` is lowered to
// the next time something may happen to it.
bool Advance(TransferState* state, TimePoint now, TimePoint& next) {
    libusb_transfer* t = TransferOf(state);
    libusb_device* dev = t->dev_handle->dev;
    Ft232r& chip = ChipOf(dev);
    auto end = [t](libusb_transfer_status status) {
        t->status = status;
        return true;
    };
    if (state->cancelled || !Current(dev)) {
        if (state->started) dev->entry->lastInEnded = now;
        return end(state->cancelled ? LIBUSB_TRANSFER_CANCELLED : LIBUSB_TRANSFER_NO_DEVICE);
    }

    if (t->type == LIBUSB_TRANSFER_TYPE_CONTROL) {
        constexpr int kSetup = LIBUSB_CONTROL_SETUP_SIZE;
        if (t->length < kSetup) return end(LIBUSB_TRANSFER_ERROR);
        const libusb_control_setup* setup = libusb_control_transfer_get_setup(t);
        const int room = std::min<int>(libusb_le16_to_cpu(setup->wLength), t->length - kSetup);
        const int result =
            chip.Control(dev->generation, setup->bmRequestType, setup->bRequest,
                         libusb_le16_to_cpu(setup->wValue), libusb_le16_to_cpu(setup->wIndex),
                         {libusb_control_transfer_get_data(t), static_cast<std::size_t>(room)});
        if (result < 0) return end(StatusOf(result));
        t->actual_length = result;
        return end(LIBUSB_TRANSFER_COMPLETED);
    }

    if ((t->endpoint & LIBUSB_ENDPOINT_IN) == 0) {
        const int result = chip.BulkOut(dev->generation, t->dev_handle,
                                        {t->buffer, static_cast<std::size_t>(t->length)});
        if (result < 0) return end(StatusOf(result));
        t->actual_length = result;
        return end(LIBUSB_TRANSFER_COMPLETED);
    }

    // Bulk in: only the oldest transfer in flight on the endpoint takes packets; the others wait
    // their turn (and may still time out).
    bool head = true;
    for (TransferState* other : state->ctx->pending) {
        if (other == state) break;
        libusb_transfer* o = TransferOf(other);
        if (o->type == LIBUSB_TRANSFER_TYPE_BULK && (o->endpoint & LIBUSB_ENDPOINT_IN) &&
            o->dev_handle->dev->entry == dev->entry) {
            head = false;
            break;
        }
    }
    if (head) {
        if (!state->started) {
            state->started = true;
            state->from = std::max(state->submitted, dev->entry->lastInEnded);
        }
        const TimePoint limit = state->hasDeadline ? std::min(now, state->deadline) : now;
        for (;;) {
            const auto due = chip.PacketDue(dev->generation, state->from);
            if (!due) return end(LIBUSB_TRANSFER_NO_DEVICE);
            if (*due > limit) {
                next = std::min(next, *due);
                break;
            }
            const std::size_t room = static_cast<std::size_t>(t->length - t->actual_length);
            // Not even room for the status bytes: the chip's packet would overrun the buffer.
            if (room < qrt::sim::ChipFifo::kStatusSize) return end(LIBUSB_TRANSFER_OVERFLOW);
            const auto packet = chip.SendPacket(dev->generation, *due, room);
            if (!packet) return end(LIBUSB_TRANSFER_NO_DEVICE);
            std::copy(packet->begin(), packet->end(), t->buffer + t->actual_length);
            t->actual_length += static_cast<int>(packet->size());
            ++dev->entry->inPackets;
            state->from = *due;
            dev->entry->lastInEnded = *due;
            // A short packet ends the transfer, and so does a full buffer.
            if (packet->size() < Ft232r::kMaxPacketSize || t->actual_length >= t->length) {
                if (packet->size() < Ft232r::kMaxPacketSize &&
                    (t->flags & LIBUSB_TRANSFER_SHORT_NOT_OK) && t->actual_length < t->length) {
                    return end(LIBUSB_TRANSFER_ERROR);
                }
                return end(LIBUSB_TRANSFER_COMPLETED);
            }
        }
    }
    if (state->hasDeadline) {
        if (state->deadline <= now) {
            if (head) dev->entry->lastInEnded = state->deadline;
            return end(LIBUSB_TRANSFER_TIMED_OUT);
        }
        next = std::min(next, state->deadline);
    }
    return false;
}

// Every transfer of `ctx` moved on to `now`; the ended ones are taken out of flight and returned.
std::vector<TransferState*> Process(libusb_context* ctx, TimePoint now, TimePoint& next) {
    std::vector<TransferState*> ended;
    for (auto it = ctx->pending.begin(); it != ctx->pending.end();) {
        TransferState* state = *it;
        if (Advance(state, now, next)) {
            libusb_transfer* t = TransferOf(state);
            if (t->type == LIBUSB_TRANSFER_TYPE_BULK && (t->endpoint & LIBUSB_ENDPOINT_IN)) {
                ++t->dev_handle->dev->entry->inTransfers;
            }
            state->inFlight = false;
            ended.push_back(state);
            it = ctx->pending.erase(it);
            // Another bulk-in transfer may now be at the head: look again from the start.
            it = ctx->pending.begin();
            continue;
        }
        ++it;
    }
    return ended;
}

// Wakes the threads waiting for an event on `ctx` (libusb_wait_for_event).
void SignalEventWaiters(libusb_context* ctx) {
    {
        std::lock_guard lock(ctx->waiterLock);
        ++ctx->events;
    }
    ctx->waiterCv.notify_all();
}

void RunCallbacks(const std::vector<TransferState*>& ended) {
    for (TransferState* state : ended) {
        libusb_transfer* t = TransferOf(state);
        const std::uint8_t flags = t->flags;
        if (t->callback) t->callback(t);
        if (flags & LIBUSB_TRANSFER_FREE_TRANSFER) libusb_free_transfer(t);
    }
}

void SyncDone(libusb_transfer* transfer) { *static_cast<int*>(transfer->user_data) = 1; }

int SyncTransfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char type,
                 unsigned char* buffer, int length, int* transferred, unsigned int timeout) {
    libusb_transfer* t = libusb_alloc_transfer(0);
    if (!t) return LIBUSB_ERROR_NO_MEM;
    int completed = 0;
    t->dev_handle = handle;
    t->endpoint = endpoint;
    t->type = type;
    t->timeout = timeout;
    t->buffer = buffer;
    t->length = length;
    t->callback = SyncDone;
    t->user_data = &completed;
    int result = libusb_submit_transfer(t);
    if (result < 0) {
        libusb_free_transfer(t);
        return result;
    }
    while (!completed) {
        if (libusb_handle_events_completed(handle->dev->ctx, &completed) < 0) {
            libusb_cancel_transfer(t);
        }
    }
    if (transferred) *transferred = t->actual_length;
    switch (t->status) {
        case LIBUSB_TRANSFER_COMPLETED:
            result = type == LIBUSB_TRANSFER_TYPE_CONTROL ? t->actual_length : 0;
            break;
        case LIBUSB_TRANSFER_TIMED_OUT:
            result = LIBUSB_ERROR_TIMEOUT;
            break;
        case LIBUSB_TRANSFER_STALL:
            result = LIBUSB_ERROR_PIPE;
            break;
        case LIBUSB_TRANSFER_OVERFLOW:
            result = LIBUSB_ERROR_OVERFLOW;
            break;
        case LIBUSB_TRANSFER_NO_DEVICE:
            result = LIBUSB_ERROR_NO_DEVICE;
            break;
        default:
            result = LIBUSB_ERROR_IO;
            break;
    }
    libusb_free_transfer(t);
    return result;
}

// The configuration descriptor as libusb hands it out: one block, freed as one.
struct ConfigBlock {
    libusb_config_descriptor config;
    libusb_interface interface;
    libusb_interface_descriptor setting;
    libusb_endpoint_descriptor endpoints[2];
};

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

}  // namespace

// --- library and contexts ---

int LIBUSB_CALL libusb_init(libusb_context** ctx) {
    TheBus();
    std::lock_guard lock(g_mutex);
    if (ctx) {
        *ctx = new libusb_context;
        return LIBUSB_SUCCESS;
    }
    if (g_default) {
        ++g_default->users;
    } else {
        g_default = new libusb_context;
    }
    return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_exit(libusb_context* ctx) {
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
    for (libusb_device* dev : devices) libusb_unref_device(dev);
    delete ctx;
}

void LIBUSB_CALL libusb_set_debug(libusb_context*, int) {}

int LIBUSB_CALL libusb_set_option(libusb_context*, enum libusb_option, ...) {
    return LIBUSB_SUCCESS;
}

const struct libusb_version* LIBUSB_CALL libusb_get_version(void) {
    static const libusb_version version{1, 0, 26, 0, "", "simulated FT232R"};
    return &version;
}

int LIBUSB_CALL libusb_has_capability(uint32_t capability) {
    return capability == LIBUSB_CAP_HAS_CAPABILITY ? 1 : 0;
}

const char* LIBUSB_CALL libusb_error_name(int code) {
    switch (code) {
        case LIBUSB_SUCCESS:
            return "LIBUSB_SUCCESS";
        case LIBUSB_ERROR_IO:
            return "LIBUSB_ERROR_IO";
        case LIBUSB_ERROR_INVALID_PARAM:
            return "LIBUSB_ERROR_INVALID_PARAM";
        case LIBUSB_ERROR_ACCESS:
            return "LIBUSB_ERROR_ACCESS";
        case LIBUSB_ERROR_NO_DEVICE:
            return "LIBUSB_ERROR_NO_DEVICE";
        case LIBUSB_ERROR_NOT_FOUND:
            return "LIBUSB_ERROR_NOT_FOUND";
        case LIBUSB_ERROR_BUSY:
            return "LIBUSB_ERROR_BUSY";
        case LIBUSB_ERROR_TIMEOUT:
            return "LIBUSB_ERROR_TIMEOUT";
        case LIBUSB_ERROR_OVERFLOW:
            return "LIBUSB_ERROR_OVERFLOW";
        case LIBUSB_ERROR_PIPE:
            return "LIBUSB_ERROR_PIPE";
        case LIBUSB_ERROR_INTERRUPTED:
            return "LIBUSB_ERROR_INTERRUPTED";
        case LIBUSB_ERROR_NO_MEM:
            return "LIBUSB_ERROR_NO_MEM";
        case LIBUSB_ERROR_NOT_SUPPORTED:
            return "LIBUSB_ERROR_NOT_SUPPORTED";
        default:
            return "LIBUSB_ERROR_OTHER";
    }
}

const char* LIBUSB_CALL libusb_strerror(int code) { return libusb_error_name(code); }

int LIBUSB_CALL libusb_setlocale(const char*) { return LIBUSB_SUCCESS; }

// --- devices ---

ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context* ctx, libusb_device*** list) {
    ctx = ContextOf(ctx);
    if (!ctx || !list) return LIBUSB_ERROR_INVALID_PARAM;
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
    for (libusb_device* dev : gone) libusb_unref_device(dev);
    auto** out =
        static_cast<libusb_device**>(std::calloc(found.size() + 1, sizeof(libusb_device*)));
    if (!out) {
        for (libusb_device* dev : found) libusb_unref_device(dev);
        return LIBUSB_ERROR_NO_MEM;
    }
    std::copy(found.begin(), found.end(), out);
    *list = out;
    return static_cast<ssize_t>(found.size());
}

void LIBUSB_CALL libusb_free_device_list(libusb_device** list, int unref) {
    if (!list) return;
    if (unref) {
        for (libusb_device** d = list; *d; ++d) libusb_unref_device(*d);
    }
    std::free(list);
}

libusb_device* LIBUSB_CALL libusb_ref_device(libusb_device* dev) {
    if (dev) dev->refs.fetch_add(1, std::memory_order_relaxed);
    return dev;
}

void LIBUSB_CALL libusb_unref_device(libusb_device* dev) {
    if (dev && dev->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete dev;
}

int LIBUSB_CALL libusb_get_device_descriptor(libusb_device* dev,
                                             struct libusb_device_descriptor* desc) {
    if (!dev || !desc) return LIBUSB_ERROR_INVALID_PARAM;
    *desc = ChipOf(dev).DeviceDescriptor();
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_get_config_descriptor(libusb_device* dev, uint8_t index,
                                             struct libusb_config_descriptor** config) {
    if (!dev || !config) return LIBUSB_ERROR_INVALID_PARAM;
    if (index != 0) return LIBUSB_ERROR_NOT_FOUND;
    *config = MakeConfig();
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_get_active_config_descriptor(libusb_device* dev,
                                                    struct libusb_config_descriptor** config) {
    return libusb_get_config_descriptor(dev, 0, config);
}

int LIBUSB_CALL libusb_get_config_descriptor_by_value(libusb_device* dev, uint8_t value,
                                                      struct libusb_config_descriptor** config) {
    if (value != Ft232r::kConfiguration) return LIBUSB_ERROR_NOT_FOUND;
    return libusb_get_config_descriptor(dev, 0, config);
}

void LIBUSB_CALL libusb_free_config_descriptor(struct libusb_config_descriptor* config) {
    // The configuration is the block's first member.
    delete reinterpret_cast<ConfigBlock*>(config);
}

uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device*) { return kBusNumber; }

uint8_t LIBUSB_CALL libusb_get_port_number(libusb_device* dev) {
    return dev ? dev->entry->port : 0;
}

int LIBUSB_CALL libusb_get_port_numbers(libusb_device* dev, uint8_t* ports, int length) {
    if (!dev || !ports || length < 1) return LIBUSB_ERROR_OVERFLOW;
    ports[0] = dev->entry->port;
    return 1;
}

int LIBUSB_CALL libusb_get_port_path(libusb_context*, libusb_device* dev, uint8_t* path,
                                     uint8_t length) {
    return libusb_get_port_numbers(dev, path, length);
}

libusb_device* LIBUSB_CALL libusb_get_parent(libusb_device*) { return nullptr; }

uint8_t LIBUSB_CALL libusb_get_device_address(libusb_device* dev) { return dev ? dev->address : 0; }

int LIBUSB_CALL libusb_get_device_speed(libusb_device*) { return LIBUSB_SPEED_FULL; }

int LIBUSB_CALL libusb_get_max_packet_size(libusb_device*, unsigned char endpoint) {
    if (endpoint == Ft232r::kInEndpoint || endpoint == Ft232r::kOutEndpoint) {
        return Ft232r::kMaxPacketSize;
    }
    return LIBUSB_ERROR_NOT_FOUND;
}

// --- handles ---

int LIBUSB_CALL libusb_open(libusb_device* dev, libusb_device_handle** handle) {
    if (!dev || !handle) return LIBUSB_ERROR_INVALID_PARAM;
    Bus& bus = TheBus();
    if (bus.accessDenied) {
        Log(bus, *dev->entry, "open refused: no permission");
        return LIBUSB_ERROR_ACCESS;
    }
    if (!Current(dev)) return LIBUSB_ERROR_NO_DEVICE;
    auto* h = new libusb_device_handle;
    h->dev = libusb_ref_device(dev);
    *handle = h;
    {
        std::lock_guard lock(g_mutex);
        dev->entry->inTransfers = 0;
        dev->entry->inPackets = 0;
    }
    Log(bus, *dev->entry, "open");
    return LIBUSB_SUCCESS;
}

libusb_device_handle* LIBUSB_CALL libusb_open_device_with_vid_pid(libusb_context* ctx,
                                                                  uint16_t vendor,
                                                                  uint16_t product) {
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(ctx, &list);
    libusb_device_handle* handle = nullptr;
    for (ssize_t i = 0; i < n && !handle; ++i) {
        libusb_device_descriptor d{};
        libusb_get_device_descriptor(list[i], &d);
        if (d.idVendor == vendor && d.idProduct == product) libusb_open(list[i], &handle);
    }
    if (n >= 0) libusb_free_device_list(list, 1);
    return handle;
}

void LIBUSB_CALL libusb_close(libusb_device_handle* handle) {
    if (!handle) return;
    ChipOf(handle->dev).Forget(handle);
    std::string counts;
    {
        std::lock_guard lock(g_mutex);
        // As libusb does: transfers still in flight on the handle (a cancellation not yet
        // handled) leave the context without their callback and lose their handle, so nothing
        // reaches the freed handle; the program may still free them.
        std::list<TransferState*>& pending = handle->dev->ctx->pending;
        for (auto it = pending.begin(); it != pending.end();) {
            libusb_transfer* t = TransferOf(*it);
            if (t->dev_handle != handle) {
                ++it;
                continue;
            }
            (*it)->inFlight = false;
            t->dev_handle = nullptr;
            it = pending.erase(it);
        }
        counts = " (bulk-in: " + std::to_string(handle->dev->entry->inTransfers) + " transfers, " +
                 std::to_string(handle->dev->entry->inPackets) + " packets)";
    }
    Log(TheBus(), *handle->dev->entry, "close" + counts);
    libusb_unref_device(handle->dev);
    delete handle;
}

libusb_device* LIBUSB_CALL libusb_get_device(libusb_device_handle* handle) {
    return handle ? handle->dev : nullptr;
}

int LIBUSB_CALL libusb_get_configuration(libusb_device_handle* handle, int* config) {
    if (!handle || !config) return LIBUSB_ERROR_INVALID_PARAM;
    if (!Current(handle->dev)) return LIBUSB_ERROR_NO_DEVICE;
    *config = Ft232r::kConfiguration;
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_set_configuration(libusb_device_handle* handle, int config) {
    if (!handle) return LIBUSB_ERROR_INVALID_PARAM;
    if (!Current(handle->dev)) return LIBUSB_ERROR_NO_DEVICE;
    return config == Ft232r::kConfiguration ? LIBUSB_SUCCESS : LIBUSB_ERROR_NOT_FOUND;
}

int LIBUSB_CALL libusb_claim_interface(libusb_device_handle* handle, int interface) {
    if (!handle) return LIBUSB_ERROR_INVALID_PARAM;
    return ChipOf(handle->dev)
        .Claim(handle->dev->generation, handle, interface, handle->autoDetach);
}

int LIBUSB_CALL libusb_release_interface(libusb_device_handle* handle, int interface) {
    if (!handle) return LIBUSB_ERROR_INVALID_PARAM;
    return ChipOf(handle->dev).Release(handle->dev->generation, handle, interface);
}

int LIBUSB_CALL libusb_set_interface_alt_setting(libusb_device_handle* handle, int interface,
                                                 int setting) {
    if (!handle) return LIBUSB_ERROR_INVALID_PARAM;
    if (!Current(handle->dev)) return LIBUSB_ERROR_NO_DEVICE;
    return interface == 0 && setting == 0 ? LIBUSB_SUCCESS : LIBUSB_ERROR_NOT_FOUND;
}

int LIBUSB_CALL libusb_kernel_driver_active(libusb_device_handle* handle, int interface) {
    if (!handle) return LIBUSB_ERROR_INVALID_PARAM;
    return ChipOf(handle->dev).KernelDriverActive(handle->dev->generation, interface);
}

int LIBUSB_CALL libusb_detach_kernel_driver(libusb_device_handle* handle, int interface) {
    if (!handle) return LIBUSB_ERROR_INVALID_PARAM;
    return ChipOf(handle->dev).DetachKernelDriver(handle->dev->generation, interface);
}

int LIBUSB_CALL libusb_attach_kernel_driver(libusb_device_handle* handle, int interface) {
    if (!handle) return LIBUSB_ERROR_INVALID_PARAM;
    return ChipOf(handle->dev).AttachKernelDriver(handle->dev->generation, interface);
}

int LIBUSB_CALL libusb_set_auto_detach_kernel_driver(libusb_device_handle* handle, int enable) {
    if (!handle) return LIBUSB_ERROR_INVALID_PARAM;
    handle->autoDetach = enable != 0;
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_reset_device(libusb_device_handle* handle) {
    if (!handle) return LIBUSB_ERROR_INVALID_PARAM;
    return ChipOf(handle->dev).ResetPort(handle->dev->generation);
}

int LIBUSB_CALL libusb_clear_halt(libusb_device_handle* handle, unsigned char endpoint) {
    if (!handle) return LIBUSB_ERROR_INVALID_PARAM;
    if (!Current(handle->dev)) return LIBUSB_ERROR_NO_DEVICE;
    return libusb_get_max_packet_size(handle->dev, endpoint) > 0 ? LIBUSB_SUCCESS
                                                                 : LIBUSB_ERROR_NOT_FOUND;
}

int LIBUSB_CALL libusb_get_string_descriptor_ascii(libusb_device_handle* handle, uint8_t index,
                                                   unsigned char* data, int length) {
    if (!handle || !data || length <= 0) return LIBUSB_ERROR_INVALID_PARAM;
    if (index == 0) return LIBUSB_ERROR_INVALID_PARAM;
    if (!Current(handle->dev)) return LIBUSB_ERROR_NO_DEVICE;
    const std::optional<std::string> text = ChipOf(handle->dev).String(index);
    if (!text) return LIBUSB_ERROR_PIPE;
    const int n = std::min(static_cast<int>(text->size()), length - 1);
    for (int i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>((*text)[static_cast<std::size_t>(i)]);
        data[i] = c < 0x80 ? c : '?';
    }
    data[n] = 0;
    return n;
}

// --- transfers ---

struct libusb_transfer* LIBUSB_CALL libusb_alloc_transfer(int isoPackets) {
    if (isoPackets < 0) return nullptr;
    const std::size_t size =
        kStateSpace + sizeof(libusb_transfer) +
        static_cast<std::size_t>(isoPackets) * sizeof(libusb_iso_packet_descriptor);
    void* memory = std::calloc(1, size);
    if (!memory) return nullptr;
    new (memory) TransferState;
    libusb_transfer* t = TransferOf(static_cast<TransferState*>(memory));
    t->num_iso_packets = isoPackets;
    return t;
}

void LIBUSB_CALL libusb_free_transfer(struct libusb_transfer* transfer) {
    if (!transfer) return;
    if ((transfer->flags & LIBUSB_TRANSFER_FREE_BUFFER) && transfer->buffer) {
        std::free(transfer->buffer);
    }
    TransferState* state = StateOf(transfer);
    state->~TransferState();
    std::free(state);
}

int LIBUSB_CALL libusb_submit_transfer(struct libusb_transfer* transfer) {
    if (!transfer || !transfer->dev_handle || transfer->length < 0) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    libusb_device* dev = transfer->dev_handle->dev;
    if (transfer->type == LIBUSB_TRANSFER_TYPE_BULK) {
        if (transfer->endpoint != Ft232r::kInEndpoint &&
            transfer->endpoint != Ft232r::kOutEndpoint) {
            return LIBUSB_ERROR_NOT_FOUND;
        }
        const int access = ChipOf(dev).BulkAccess(dev->generation, transfer->dev_handle);
        if (access != LIBUSB_SUCCESS) return access;
    } else if (transfer->type != LIBUSB_TRANSFER_TYPE_CONTROL) {
        return LIBUSB_ERROR_NOT_SUPPORTED;
    }
    if (!Current(dev)) return LIBUSB_ERROR_NO_DEVICE;
    TransferState* state = StateOf(transfer);
    {
        std::lock_guard lock(g_mutex);
        if (state->inFlight) return LIBUSB_ERROR_BUSY;
        state->ctx = dev->ctx;
        state->inFlight = true;
        state->cancelled = false;
        state->started = false;
        state->submitted = Clock::now();
        state->hasDeadline = transfer->timeout != 0;
        state->deadline = state->submitted + std::chrono::milliseconds(transfer->timeout);
        transfer->actual_length = 0;
        transfer->status = LIBUSB_TRANSFER_COMPLETED;
        dev->ctx->pending.push_back(state);
    }
    g_cv.notify_all();
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_cancel_transfer(struct libusb_transfer* transfer) {
    if (!transfer) return LIBUSB_ERROR_INVALID_PARAM;
    {
        std::lock_guard lock(g_mutex);
        TransferState* state = StateOf(transfer);
        if (!state->inFlight) return LIBUSB_ERROR_NOT_FOUND;
        state->cancelled = true;
    }
    g_cv.notify_all();
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_handle_events_timeout_completed(libusb_context* ctx, struct timeval* tv,
                                                       int* completed) {
    ctx = ContextOf(ctx);
    if (!ctx || !tv) return LIBUSB_ERROR_INVALID_PARAM;
    const TimePoint deadline =
        Clock::now() + std::chrono::seconds(tv->tv_sec) + std::chrono::microseconds(tv->tv_usec);
    std::unique_lock lock(g_mutex);
    for (;;) {
        if (completed && *completed) return LIBUSB_SUCCESS;
        const TimePoint now = Clock::now();
        TimePoint next = deadline;
        const std::vector<TransferState*> ended = Process(ctx, now, next);
        if (!ended.empty()) {
            lock.unlock();
            RunCallbacks(ended);
            g_cv.notify_all();
            SignalEventWaiters(ctx);
            return LIBUSB_SUCCESS;
        }
        if (now >= deadline) return LIBUSB_SUCCESS;
        g_cv.wait_until(lock, next);
    }
}

int LIBUSB_CALL libusb_handle_events_timeout(libusb_context* ctx, struct timeval* tv) {
    return libusb_handle_events_timeout_completed(ctx, tv, nullptr);
}

int LIBUSB_CALL libusb_handle_events_completed(libusb_context* ctx, int* completed) {
    timeval tv{static_cast<time_t>(kDefaultEventWait.count()), 0};
    return libusb_handle_events_timeout_completed(ctx, &tv, completed);
}

int LIBUSB_CALL libusb_handle_events(libusb_context* ctx) {
    return libusb_handle_events_completed(ctx, nullptr);
}

int LIBUSB_CALL libusb_bulk_transfer(libusb_device_handle* handle, unsigned char endpoint,
                                     unsigned char* data, int length, int* transferred,
                                     unsigned int timeout) {
    if (!handle) return LIBUSB_ERROR_INVALID_PARAM;
    return SyncTransfer(handle, endpoint, LIBUSB_TRANSFER_TYPE_BULK, data, length, transferred,
                        timeout);
}

int LIBUSB_CALL libusb_interrupt_transfer(libusb_device_handle* handle, unsigned char endpoint,
                                          unsigned char* data, int length, int* transferred,
                                          unsigned int timeout) {
    if (!handle) return LIBUSB_ERROR_INVALID_PARAM;
    return SyncTransfer(handle, endpoint, LIBUSB_TRANSFER_TYPE_INTERRUPT, data, length, transferred,
                        timeout);
}

int LIBUSB_CALL libusb_control_transfer(libusb_device_handle* handle, uint8_t requestType,
                                        uint8_t request, uint16_t value, uint16_t index,
                                        unsigned char* data, uint16_t length,
                                        unsigned int timeout) {
    if (!handle || (length > 0 && !data)) return LIBUSB_ERROR_INVALID_PARAM;
    std::vector<unsigned char> buffer(LIBUSB_CONTROL_SETUP_SIZE + length);
    libusb_fill_control_setup(buffer.data(), requestType, request, value, index, length);
    const bool in = (requestType & LIBUSB_ENDPOINT_IN) != 0;
    if (!in && length > 0) std::memcpy(buffer.data() + LIBUSB_CONTROL_SETUP_SIZE, data, length);
    const int result = SyncTransfer(handle, 0, LIBUSB_TRANSFER_TYPE_CONTROL, buffer.data(),
                                    static_cast<int>(buffer.size()), nullptr, timeout);
    if (result > 0 && in) {
        std::memcpy(data, buffer.data() + LIBUSB_CONTROL_SETUP_SIZE,
                    static_cast<std::size_t>(result));
    }
    return result;
}

// --- sharing event handling between threads ---

int LIBUSB_CALL libusb_try_lock_events(libusb_context* ctx) {
    ctx = ContextOf(ctx);
    if (!ctx || !ctx->eventLock.try_lock()) return 1;
    ctx->eventLockHeld.store(true);
    return 0;
}

void LIBUSB_CALL libusb_lock_events(libusb_context* ctx) {
    ctx = ContextOf(ctx);
    if (!ctx) return;
    ctx->eventLock.lock();
    ctx->eventLockHeld.store(true);
}

void LIBUSB_CALL libusb_unlock_events(libusb_context* ctx) {
    ctx = ContextOf(ctx);
    if (!ctx) return;
    ctx->eventLockHeld.store(false);
    ctx->eventLock.unlock();
    // A waiter may now take the lock and handle events itself.
    SignalEventWaiters(ctx);
}

int LIBUSB_CALL libusb_event_handling_ok(libusb_context* ctx) {
    // No handle is ever being closed under the event handler: this library's close does not
    // need it to step aside.
    return ContextOf(ctx) ? 1 : 0;
}

int LIBUSB_CALL libusb_event_handler_active(libusb_context* ctx) {
    ctx = ContextOf(ctx);
    return ctx && ctx->eventLockHeld.load() ? 1 : 0;
}

void LIBUSB_CALL libusb_lock_event_waiters(libusb_context* ctx) {
    ctx = ContextOf(ctx);
    if (ctx) ctx->waiterLock.lock();
}

void LIBUSB_CALL libusb_unlock_event_waiters(libusb_context* ctx) {
    ctx = ContextOf(ctx);
    if (ctx) ctx->waiterLock.unlock();
}

// Called with the event waiters' lock held, which it gives up while it waits: 0 when an event
// came, 1 when `tv` ran out first (no time-out when it is null).
int LIBUSB_CALL libusb_wait_for_event(libusb_context* ctx, struct timeval* tv) {
    ctx = ContextOf(ctx);
    if (!ctx) return LIBUSB_ERROR_INVALID_PARAM;
    std::unique_lock lock(ctx->waiterLock, std::adopt_lock);
    const std::uint64_t seen = ctx->events;
    bool woken = true;
    if (!tv) {
        ctx->waiterCv.wait(lock, [&] { return ctx->events != seen; });
    } else {
        const TimePoint deadline = Clock::now() + std::chrono::seconds(tv->tv_sec) +
                                   std::chrono::microseconds(tv->tv_usec);
        woken = ctx->waiterCv.wait_until(lock, deadline, [&] { return ctx->events != seen; });
    }
    lock.release();  // the caller still holds it, as it did before the call
    return woken ? 0 : 1;
}

// 1 and the time left until the earliest time-out of a transfer in flight (zero when one has
// passed), or 0 when no transfer in flight has a time-out.
int LIBUSB_CALL libusb_get_next_timeout(libusb_context* ctx, struct timeval* tv) {
    ctx = ContextOf(ctx);
    if (!ctx || !tv) return LIBUSB_ERROR_INVALID_PARAM;
    std::lock_guard lock(g_mutex);
    bool any = false;
    TimePoint earliest = TimePoint::max();
    for (const TransferState* state : ctx->pending) {
        if (!state->hasDeadline) continue;
        any = true;
        earliest = std::min(earliest, state->deadline);
    }
    if (!any) return 0;
    const auto left = std::max(Clock::duration::zero(), earliest - Clock::now());
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
    tv->tv_sec = static_cast<time_t>(us / 1'000'000);
    tv->tv_usec = static_cast<suseconds_t>(us % 1'000'000);
    return 1;
}

// --- hot-plug (not offered) and the BOS descriptor (the chip has none) ---

int LIBUSB_CALL libusb_hotplug_register_callback(libusb_context*, int, int, int, int, int,
                                                 libusb_hotplug_callback_fn, void*,
                                                 libusb_hotplug_callback_handle* handle) {
    if (handle) *handle = 0;
    return LIBUSB_ERROR_NOT_SUPPORTED;
}

void LIBUSB_CALL libusb_hotplug_deregister_callback(libusb_context*,
                                                    libusb_hotplug_callback_handle) {
    // No callback was ever registered, and libusb ignores a handle it does not know.
}

int LIBUSB_CALL libusb_get_bos_descriptor(libusb_device_handle* handle,
                                          struct libusb_bos_descriptor** bos) {
    if (!handle || !bos) return LIBUSB_ERROR_INVALID_PARAM;
    if (!Current(handle->dev)) return LIBUSB_ERROR_NO_DEVICE;
    *bos = nullptr;
    return LIBUSB_ERROR_PIPE;
}

void LIBUSB_CALL libusb_free_bos_descriptor(struct libusb_bos_descriptor* bos) {
    // None is ever handed out (libusb_get_bos_descriptor always stalls), so there is nothing
    // this library made to free; libusb also takes a null one.
    (void)bos;
}
