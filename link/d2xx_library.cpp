// Run-time loading of the D2XX library. The declarations below are this program's own, written
// from the calls' documented behaviour: every status and count is a 32-bit unsigned value, the
// latency timer one byte of milliseconds, and on 32-bit Windows the calls use the __stdcall
// convention.
#include "link/d2xx_library.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "base/dynamic_library.h"

#if defined(_WIN32)
#define QRT_FTAPI __stdcall
#else
#define QRT_FTAPI
#endif

namespace qrt {

namespace {
using FtHandle = void*;
using Dword = std::uint32_t;
}  // namespace

struct D2xxLibrary::Api {
    FtStatus(QRT_FTAPI* ListDevices)(void* arg1, void* arg2, Dword flags);
    FtStatus(QRT_FTAPI* OpenEx)(void* arg, Dword flags, FtHandle* handle);
    FtStatus(QRT_FTAPI* SetTimeouts)(FtHandle handle, Dword readMs, Dword writeMs);
    FtStatus(QRT_FTAPI* ResetDevice)(FtHandle handle);
    FtStatus(QRT_FTAPI* GetQueueStatus)(FtHandle handle, Dword* rxBytes);
    FtStatus(QRT_FTAPI* Read)(FtHandle handle, void* buffer, Dword toRead, Dword* returned);
    FtStatus(QRT_FTAPI* Write)(FtHandle handle, void* buffer, Dword toWrite, Dword* written);
    FtStatus(QRT_FTAPI* Close)(FtHandle handle);
    // Optional: null when the library does not export it.
    FtStatus(QRT_FTAPI* SetLatencyTimer)(FtHandle handle, unsigned char ms);
    // Optional, the listing: the first builds the driver's table of attached devices and
    // counts them; the second reads one row of it. The strings are written NUL-terminated into
    // buffers of 16 (serial number) and 64 (description) bytes.
    FtStatus(QRT_FTAPI* CreateDeviceInfoList)(Dword* count);
    // Optional: the open device's type, ID, serial number (16 bytes) and description (64 bytes).
    FtStatus(QRT_FTAPI* GetDeviceInfo)(FtHandle handle, Dword* type, Dword* id, void* serialNumber,
                                       void* description, void* reserved);
    FtStatus(QRT_FTAPI* GetDeviceInfoDetail)(Dword index, Dword* flags, Dword* type, Dword* id,
                                             Dword* locationId, void* serialNumber,
                                             void* description, FtHandle* handle);
};

namespace {

template <typename Fn>
bool Resolve(void* module, const char* name, Fn& fn, std::string& missing) {
    void* symbol = LibrarySymbol(module, name);
    if (!symbol) {
        if (!missing.empty()) missing += ", ";
        missing += name;
        return false;
    }
    fn = reinterpret_cast<Fn>(symbol);
    return true;
}

}  // namespace

const char* D2xxLibrary::DefaultLibraryName() {
#if defined(_WIN32)
    return "FTD2XX.DLL";
#elif defined(__APPLE__)
    return "libftd2xx.dylib";
#else
    return "libftd2xx.so";
#endif
}

D2xxLibrary::D2xxLibrary(std::string libraryName, std::function<void(const std::string&)> report)
    : m_libraryName(std::move(libraryName)), m_report(std::move(report)) {
    if (!m_report) {
        m_report = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
    }
}

D2xxLibrary::~D2xxLibrary() {
    if (m_module) CloseLibrary(m_module);
    delete m_api;
}

bool D2xxLibrary::Load() {
    if (m_tried) return Loaded();
    m_tried = true;
    std::string error;
    void* module = OpenLibrary(m_libraryName, &error);
    if (!module) {
        m_loadProblem =
            Text(kD2xxTextContext,
                 QT_TRANSLATE_NOOP("qrt::D2xxLibrary",
                                   "The FTDI D2XX driver library %1 could not be loaded "
                                   "(%2); no device can be opened."),
                 {Text::Value(m_libraryName), Text::Value(error)});
        m_loadError = m_loadProblem.Written();
        m_report(m_loadError);
        return false;
    }
    auto* api = new Api{};
    std::string missing;
    bool ok = true;
    ok &= Resolve(module, "FT_ListDevices", api->ListDevices, missing);
    ok &= Resolve(module, "FT_OpenEx", api->OpenEx, missing);
    ok &= Resolve(module, "FT_SetTimeouts", api->SetTimeouts, missing);
    ok &= Resolve(module, "FT_ResetDevice", api->ResetDevice, missing);
    ok &= Resolve(module, "FT_GetQueueStatus", api->GetQueueStatus, missing);
    ok &= Resolve(module, "FT_Read", api->Read, missing);
    ok &= Resolve(module, "FT_Write", api->Write, missing);
    ok &= Resolve(module, "FT_Close", api->Close, missing);
    // Every D2XX release has it, but the link needs it only for speed, so a library without it
    // still serves the device, at the chip's own latency timer.
    if (void* symbol = LibrarySymbol(module, "FT_SetLatencyTimer")) {
        api->SetLatencyTimer = reinterpret_cast<decltype(api->SetLatencyTimer)>(symbol);
    }
    // Only the programs' several-device commands list devices; without these two they say so,
    // and the single-device path is untouched.
    if (void* symbol = LibrarySymbol(module, "FT_CreateDeviceInfoList")) {
        api->CreateDeviceInfoList = reinterpret_cast<decltype(api->CreateDeviceInfoList)>(symbol);
    }
    if (void* symbol = LibrarySymbol(module, "FT_GetDeviceInfo")) {
        api->GetDeviceInfo = reinterpret_cast<decltype(api->GetDeviceInfo)>(symbol);
    }
    if (void* symbol = LibrarySymbol(module, "FT_GetDeviceInfoDetail")) {
        api->GetDeviceInfoDetail = reinterpret_cast<decltype(api->GetDeviceInfoDetail)>(symbol);
    }
    if (!ok) {
        delete api;
        CloseLibrary(module);
        m_loadProblem = Text(kD2xxTextContext,
                             QT_TRANSLATE_NOOP("qrt::D2xxLibrary",
                                               "The FTDI D2XX driver library %1 was found but "
                                               "lacks %2; no device can be opened."),
                             {Text::Value(m_libraryName), Text::Value(missing)});
        m_loadError = m_loadProblem.Written();
        m_report(m_loadError);
        return false;
    }
    m_module = module;
    m_api = api;
    return true;
}

// While the library is not loaded every call fails as with no device; a handle call with no
// device open fails as with an invalid handle.
namespace {
// The vendor's library keeps one table of the attached devices for the whole process, rebuilt by
// the listing and by every open and close: the links of several devices, each with its own
// handle, take turns at those calls, while the calls on an open handle run side by side.
std::mutex& BusCalls() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}
}  // namespace

