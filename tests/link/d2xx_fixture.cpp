// A minimal stand-in for the vendor's D2XX library: the eight calls and FT_SetLatencyTimer with C
// linkage, declared here from their documented behaviour (32-bit unsigned statuses and counts, an
// opaque handle, the latency timer as one byte), recording what they receive. One device,
// "QRT USB Interface", opens by description (and, as serial number "AB12", by serial number).
// Built also without FT_ResetDevice, without FT_SetLatencyTimer, and with the listing calls
// (FT_CreateDeviceInfoList, FT_GetDeviceInfoDetail, and FT_ListDevices's FT_LIST_ALL).
#include "tests/link/d2xx_fixture.h"

#include <cstdint>
#include <cstring>
#include <string>

#if defined(_WIN32)
#define QRT_EXPORT extern "C" __declspec(dllexport)
#else
#define QRT_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

using Status = std::uint32_t;
constexpr Status kOk = 0;
constexpr Status kInvalidHandle = 1;
constexpr Status kDeviceNotFound = 2;
constexpr Status kInvalidParameter = 6;
constexpr std::uint32_t kListNumberOnly = 0x80000000u;
constexpr std::uint32_t kListAll = 0x20000000u;
constexpr std::uint32_t kOpenByLocation = 4;
constexpr std::uint32_t kOpenByDescription = 2;
constexpr std::uint32_t kOpenBySerialNumber = 1;

qrt::test::D2xxFixtureState g_state{};
int g_device;  // its address is the handle

bool Ours(void* handle) {
    ++g_state.handleCalls;
    if (handle == &g_device && g_state.handle == &g_device) return true;
    ++g_state.foreignHandles;
    return false;
}

}  // namespace

QRT_EXPORT qrt::test::D2xxFixtureState* QrtD2xxFixtureReset() {
    g_state = {};
    g_state.deviceCount = 1;
    g_state.listedCount = 2;
    return &g_state;
}

QRT_EXPORT Status FT_ListDevices(void* arg1, void* arg2, std::uint32_t flags) {
    ++g_state.listCalls;
    g_state.listArg1 = arg1;
    g_state.listArg2 = arg2;
    g_state.listFlags = flags;
#if defined(QRT_FIXTURE_WITH_LISTING)
    // Every device at once, as the listing's rows give them (row 1's strings fill their
    // documented 16 and 64 bytes without a NUL), and the listing's count.
    if ((flags & kListAll) != 0 && arg1 && arg2) {
        if (g_state.listAllRefused) return kInvalidParameter;
        const std::uint32_t which = flags & ~kListAll;
        const std::uint32_t rows = g_state.listedCount < 2 ? g_state.listedCount : 2;
        for (std::uint32_t i = 0; i < rows; ++i) {
            if (which == kOpenByLocation) {
                static_cast<std::uint32_t*>(arg1)[i] = 0x21 + i;
                continue;
            }
            auto* buffer = static_cast<char**>(arg1)[i];
            if (which == kOpenBySerialNumber && i == 0) {
                ++g_state.serialListings;
                // A bus that changes under the listing: each reading names another device.
                if (g_state.serialListings <= g_state.changingSerialListings) {
                    std::strcpy(buffer, ("C" + std::to_string(g_state.serialListings)).c_str());
                } else {
                    std::strcpy(buffer, "AB12");
                }
            } else if (i == 0) {
                std::strcpy(buffer, "QRT USB Interface");
            } else {
                std::memset(buffer, which == kOpenBySerialNumber ? 'S' : 'D',
                            which == kOpenBySerialNumber ? 16 : 64);
            }
        }
        *static_cast<std::uint32_t*>(arg2) = g_state.listedCount;
        return kOk;
    }
#endif
    if (flags != kListNumberOnly || !arg1) return kInvalidParameter;
    *static_cast<std::uint32_t*>(arg1) = g_state.deviceCount;
    return kOk;
}

QRT_EXPORT Status FT_OpenEx(void* arg, std::uint32_t flags, void** handle) {
    ++g_state.openCalls;
    g_state.openFlags = flags;
    std::strncpy(g_state.openDescription, static_cast<const char*>(arg),
                 sizeof g_state.openDescription - 1);
    // Like the vendor's library, any chip opens by its serial number.
    const bool bySerial = flags == kOpenBySerialNumber &&
                          (std::strcmp(static_cast<const char*>(arg), "AB12") == 0 ||
                           std::string(static_cast<const char*>(arg)) == std::string(16, 'S'));
    if (!bySerial && (flags != kOpenByDescription ||
                      std::strcmp(static_cast<const char*>(arg), "QRT USB Interface") != 0)) {
        return kDeviceNotFound;
    }
    g_state.handle = &g_device;
    *handle = &g_device;
    return kOk;
}

