// The simulated device as a drop-in for the vendor's D2XX library (built as libftd2xx.so, and as
// FTD2XX.DLL on Windows), so a program loads it through its ordinary run-time loading path. It
// exports the eight calls the link makes, the latency timer's two (FT_SetLatencyTimer,
// FT_GetLatencyTimer) and the listing's two (FT_CreateDeviceInfoList, FT_GetDeviceInfoDetail),
// with C linkage; the declarations are this library's own, from the calls' documented behaviour.
//
// The environment configures it (sim/environment.h), read once at the first call.
//
// One device, or several (QRT_SIM_DEVICES), each opened by description or serial number and
// listed with FT_CreateDeviceInfoList and FT_GetDeviceInfoDetail, or with FT_ListDevices's
// FT_LIST_ALL (serial numbers, descriptions, location IDs). Every open hands out a handle of
// its own; calls with any other handle, or after the handle was closed, fail with
// FT_INVALID_HANDLE.
//
// Where it matters to a caller it behaves as the vendor's library does (checked against it on
// the USB-level chip model): FT_Read waits for the bytes it was asked for until the read
// time-out (without end while none is set, as after the open), and returns FT_OK with what came;
// the rest (queue counts at the chip's packets, statuses, the timer kept across opens) is the
// simulated device's own (sim_device.h).
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/environment.h"
#include "sim/sim_bus.h"
#include "sim/sim_device.h"

#if defined(_WIN32)
#include <windows.h>
// Built for 64-bit Windows only, where the vendor's __stdcall is the one calling convention.
#define QRT_DROPIN_EXPORT extern "C" __declspec(dllexport)
#else
#define QRT_DROPIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

using qrt::sim::SimBus;
using qrt::sim::SimBusDriver;
using qrt::sim::SimDevice;

// One handle: a driver of its own over the bus, as each open of the vendor's library is.
struct Handle {
    explicit Handle(const SimBus& bus) : driver(bus) {}
    SimBusDriver driver;
    bool open = false;
};

struct DropIn {
    std::unique_ptr<SimBus> bus;
    // Every handle ever handed out stays, so a closed one is still told apart from a live one;
    // the mutex guards the list and the open flags, not the devices (which guard themselves).
    std::mutex mutex;
    std::vector<std::unique_ptr<Handle>> handles;
    // The table FT_CreateDeviceInfoList builds and FT_GetDeviceInfoDetail reads.
    std::vector<qrt::FtDeviceInfo> table;
};

DropIn* Make() {
#if defined(_WIN32)
    // Once loaded it stays, as on Linux: the device it holds lives for the whole process, as a
    // driver's state does, so a program that frees the library and loads it again finds the
    // same device.
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&Make), &self);
#endif
    auto* d = new DropIn;
    d->bus = qrt::sim::BusFromEnvironment("libftd2xx (simulated)");
    return d;
}

// Made at the first call and never destroyed: a program's link thread may still be calling in
// while the process runs its exit handlers.
DropIn& Instance() {
    static DropIn* instance = Make();
    return *instance;
}

// The open device behind a handle; null for a handle never handed out or closed.
SimDevice* DeviceFor(void* handle) {
    DropIn& d = Instance();
    std::lock_guard lock(d.mutex);
    for (const auto& h : d.handles) {
        if (h.get() == handle) return h->open ? h->driver.Opened() : nullptr;
    }
    return nullptr;
}

