// libusb-1.0 for tests and benchmarks: libusb's own API (libusb.h), every call a program or a
// library in it makes, over a bus of FT232R chip models (usb_bus.h), each with the simulated
// device behind it, and their transfers (usb_transfers.h). Built as libusb-1.0.so.0 alone in a
// folder; a program whose library path puts that folder first (LD_LIBRARY_PATH) loads it instead
// of the system's libusb, and so does every library in the program that uses libusb, libftdi1
// among them.
//
// Each call here checks its arguments and the device's enumeration and hands on to the bus, the
// chip or the transfer engine. Hot-plug callbacks are not offered (no hot-plug capability), as
// with a libusb built without them. The chip has no BOS descriptor (a USB 2.0 full-speed
// device): asking for it stalls.

// The calls defined here are what the library exports: libusb's declarations with default
// visibility, before any other header brings them in (the library is built with hidden
// visibility).
#pragma GCC visibility push(default)
#include <libusb.h>
#pragma GCC visibility pop

#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/usb/usb_bus.h"
#include "sim/usb/usb_transfers.h"

using qrt::sim::usb::ChipOf;
using qrt::sim::usb::Clock;
using qrt::sim::usb::Current;
using qrt::sim::usb::Ft232r;
using qrt::sim::usb::TheBus;
using qrt::sim::usb::TimePoint;
namespace usb = qrt::sim::usb;

namespace {

TimePoint DeadlineOf(const timeval& tv) {
    return Clock::now() + std::chrono::seconds(tv.tv_sec) + std::chrono::microseconds(tv.tv_usec);
}

}  // namespace

// --- library and contexts ---

int LIBUSB_CALL libusb_init(libusb_context** ctx) {
    usb::InitContext(ctx);
    return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_exit(libusb_context* ctx) { usb::ExitContext(ctx); }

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
    ctx = usb::ContextOf(ctx);
    if (!ctx || !list) return LIBUSB_ERROR_INVALID_PARAM;
    const std::vector<libusb_device*> found = usb::ListDevices(ctx);
    auto** out =
        static_cast<libusb_device**>(std::calloc(found.size() + 1, sizeof(libusb_device*)));
    if (!out) {
        for (libusb_device* dev : found) usb::UnrefDevice(dev);
        return LIBUSB_ERROR_NO_MEM;
    }
    std::copy(found.begin(), found.end(), out);
    *list = out;
    return static_cast<ssize_t>(found.size());
}

void LIBUSB_CALL libusb_free_device_list(libusb_device** list, int unref) {
    if (!list) return;
    if (unref) {
        for (libusb_device** d = list; *d; ++d) usb::UnrefDevice(*d);
    }
    std::free(list);
}

libusb_device* LIBUSB_CALL libusb_ref_device(libusb_device* dev) { return usb::RefDevice(dev); }

void LIBUSB_CALL libusb_unref_device(libusb_device* dev) { usb::UnrefDevice(dev); }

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
    *config = usb::MakeConfig();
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
    usb::FreeConfig(config);
}

uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device*) { return usb::kBusNumber; }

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
    usb::Bus& bus = TheBus();
    if (bus.accessDenied) {
        Log(bus, *dev->entry, "open refused: no permission");
        return LIBUSB_ERROR_ACCESS;
    }
    if (!Current(dev)) return LIBUSB_ERROR_NO_DEVICE;
    auto* h = new libusb_device_handle;
    h->dev = usb::RefDevice(dev);
    *handle = h;
    usb::StartCounting(*dev->entry);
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
    const usb::BulkInCounts counts = usb::CloseTransfers(handle);
    Log(TheBus(), *handle->dev->entry,
        "close (bulk-in: " + std::to_string(counts.transfers) + " transfers, " +
            std::to_string(counts.packets) + " packets)");
    usb::UnrefDevice(handle->dev);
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
    return usb::StringAscii(handle->dev, index, data, length);
}

// --- transfers ---

struct libusb_transfer* LIBUSB_CALL libusb_alloc_transfer(int isoPackets) {
    return usb::AllocTransfer(isoPackets);
}

void LIBUSB_CALL libusb_free_transfer(struct libusb_transfer* transfer) {
    usb::FreeTransfer(transfer);
}

int LIBUSB_CALL libusb_submit_transfer(struct libusb_transfer* transfer) {
    return usb::SubmitTransfer(transfer);
}

int LIBUSB_CALL libusb_cancel_transfer(struct libusb_transfer* transfer) {
    return usb::CancelTransfer(transfer);
}

int LIBUSB_CALL libusb_handle_events_timeout_completed(libusb_context* ctx, struct timeval* tv,
                                                       int* completed) {
    ctx = usb::ContextOf(ctx);
    if (!ctx || !tv) return LIBUSB_ERROR_INVALID_PARAM;
    return usb::HandleEvents(ctx, DeadlineOf(*tv), completed);
}