FtStatus D2xxLibrary::ListDevices(std::uint32_t* count) {
    if (!m_api) return kFtDeviceNotFound;
    std::lock_guard lock(BusCalls());
    return m_api->ListDevices(count, nullptr, kFtListNumberOnly);
}

FtStatus D2xxLibrary::OpenEx(const char* description) {
    if (!m_api) return kFtDeviceNotFound;
    std::lock_guard lock(BusCalls());
    FtHandle handle = nullptr;
    // The driver takes the description through an untyped argument and only reads it.
    const FtStatus status =
        m_api->OpenEx(const_cast<char*>(description), kFtOpenByDescription, &handle);
    if (status == kFtOk) m_handle = handle;
    return status;
}

bool D2xxLibrary::CanList() const {
    return m_api && m_api->CreateDeviceInfoList && m_api->GetDeviceInfoDetail;
}

FtStatus D2xxLibrary::ListDeviceInfo(std::vector<FtDeviceInfo>* devices) {
    if (!devices) return kFtInvalidParameter;
    std::lock_guard lock(BusCalls());
    return ListDeviceInfoLocked(devices);
}

namespace {
// The driver's table holds the attached devices; a count beyond any real bus is taken as a
// broken answer.
constexpr std::size_t kMaxDevices = 128;
// Each string's buffer: larger than the documented 16 (serial number) and 64 (description)
// bytes and cut at the last byte, so a driver that writes a full buffer without its NUL cannot
// take a read past the end.
constexpr std::size_t kStringRoom = 256;

std::string Terminated(char* buffer, std::size_t size) {
    buffer[size - 1] = '\0';
    return buffer;
}

// A location ID as the listings show it: "0x1234".
std::string LocationText(Dword location) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(location));
    return text;
}
}  // namespace

