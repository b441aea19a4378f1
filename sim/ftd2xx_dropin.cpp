// The simulated device as a drop-in for the vendor's D2XX library (built as libftd2xx.so), so a
// program loads it through its ordinary run-time loading path. It exports the eight calls the
// link makes and the latency timer's two (FT_SetLatencyTimer, FT_GetLatencyTimer), with C
// linkage; the declarations are this library's own, from the calls' documented behaviour.
//
// The environment configures it (sim/environment.h), read once at the first call.
//
// There is one device and one handle value. Calls with any other handle, or after the handle
// was closed, fail with FT_INVALID_HANDLE.
//
// Where it matters to a caller it behaves as the vendor's library does (checked against it on
// the USB-level chip model): FT_Read waits for the bytes it was asked for until the read
// time-out (without end while none is set, as after the open), and returns FT_OK with what came;
// the rest (queue counts at the chip's packets, statuses, the timer kept across opens) is the
// simulated device's own (sim_device.h).
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "sim/environment.h"
#include "sim/sim_device.h"

#define QRT_DROPIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using qrt::sim::SimDevice;

struct DropIn {
    std::unique_ptr<SimDevice> device;
    char handle = 0;  // its address is the one handle value handed out
};

DropIn* Make() {
    auto* d = new DropIn;
    d->device = qrt::sim::DeviceFromEnvironment("libftd2xx (simulated)");
    return d;
}

// Made at the first call and never destroyed: a program's link thread may still be calling in
// while the process runs its exit handlers.
DropIn& Instance() {
    static DropIn* instance = Make();
    return *instance;
}

SimDevice* DeviceFor(void* handle) {
    DropIn& d = Instance();
    return handle == &d.handle ? d.device.get() : nullptr;
}

}  // namespace

QRT_DROPIN_EXPORT std::uint32_t FT_ListDevices(void* arg1, void* arg2, std::uint32_t flags) {
    (void)arg2;              // unused with the number-only flag
    DropIn& d = Instance();  // the first call of any kind reads the environment
    if (flags != qrt::kFtListNumberOnly || !arg1) return qrt::kFtInvalidParameter;
    return d.device->ListDevices(static_cast<std::uint32_t*>(arg1));
}

QRT_DROPIN_EXPORT std::uint32_t FT_OpenEx(void* arg, std::uint32_t flags, void** handle) {
    DropIn& d = Instance();
    if (flags != qrt::kFtOpenByDescription || !arg || !handle) return qrt::kFtInvalidParameter;
    const qrt::FtStatus status = d.device->OpenEx(static_cast<const char*>(arg));
    if (status == qrt::kFtOk) *handle = &d.handle;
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
    SimDevice* device = DeviceFor(h);
    return device ? device->Close() : qrt::kFtInvalidHandle;
}