void CopyText(const std::string& text, void* buffer, std::size_t size) {
    auto* out = static_cast<char*>(buffer);
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

// The number of attached devices (FT_LIST_NUMBER_ONLY, into `arg1`), or every attached device's
// serial number (16 bytes) or description (64 bytes), NUL-terminated, into the buffers of the
// array `arg1` up to its null pointer, or its location ID into the array of 32-bit values
// `arg1` (FT_LIST_ALL), with the number of attached devices into `arg2`.
QRT_DROPIN_EXPORT std::uint32_t FT_ListDevices(void* arg1, void* arg2, std::uint32_t flags) {
    DropIn& d = Instance();  // the first call of any kind reads the environment
    if (!arg1) return qrt::kFtInvalidParameter;
    if (flags == qrt::kFtListNumberOnly) {
        return SimBusDriver(*d.bus).ListDevices(static_cast<std::uint32_t*>(arg1));
    }
    const std::uint32_t which = flags & ~qrt::kFtListAll;
    if ((flags & qrt::kFtListAll) == 0 || !arg2 ||
        (which != qrt::kFtOpenBySerialNumber && which != qrt::kFtOpenByDescription &&
         which != qrt::kFtOpenByLocation)) {
        return qrt::kFtInvalidParameter;
    }
    std::vector<qrt::FtDeviceInfo> table;
    SimBusDriver(*d.bus).ListDeviceInfo(&table);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const qrt::FtDeviceInfo& row = table[i];
        if (which == qrt::kFtOpenByLocation) {
            static_cast<std::uint32_t*>(arg1)[i] =
                static_cast<std::uint32_t>(std::strtoul(row.location.c_str(), nullptr, 0));
            continue;
        }
        void* buffer = static_cast<void**>(arg1)[i];
        if (!buffer) break;  // the caller's array ends here
        CopyText(which == qrt::kFtOpenBySerialNumber ? row.serialNumber : row.description, buffer,
                 which == qrt::kFtOpenBySerialNumber ? 16 : 64);
    }
    *static_cast<std::uint32_t*>(arg2) = static_cast<std::uint32_t>(table.size());
    return qrt::kFtOk;
}

QRT_DROPIN_EXPORT std::uint32_t FT_CreateDeviceInfoList(std::uint32_t* count) {
    DropIn& d = Instance();
    if (!count) return qrt::kFtInvalidParameter;
    std::vector<qrt::FtDeviceInfo> table;
    SimBusDriver(*d.bus).ListDeviceInfo(&table);
    std::lock_guard lock(d.mutex);
    d.table = std::move(table);
    *count = static_cast<std::uint32_t>(d.table.size());
    return qrt::kFtOk;
}

// Row `index` of the table: bit 0 of the flags for an open device, the location ID, the serial
// number (16 bytes) and description (64 bytes), NUL-terminated.
QRT_DROPIN_EXPORT std::uint32_t FT_GetDeviceInfoDetail(std::uint32_t index, std::uint32_t* flags,
                                                       std::uint32_t* type, std::uint32_t* id,
                                                       std::uint32_t* location, void* serial,
                                                       void* description, void** handle) {
    DropIn& d = Instance();
    std::lock_guard lock(d.mutex);
    if (index >= d.table.size()) return qrt::kFtDeviceNotFound;
    const qrt::FtDeviceInfo& row = d.table[index];
    if (flags) *flags = row.mayOpen ? 0u : 1u;
    if (type) *type = 5;  // an FT232R
    if (id) *id = 0x04036001u;
    if (location)
        *location = static_cast<std::uint32_t>(std::strtoul(row.location.c_str(), nullptr, 0));
    if (serial) CopyText(row.serialNumber, serial, 16);
    if (description) CopyText(row.description, description, 64);
    if (handle) *handle = nullptr;
    return qrt::kFtOk;
}

QRT_DROPIN_EXPORT std::uint32_t FT_OpenEx(void* arg, std::uint32_t flags, void** handle) {
    DropIn& d = Instance();
    if ((flags != qrt::kFtOpenByDescription && flags != qrt::kFtOpenBySerialNumber) || !arg ||
        !handle) {
        return qrt::kFtInvalidParameter;
    }
    auto made = std::make_unique<Handle>(*d.bus);
    const auto* text = static_cast<const char*>(arg);
    const qrt::FtStatus status = flags == qrt::kFtOpenByDescription
                                     ? made->driver.OpenEx(text)
                                     : made->driver.OpenBySerial(text);
    if (status != qrt::kFtOk) return status;
    made->open = true;
    std::lock_guard lock(d.mutex);
    *handle = made.get();
    d.handles.push_back(std::move(made));
    return status;
}