int LIBUSB_CALL libusb_handle_events_timeout(libusb_context* ctx, struct timeval* tv) {
    return libusb_handle_events_timeout_completed(ctx, tv, nullptr);
}

int LIBUSB_CALL libusb_handle_events_completed(libusb_context* ctx, int* completed) {
    timeval tv{static_cast<time_t>(usb::kDefaultEventWait.count()), 0};
    return libusb_handle_events_timeout_completed(ctx, &tv, completed);
}

int LIBUSB_CALL libusb_handle_events(libusb_context* ctx) {
    return libusb_handle_events_completed(ctx, nullptr);
}

int LIBUSB_CALL libusb_bulk_transfer(libusb_device_handle* handle, unsigned char endpoint,
                                     unsigned char* data, int length, int* transferred,
                                     unsigned int timeout) {
    if (!handle) return LIBUSB_ERROR_INVALID_PARAM;
    return usb::SyncTransfer(handle, endpoint, LIBUSB_TRANSFER_TYPE_BULK, data, length, transferred,
                             timeout);
}

int LIBUSB_CALL libusb_interrupt_transfer(libusb_device_handle* handle, unsigned char endpoint,
                                          unsigned char* data, int length, int* transferred,
                                          unsigned int timeout) {
    if (!handle) return LIBUSB_ERROR_INVALID_PARAM;
    return usb::SyncTransfer(handle, endpoint, LIBUSB_TRANSFER_TYPE_INTERRUPT, data, length,
                             transferred, timeout);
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
    const int result = usb::SyncTransfer(handle, 0, LIBUSB_TRANSFER_TYPE_CONTROL, buffer.data(),
                                         static_cast<int>(buffer.size()), nullptr, timeout);
    if (result > 0 && in) {
        std::memcpy(data, buffer.data() + LIBUSB_CONTROL_SETUP_SIZE,
                    static_cast<std::size_t>(result));
    }
    return result;
}

// --- sharing event handling between threads ---

int LIBUSB_CALL libusb_try_lock_events(libusb_context* ctx) {
    ctx = usb::ContextOf(ctx);
    if (!ctx || !ctx->eventLock.try_lock()) return 1;
    ctx->eventLockHeld.store(true);
    return 0;
}

void LIBUSB_CALL libusb_lock_events(libusb_context* ctx) {
    ctx = usb::ContextOf(ctx);
    if (!ctx) return;
    ctx->eventLock.lock();
    ctx->eventLockHeld.store(true);
}

void LIBUSB_CALL libusb_unlock_events(libusb_context* ctx) {
    ctx = usb::ContextOf(ctx);
    if (!ctx) return;
    ctx->eventLockHeld.store(false);
    ctx->eventLock.unlock();
    // A waiter may now take the lock and handle events itself.
    usb::SignalEventWaiters(ctx);
}

int LIBUSB_CALL libusb_event_handling_ok(libusb_context* ctx) {
    // No handle is ever being closed under the event handler: this library's close does not
    // need it to step aside.
    return usb::ContextOf(ctx) ? 1 : 0;
}

int LIBUSB_CALL libusb_event_handler_active(libusb_context* ctx) {
    ctx = usb::ContextOf(ctx);
    return ctx && ctx->eventLockHeld.load() ? 1 : 0;
}

void LIBUSB_CALL libusb_lock_event_waiters(libusb_context* ctx) {
    ctx = usb::ContextOf(ctx);
    if (ctx) ctx->waiterLock.lock();
}

void LIBUSB_CALL libusb_unlock_event_waiters(libusb_context* ctx) {
    ctx = usb::ContextOf(ctx);
    if (ctx) ctx->waiterLock.unlock();
}

// Called with the event waiters' lock held, which it gives up while it waits: 0 when an event
// came, 1 when `tv` ran out first (no time-out when it is null).
int LIBUSB_CALL libusb_wait_for_event(libusb_context* ctx, struct timeval* tv) {
    ctx = usb::ContextOf(ctx);
    if (!ctx) return LIBUSB_ERROR_INVALID_PARAM;
    if (!tv) return usb::WaitForEvent(ctx, nullptr);
    const TimePoint deadline = DeadlineOf(*tv);
    return usb::WaitForEvent(ctx, &deadline);
}

// 1 and the time left until the earliest time-out of a transfer in flight (zero when one has
// passed), or 0 when no transfer in flight has a time-out.
int LIBUSB_CALL libusb_get_next_timeout(libusb_context* ctx, struct timeval* tv) {
    ctx = usb::ContextOf(ctx);
    if (!ctx || !tv) return LIBUSB_ERROR_INVALID_PARAM;
    TimePoint earliest;
    if (!usb::NextTimeout(ctx, &earliest)) return 0;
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