FtStatus D2xxLibrary::ListAttached(std::vector<FtDeviceInfo>* devices) {
    if (!devices) return kFtInvalidParameter;
    std::lock_guard lock(BusCalls());
    return ListAttachedLocked(devices);
}

bool D2xxLibrary::ListAllStrings(std::uint32_t which, std::vector<std::string>* strings) {
    std::vector<char> room(kMaxDevices * kStringRoom, '\0');
    // One buffer for each device a bus can hold, and the null pointer that ends the array.
    std::vector<char*> buffers(kMaxDevices + 1, nullptr);
    for (std::size_t i = 0; i < kMaxDevices; ++i) buffers[i] = room.data() + i * kStringRoom;
    Dword count = 0;
    if (m_api->ListDevices(buffers.data(), &count, kFtListAll | which) != kFtOk) return false;
    if (count > kMaxDevices) return false;
    strings->clear();
    for (Dword i = 0; i < count; ++i) strings->push_back(Terminated(buffers[i], kStringRoom));
    return true;
}

bool D2xxLibrary::ListAllLocations(std::vector<std::uint32_t>* locations) {
    // Room for twice the values, so a library that wrote 64-bit ones could not run past it.
    std::vector<Dword> values(2 * (kMaxDevices + 1), 0);
    Dword count = 0;
    if (m_api->ListDevices(values.data(), &count, kFtListAll | kFtOpenByLocation) != kFtOk) {
        return false;
    }
    if (count > kMaxDevices) return false;
    locations->assign(values.begin(), values.begin() + count);
    return true;
}

FtStatus D2xxLibrary::ListAttachedLocked(std::vector<FtDeviceInfo>* devices) {
    devices->clear();
    if (!m_api) return kFtDeviceNotFound;
    if (!CanList()) return kFtNotSupported;
    // Each call reads the bus anew: the serial numbers read again after the descriptions and
    // locations, and found the same, show that the rows of the three answers are the same
    // devices. A bus that keeps changing, or a library that refuses these calls, gets the full
    // listing instead. The location IDs come as an array with no end marker, so the count is
    // asked first and a bus beyond the array's room is not listed this way.
    Dword counted = 0;
    if (m_api->ListDevices(&counted, nullptr, kFtListNumberOnly) != kFtOk ||
        counted > kMaxDevices) {
        return ListDeviceInfoLocked(devices);
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::vector<std::string> serials, descriptions, again;
        std::vector<std::uint32_t> locations;
        if (!ListAllStrings(kFtOpenBySerialNumber, &serials) ||
            !ListAllStrings(kFtOpenByDescription, &descriptions) || !ListAllLocations(&locations) ||
            !ListAllStrings(kFtOpenBySerialNumber, &again)) {
            break;
        }
        if (again != serials || descriptions.size() != serials.size() ||
            locations.size() != serials.size()) {
            continue;
        }
        for (std::size_t i = 0; i < serials.size(); ++i) {
            FtDeviceInfo info;
            info.serialNumber = std::move(serials[i]);
            info.description = std::move(descriptions[i]);
            info.location = LocationText(locations[i]);
            devices->push_back(std::move(info));
        }
        return kFtOk;
    }
    return ListDeviceInfoLocked(devices);
}

FtStatus D2xxLibrary::ListDeviceInfoLocked(std::vector<FtDeviceInfo>* devices) {
    devices->clear();
    if (!m_api) return kFtDeviceNotFound;
    if (!CanList()) return kFtNotSupported;
    Dword count = 0;
    const FtStatus status = m_api->CreateDeviceInfoList(&count);
    if (status != kFtOk) return status;
    if (count > kMaxDevices) return kFtIoError;
    // Bit 0 of a row's flags: the device is open (by this program or another).
    constexpr Dword kFlagOpened = 1;
    for (Dword i = 0; i < count; ++i) {
        Dword flags = 0, type = 0, id = 0, location = 0;
        char serial[kStringRoom] = {};
        char description[kStringRoom] = {};
        FtHandle handle = nullptr;
        if (m_api->GetDeviceInfoDetail(i, &flags, &type, &id, &location, serial, description,
                                       &handle) != kFtOk) {
            continue;
        }
        FtDeviceInfo info;
        info.serialNumber = Terminated(serial, sizeof serial);
        info.description = Terminated(description, sizeof description);
        info.location = LocationText(location);
        // The open one may be this program's own; for anyone else it is taken.
        info.mayOpen = (flags & kFlagOpened) == 0;
        devices->push_back(std::move(info));
    }
    return kFtOk;
}

