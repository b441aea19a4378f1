// The simulated device as a drop-in for the vendor's D2XX library (built as libftd2xx.so), so a
// program loads it through its ordinary run-time loading path. It exports the eight calls the
// link makes and the latency timer's two (FT_SetLatencyTimer, FT_GetLatencyTimer), with C
// linkage; the declarations are this library's own, from the calls' documented behaviour.
//
// The environment configures it, read once at the first call:
//   QRT_SIM_PLAN             the fault plan (fault_plan.h); invalid: one line on standard error
//                            and the device behaves as absent
//   QRT_SIM_LOADER_VERSION   the loader's version, e.g. "1.5" (default 1.5)
//   QRT_SIM_CURRENT_VERSION  the version the device's record holds at start (default 2.3)
//   QRT_SIM_GREETING         the three greeting bytes its loader expects, in hex, e.g.
//                            "51 52 54" (the default)
//   QRT_SIM_MARKER           the version record's marker its loader expects, in hex, e.g. "A5"
//                            (the default)
//   QRT_SIM_LOG              a file to which one line per frame the device receives is
//                            appended (the request's description and payload in hex), flushed
//                            line by line so it can be read while the program runs
//
// There is one device and one handle value. Calls with any other handle, or after the handle
// was closed, fail with FT_INVALID_HANDLE.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/sim_device.h"

#define QRT_DROPIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using qrt::sim::FaultPlan;
using qrt::sim::SimDevice;

// FT_ListDevices: return only the number of attached devices.
constexpr std::uint32_t kListNumberOnly = 0x80000000u;
// FT_OpenEx: the argument is the device's description.
constexpr std::uint32_t kOpenByDescription = 2;

void Warn(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

struct DropIn {
    std::unique_ptr<SimDevice> device;
    std::FILE* log = nullptr;
    std::mutex logMutex;
    char handle = 0;  // its address is the one handle value handed out
};

std::optional<std::pair<std::uint8_t, std::uint8_t>> VersionFromEnv(const char* name, bool& ok) {
    const char* text = std::getenv(name);
    if (!text || !*text) return std::nullopt;
    auto version = qrt::sim::ParseVersion(text);
    if (!version) {
        Warn(std::string("libftd2xx (simulated): ") + name + "=\"" + text +
             "\" is not a version like 1.5; the device is absent.");
        ok = false;
    }
    return version;
}

// Whitespace-separated bytes of two hex digits each, exactly `count` of them.
std::optional<std::vector<std::uint8_t>> HexBytesOf(const char* text, std::size_t count) {
    std::vector<std::uint8_t> bytes;
    const char* at = text;
    for (;;) {
        while (*at == ' ' || *at == '\t') ++at;
        if (!*at) break;
        unsigned value = 0;
        int digits = 0;
        for (; std::isxdigit(static_cast<unsigned char>(*at)); ++at, ++digits) {
            const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(*at)));
            value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'A' + 10);
        }
        if (digits != 2 || (*at && *at != ' ' && *at != '\t')) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    if (bytes.size() != count) return std::nullopt;
    return bytes;
}

// The loader's greeting and marker: the device's defaults, with what the environment says.
qrt::protocol::LoaderBytes LoaderBytesFromEnv(bool& ok) {
    qrt::protocol::LoaderBytes loader = SimDevice::kDefaultLoader;
    if (const char* text = std::getenv("QRT_SIM_GREETING"); text && *text) {
        if (const auto bytes = HexBytesOf(text, loader.greeting.size())) {
            std::copy(bytes->begin(), bytes->end(), loader.greeting.begin());
        } else {
            Warn(std::string("libftd2xx (simulated): QRT_SIM_GREETING=\"") + text +
                 "\" is not three bytes in hex like 51 52 54; the device is absent.");
            ok = false;
        }
    }
    if (const char* text = std::getenv("QRT_SIM_MARKER"); text && *text) {
        if (const auto bytes = HexBytesOf(text, 1)) {
            loader.marker = bytes->front();
        } else {
            Warn(std::string("libftd2xx (simulated): QRT_SIM_MARKER=\"") + text +
                 "\" is not one byte in hex like A5; the device is absent.");
            ok = false;
        }
    }
    return loader;
}