QRT_EXPORT Status FT_SetTimeouts(void* handle, std::uint32_t readMs, std::uint32_t writeMs) {
    if (!Ours(handle)) return kInvalidHandle;
    g_state.readTimeout = readMs;
    g_state.writeTimeout = writeMs;
    return kOk;
}

#if !defined(QRT_FIXTURE_WITHOUT_RESET)
QRT_EXPORT Status FT_ResetDevice(void* handle) {
    if (!Ours(handle)) return kInvalidHandle;
    ++g_state.resets;
    return kOk;
}
#endif

#if defined(QRT_FIXTURE_WITH_LISTING)
QRT_EXPORT Status FT_CreateDeviceInfoList(std::uint32_t* count) {
    ++g_state.fullListings;
    *count = g_state.listedCount;
    return kOk;
}

// Row 0: "AB12", the device's description, location 0x21, closed. Row 1: a serial number and a
// description that fill their documented buffers (16 and 64 bytes) without a NUL, open.
QRT_EXPORT Status FT_GetDeviceInfoDetail(std::uint32_t index, std::uint32_t* flags,
                                         std::uint32_t* type, std::uint32_t* id,
                                         std::uint32_t* location, void* serial, void* description,
                                         void** handle) {
    if (index > 1) return kDeviceNotFound;
    *type = 5;
    *id = 0x04036001u;
    *handle = nullptr;
    if (index == 0) {
        *flags = 0;
        *location = 0x21;
        std::strcpy(static_cast<char*>(serial), "AB12");
        std::strcpy(static_cast<char*>(description), "QRT USB Interface");
    } else {
        *flags = 1;
        *location = 0x22;
        std::memset(serial, 'S', 16);
        std::memset(description, 'D', 64);
    }
    return kOk;
}
#endif

#if defined(QRT_FIXTURE_WITH_LISTING)
// The open device: "AB12" is the QRT USB Interface, the other serial number another chip.
QRT_EXPORT Status FT_GetDeviceInfo(void* handle, std::uint32_t* type, std::uint32_t* id,
                                   void* serial, void* description, void* reserved) {
    (void)reserved;
    if (!Ours(handle)) return kInvalidHandle;
    *type = 5;
    *id = 0x04036001u;
    const bool ours = std::strcmp(g_state.openDescription, "AB12") == 0;
    std::strcpy(static_cast<char*>(serial), ours ? "AB12" : "SSSS");
    if (ours) {
        std::strcpy(static_cast<char*>(description), "QRT USB Interface");
    } else {
        std::memset(description, 'D', 64);
    }
    return kOk;
}
#endif

#if !defined(QRT_FIXTURE_WITHOUT_LATENCY)
QRT_EXPORT Status FT_SetLatencyTimer(void* handle, unsigned char ms) {
    if (!Ours(handle)) return kInvalidHandle;
    if (g_state.latencyCalls++ == 0) g_state.callsBeforeLatency = g_state.handleCalls - 1;
    g_state.latency = ms;
    return kOk;
}
#endif

QRT_EXPORT Status FT_GetQueueStatus(void* handle, std::uint32_t* rxBytes) {
    ++g_state.queueCalls;
    if (!Ours(handle)) return kInvalidHandle;
    *rxBytes = g_state.rxLength - g_state.rxPos;
    return kOk;
}

QRT_EXPORT Status FT_Read(void* handle, void* buffer, std::uint32_t toRead,
                          std::uint32_t* returned) {
    ++g_state.readCalls;
    g_state.readSizes |= toRead;
    if (!Ours(handle)) return kInvalidHandle;
    std::uint32_t n = 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (n < toRead && g_state.rxPos < g_state.rxLength) out[n++] = g_state.rx[g_state.rxPos++];
    *returned = n;
    return kOk;
}

QRT_EXPORT Status FT_Write(void* handle, void* buffer, std::uint32_t toWrite,
                           std::uint32_t* written) {
    if (!Ours(handle)) return kInvalidHandle;
    const std::uint32_t room = sizeof g_state.written - g_state.writtenLength;
    const std::uint32_t n = toWrite < room ? toWrite : room;
    std::memcpy(g_state.written + g_state.writtenLength, buffer, n);
    g_state.writtenLength += n;
    *written = toWrite;
    return kOk;
}

QRT_EXPORT Status FT_Close(void* handle) {
    if (!Ours(handle)) return kInvalidHandle;
    ++g_state.closes;
    g_state.handle = nullptr;
    return kOk;
}