QRT_DROPIN_EXPORT std::uint32_t FT_SetTimeouts(void* h, std::uint32_t rd, std::uint32_t wr) {
    SimDevice* device = DeviceFor(h);
    return device ? device->SetTimeouts(rd, wr) : qrt::kFtInvalidHandle;
}

QRT_DROPIN_EXPORT std::uint32_t FT_ResetDevice(void* h) {
    SimDevice* device = DeviceFor(h);
    return device ? device->ResetDevice() : qrt::kFtInvalidHandle;
}

QRT_DROPIN_EXPORT std::uint32_t FT_SetLatencyTimer(void* h, unsigned char ms) {
    SimDevice* device = DeviceFor(h);
    return device ? device->SetLatencyTimer(ms) : qrt::kFtInvalidHandle;
}

QRT_DROPIN_EXPORT std::uint32_t FT_GetLatencyTimer(void* h, unsigned char* ms) {
    SimDevice* device = DeviceFor(h);
    return device ? device->GetLatencyTimer(ms) : qrt::kFtInvalidHandle;
}

QRT_DROPIN_EXPORT std::uint32_t FT_GetQueueStatus(void* h, std::uint32_t* rx) {
    SimDevice* device = DeviceFor(h);
    return device ? device->GetQueueStatus(rx) : qrt::kFtInvalidHandle;
}

QRT_DROPIN_EXPORT std::uint32_t FT_Read(void* h, void* buf, std::uint32_t n, std::uint32_t* got) {
    SimDevice* device = DeviceFor(h);
    if (!device) return qrt::kFtInvalidHandle;
    auto* bytes = static_cast<std::uint8_t*>(buf);
    std::uint32_t total = 0;
    const qrt::FtStatus first = device->Read(bytes, n, &total);
    if (first == qrt::kFtInvalidHandle || first == qrt::kFtInvalidParameter) {
        return first;  // the count left alone
    }
    if (first != qrt::kFtOk) {
        *got = 0;
        return first;
    }
    if (total >= n) {
        *got = total;
        return first;
    }
    // The device has no thread of its own to wake a reader, so the wait looks again every
    // millisecond: the chip sends at its latency timer, never more often than that.
    using Clock = std::chrono::steady_clock;
    const std::uint32_t timeoutMs = device->Timeouts().first;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    constexpr std::chrono::milliseconds kLookAgain{1};
    qrt::FtStatus status = qrt::kFtOk;
    while (total < n) {
        const Clock::time_point now = Clock::now();
        if (timeoutMs != 0 && now >= deadline) break;
        std::this_thread::sleep_until(timeoutMs != 0 ? std::min(now + kLookAgain, deadline)
                                                     : now + kLookAgain);
        std::uint32_t more = 0;
        status = device->Read(bytes + total, n - total, &more);
        if (status != qrt::kFtOk) break;
        total += more;
    }
    *got = total;
    return status;
}

QRT_DROPIN_EXPORT std::uint32_t FT_Write(void* h, void* buf, std::uint32_t n,
                                         std::uint32_t* written) {
    SimDevice* device = DeviceFor(h);
    return device ? device->Write(static_cast<const std::uint8_t*>(buf), n, written)
                  : qrt::kFtInvalidHandle;
}

QRT_DROPIN_EXPORT std::uint32_t FT_Close(void* h) {
    DropIn& d = Instance();
    std::lock_guard lock(d.mutex);
    for (const auto& handle : d.handles) {
        if (handle.get() != h) continue;
        if (!handle->open) return qrt::kFtInvalidHandle;
        handle->open = false;
        return handle->driver.Close();
    }
    return qrt::kFtInvalidHandle;
}
