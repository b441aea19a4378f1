// The bus of the USB-level model's libusb (libusb_api.cpp): the FT232R chip models on it
// (ft232r.h), each with the simulated device behind it, what libusb hands out for them (contexts,
// devices, handles), their enumerations as they are plugged and unplugged, and the descriptors that
// are not the chip's own.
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
// An unplug (the plan's unplug-block) ends the device's enumeration: every call on its handles
// fails with LIBUSB_ERROR_NO_DEVICE; when it is back it is listed as a new device, with a new
// address.
#pragma once

// libusb's declarations with default visibility, before anything else includes them: the model
// is built with hidden visibility, and the libusb calls it defines are what it exports.
#pragma GCC visibility push(default)
#include <libusb.h>
#pragma GCC visibility pop

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_device.h"
#include "sim/usb/ft232r.h"

namespace qrt::sim::usb {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

constexpr std::uint8_t kBusNumber = 200;
constexpr const char* kWho = "libusb-1.0 (simulated FT232R)";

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

struct TransferState;

// Transfers, contexts and the bus's own bookkeeping; the chips lock their own state.
extern std::mutex g_mutex;

// Made at the first call and never destroyed: a program's threads may still call in while the
// process runs its exit handlers.
Bus& TheBus();

// One line of the USB log, for `entry`'s port.
void Log(const Bus& bus, const BusEntry& entry, const std::string& event);

}  // namespace qrt::sim::usb

struct libusb_context {
    // The devices listed so far, one per chip and enumeration, each holding one reference.
    std::vector<libusb_device*> devices;
    // Transfers in flight, oldest first (guarded by qrt::sim::usb::g_mutex).
    std::list<qrt::sim::usb::TransferState*> pending;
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
    qrt::sim::usb::BusEntry* entry = nullptr;
    std::uint64_t generation = 0;
    std::uint8_t address = 0;
    std::atomic<int> refs{1};
};

struct libusb_device_handle {
    libusb_device* dev = nullptr;
    bool autoDetach = false;
};

namespace qrt::sim::usb {

// --- contexts ---
// A new context in `*ctx`, or, for a null `ctx`, one more user of the default context (made by
// the first).
void InitContext(libusb_context** ctx);
// A context's end (a null `ctx`: the default context's last user gone): its devices let go, and
// the context freed unless transfers are still in flight on it.
void ExitContext(libusb_context* ctx);
// `ctx`, or the default context for a null one (null when there is none).
libusb_context* ContextOf(libusb_context* ctx);

// --- devices: the chips' enumerations ---
// The devices on the bus now, each with a reference for the caller; a device whose enumeration
// has ended is no longer listed, and a chip back on the bus is a new device with a new address.
std::vector<libusb_device*> ListDevices(libusb_context* ctx);
libusb_device* RefDevice(libusb_device* dev);
void UnrefDevice(libusb_device* dev);

Ft232r& ChipOf(const libusb_device* dev);
// Whether `dev` is the chip's current enumeration and the chip is on the bus.
bool Current(const libusb_device* dev);

// --- descriptors ---
// The configuration descriptor as libusb hands it out: one block, freed as one.
libusb_config_descriptor* MakeConfig();
void FreeConfig(libusb_config_descriptor* config);
// String descriptor `index` in ASCII, as libusb_get_string_descriptor_ascii gives it: every
// character past ASCII as '?', cut to `length` - 1 bytes and ended with a zero. The bytes
// written but the zero, or an error.
int StringAscii(const libusb_device* dev, std::uint8_t index, unsigned char* data, int length);

}  // namespace qrt::sim::usb
