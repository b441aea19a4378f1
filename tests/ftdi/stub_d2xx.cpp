// A stand-in for the vendor's D2XX library with the eight calls the link makes: it reports
// seven devices and opens none, so a test can tell that calls reached it.
#include <cstdint>

namespace {
constexpr std::uint32_t kListNumberOnly = 0x80000000u;
constexpr std::uint32_t kInvalidHandle = 1;
constexpr std::uint32_t kDeviceNotFound = 2;
}  // namespace

extern "C" {

std::uint32_t FT_ListDevices(void* count, void*, std::uint32_t flags) {
    if (flags != kListNumberOnly || !count) return kDeviceNotFound;
    *static_cast<std::uint32_t*>(count) = 7;
    return 0;
}
std::uint32_t FT_OpenEx(void*, std::uint32_t, void**) { return kDeviceNotFound; }
std::uint32_t FT_SetTimeouts(void*, std::uint32_t, std::uint32_t) { return kInvalidHandle; }
std::uint32_t FT_ResetDevice(void*) { return kInvalidHandle; }
std::uint32_t FT_GetQueueStatus(void*, std::uint32_t*) { return kInvalidHandle; }
std::uint32_t FT_Read(void*, void*, std::uint32_t, std::uint32_t*) { return kInvalidHandle; }
std::uint32_t FT_Write(void*, void*, std::uint32_t, std::uint32_t*) { return kInvalidHandle; }
std::uint32_t FT_Close(void*) { return kInvalidHandle; }

}  // extern "C"
