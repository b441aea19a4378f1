// The vendor's D2XX driver library, loaded at run time by its plain file name through the
// system's ordinary library search (on Windows the safe one: the program's folder and the
// system's, never the current folder), with all eight calls the link needs resolved once, and
// the latency timer's and the listing's calls when the library has them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/text.h"
#include "link/ft_driver.h"

namespace qrt {

// The translation context of the library's own sentences.
inline constexpr const char* kD2xxTextContext = "qrt::D2xxLibrary";

class D2xxLibrary final : public FtDriver {
public:
    // FTD2XX.DLL on Windows, libftd2xx.so on Linux, libftd2xx.dylib on macOS.
    static const char* DefaultLibraryName();

    // `report` receives one sentence when loading fails; by default it goes to standard error.
    explicit D2xxLibrary(std::string libraryName = DefaultLibraryName(),
                         std::function<void(const std::string&)> report = {});
    ~D2xxLibrary() override;
    D2xxLibrary(const D2xxLibrary&) = delete;
    D2xxLibrary& operator=(const D2xxLibrary&) = delete;

    // Loads the library and resolves the eight calls. Only the first call tries; a failure is
    // reported once, and from then on every call fails, which the link reads as "no device".
    // FT_SetLatencyTimer is looked up too; without it the library loads all the same, silently,
    // and SetLatencyTimer answers kFtNotSupported.
    bool Load();
    bool Loaded() const { return m_module != nullptr; }
    const std::string& LibraryName() const { return m_libraryName; }
    // Why loading failed (empty while loaded or not yet tried).
    const std::string& LoadError() const { return m_loadError; }
    // The same sentence as a template and its values, for a face to show it translated.
    const Text& LoadProblem() const { return m_loadProblem; }

    // The library has the two listing calls (FT_CreateDeviceInfoList, FT_GetDeviceInfoDetail).
    bool CanList() const;

    FtStatus ListDevices(std::uint32_t* count) override;
    FtStatus ListDeviceInfo(std::vector<FtDeviceInfo>* devices) override;
    // Through FT_ListDevices (serial numbers, descriptions, location IDs), which reads the
    // strings without opening a chip; where the library refuses that or the bus changed between
    // the calls, the full listing.
    FtStatus ListAttached(std::vector<FtDeviceInfo>* devices) override;
    // Only a device with the device's description stays open (FT_GetDeviceInfo, or the listing
    // where the library lacks that call); a library without either opens nothing by serial
    // number.
    FtStatus OpenBySerial(const char* serialNumber) override;
    FtStatus OpenEx(const char* description) override;
    FtStatus SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override;
    FtStatus ResetDevice() override;
    FtStatus SetLatencyTimer(std::uint8_t ms) override;
    FtStatus GetQueueStatus(std::uint32_t* rxBytes) override;
    FtStatus Read(std::uint8_t* buffer, std::uint32_t toRead, std::uint32_t* returned) override;
    FtStatus Write(const std::uint8_t* buffer, std::uint32_t toWrite,
                   std::uint32_t* written) override;
    FtStatus Close() override;

    struct Api;  // the resolved entry points

private:
    FtStatus ListDeviceInfoLocked(std::vector<FtDeviceInfo>* devices);
    FtStatus ListAttachedLocked(std::vector<FtDeviceInfo>* devices);
    // One FT_ListDevices(FT_LIST_ALL) of a string (kFtOpenBySerialNumber or
    // kFtOpenByDescription) for every attached device; false when the call fails.
    bool ListAllStrings(std::uint32_t which, std::vector<std::string>* strings);
    bool ListAllLocations(std::vector<std::uint32_t>* locations);

    std::string m_libraryName;
    std::function<void(const std::string&)> m_report;
    bool m_tried = false;
    std::string m_loadError;
    Text m_loadProblem;
    void* m_module = nullptr;
    Api* m_api = nullptr;
    void* m_handle = nullptr;  // the driver's device handle while a device is open
};

}  // namespace qrt