FtStatus D2xxLibrary::OpenBySerial(const char* serialNumber) {
    if (!serialNumber) return kFtInvalidParameter;
    if (!m_api) return kFtDeviceNotFound;
    // The vendor's open by serial number opens any chip of the family with it; only one with the
    // device's description is kept open, so no other chip is ever sent a request. The open
    // device tells its description (FT_GetDeviceInfo); a library without that call is asked
    // for its listing first, which is slower.
    std::lock_guard lock(BusCalls());
    if (!m_api->GetDeviceInfo) {
        std::vector<FtDeviceInfo> devices;
        if (ListAttachedLocked(&devices) != kFtOk) return kFtDeviceNotFound;
        const bool ours = std::any_of(devices.begin(), devices.end(), [&](const FtDeviceInfo& d) {
            return d.serialNumber == serialNumber && d.description == kDeviceDescription;
        });
        if (!ours) return kFtDeviceNotFound;
    }
    FtHandle handle = nullptr;
    const FtStatus status =
        m_api->OpenEx(const_cast<char*>(serialNumber), kFtOpenBySerialNumber, &handle);
    if (status != kFtOk) return status;
    if (m_api->GetDeviceInfo) {
        Dword type = 0, id = 0;
        char serial[kStringRoom] = {};
        char description[kStringRoom] = {};
        const FtStatus info =
            m_api->GetDeviceInfo(handle, &type, &id, serial, description, nullptr);
        if (info != kFtOk || Terminated(description, sizeof description) != kDeviceDescription) {
            m_api->Close(handle);
            return kFtDeviceNotFound;
        }
    }
    m_handle = handle;
    return kFtOk;
}

FtStatus D2xxLibrary::SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) {
    if (!m_api || !m_handle) return kFtInvalidHandle;
    return m_api->SetTimeouts(m_handle, readMs, writeMs);
}

FtStatus D2xxLibrary::ResetDevice() {
    if (!m_api || !m_handle) return kFtInvalidHandle;
    return m_api->ResetDevice(m_handle);
}

FtStatus D2xxLibrary::SetLatencyTimer(std::uint8_t ms) {
    if (!m_api || !m_handle) return kFtInvalidHandle;
    if (!m_api->SetLatencyTimer) return kFtNotSupported;
    return m_api->SetLatencyTimer(m_handle, ms);
}

FtStatus D2xxLibrary::GetQueueStatus(std::uint32_t* rxBytes) {
    if (!m_api || !m_handle) return kFtInvalidHandle;
    return m_api->GetQueueStatus(m_handle, rxBytes);
}

FtStatus D2xxLibrary::Read(std::uint8_t* buffer, std::uint32_t toRead, std::uint32_t* returned) {
    if (!m_api || !m_handle) return kFtInvalidHandle;
    return m_api->Read(m_handle, buffer, toRead, returned);
}

FtStatus D2xxLibrary::Write(const std::uint8_t* buffer, std::uint32_t toWrite,
                            std::uint32_t* written) {
    if (!m_api || !m_handle) return kFtInvalidHandle;
    // The driver's buffer argument is untyped; it only reads it.
    return m_api->Write(m_handle, const_cast<std::uint8_t*>(buffer), toWrite, written);
}

FtStatus D2xxLibrary::Close() {
    if (!m_api || !m_handle) return kFtInvalidHandle;
    // Not one of the calls that take turns: the vendor's close can take half a second (an
    // internal thread's timed wait), which the other links must not wait out one by one.
    const FtStatus status = m_api->Close(m_handle);
    m_handle = nullptr;
    return status;
}

}  // namespace qrt