DropIn* Make() {
    auto* d = new DropIn;
    bool ok = true;
    FaultPlan plan;
    if (const char* text = std::getenv("QRT_SIM_PLAN")) {
        std::string error;
        if (auto parsed = FaultPlan::Parse(text, &error)) {
            plan = *parsed;
        } else {
            Warn("libftd2xx (simulated): QRT_SIM_PLAN: " + error + "; the device is absent.");
            ok = false;
        }
    }
    const auto loader = VersionFromEnv("QRT_SIM_LOADER_VERSION", ok);
    const auto current = VersionFromEnv("QRT_SIM_CURRENT_VERSION", ok);
    const qrt::protocol::LoaderBytes loaderBytes = LoaderBytesFromEnv(ok);
    if (!ok) {
        plan = FaultPlan{};
        plan.absent = true;
    }
    d->device = std::make_unique<SimDevice>(plan);
    d->device->SetLoaderBytes(loaderBytes);
    if (loader) d->device->SetLoaderVersion(loader->first, loader->second);
    if (current) d->device->SetCurrentVersion(current->first, current->second);

    if (const char* path = std::getenv("QRT_SIM_LOG"); path && *path) {
        d->log = std::fopen(path, "a");
        if (!d->log) {
            Warn(std::string("libftd2xx (simulated): cannot open the wire log ") + path);
        } else {
            d->device->SetWireLog([d](std::string_view line) {
                std::lock_guard lock(d->logMutex);
                std::fprintf(d->log, "%.*s\n", static_cast<int>(line.size()), line.data());
                std::fflush(d->log);
            });
        }
    }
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
    (void)arg2;  // unused with the number-only flag
    DropIn& d = Instance();  // the first call of any kind reads the environment
    if (flags != kListNumberOnly || !arg1) return qrt::sim::kFtInvalidParameter;
    return d.device->ListDevices(static_cast<std::uint32_t*>(arg1));
}

QRT_DROPIN_EXPORT std::uint32_t FT_OpenEx(void* arg, std::uint32_t flags, void** handle) {
    DropIn& d = Instance();
    if (flags != kOpenByDescription || !arg || !handle) return qrt::sim::kFtInvalidParameter;
    const qrt::FtStatus status = d.device->OpenEx(static_cast<const char*>(arg));
    if (status == qrt::kFtOk) *handle = &d.handle;
    return status;
}

QRT_DROPIN_EXPORT std::uint32_t FT_SetTimeouts(void* h, std::uint32_t rd, std::uint32_t wr) {
    SimDevice* device = DeviceFor(h);
    return device ? device->SetTimeouts(rd, wr) : qrt::sim::kFtInvalidHandle;
}

QRT_DROPIN_EXPORT std::uint32_t FT_ResetDevice(void* h) {
    SimDevice* device = DeviceFor(h);
    return device ? device->ResetDevice() : qrt::sim::kFtInvalidHandle;
}

QRT_DROPIN_EXPORT std::uint32_t FT_SetLatencyTimer(void* h, unsigned char ms) {
    SimDevice* device = DeviceFor(h);
    return device ? device->SetLatencyTimer(ms) : qrt::sim::kFtInvalidHandle;
}

QRT_DROPIN_EXPORT std::uint32_t FT_GetLatencyTimer(void* h, unsigned char* ms) {
    SimDevice* device = DeviceFor(h);
    return device ? device->GetLatencyTimer(ms) : qrt::sim::kFtInvalidHandle;
}

QRT_DROPIN_EXPORT std::uint32_t FT_GetQueueStatus(void* h, std::uint32_t* rx) {
    SimDevice* device = DeviceFor(h);
    return device ? device->GetQueueStatus(rx) : qrt::sim::kFtInvalidHandle;
}

QRT_DROPIN_EXPORT std::uint32_t FT_Read(void* h, void* buf, std::uint32_t n, std::uint32_t* got) {
    SimDevice* device = DeviceFor(h);
    return device ? device->Read(static_cast<std::uint8_t*>(buf), n, got)
                  : qrt::sim::kFtInvalidHandle;
}

QRT_DROPIN_EXPORT std::uint32_t FT_Write(void* h, void* buf, std::uint32_t n,
                                         std::uint32_t* written) {
    SimDevice* device = DeviceFor(h);
    return device ? device->Write(static_cast<const std::uint8_t*>(buf), n, written)
                  : qrt::sim::kFtInvalidHandle;
}

QRT_DROPIN_EXPORT std::uint32_t FT_Close(void* h) {
    SimDevice* device = DeviceFor(h);
    return device ? device->Close() : qrt::sim::kFtInvalidHandle;
}
