// The back-end choice and the access query for the programs.
#include "link/ftdi/driver_choice.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "link/ftdi/libftdi_driver.h"

namespace qrt {

namespace {

bool SameWord(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (std::tolower(c) != static_cast<unsigned char>(word[i])) return false;
    }
    return true;
}

}  // namespace

std::optional<DriverChoice> ParseDriverChoice(std::string_view text) {
    for (const DriverChoice choice :
         {DriverChoice::Auto, DriverChoice::D2xx, DriverChoice::Libftdi}) {
        if (SameWord(text, DriverChoiceName(choice))) return choice;
    }
    return std::nullopt;
}

const char* DriverChoiceName(DriverChoice choice) {
    switch (choice) {
        case DriverChoice::Auto:
            return "auto";
        case DriverChoice::D2xx:
            return "d2xx";
        case DriverChoice::Libftdi:
            return "libftdi";
    }
    return "auto";
}

std::unique_ptr<FtDriver> MakeDeviceDriver(DriverChoice choice, std::string* nameInUse,
                                           std::function<void(const std::string&)> report,
                                           const std::string& d2xxLibraryName) {
    auto use = [nameInUse](DriverChoice made) {
        if (nameInUse) *nameInUse = DriverChoiceName(made);
    };
    if (choice == DriverChoice::D2xx) {
        auto d2xx = std::make_unique<D2xxLibrary>(d2xxLibraryName, std::move(report));
        d2xx->Load();
        use(DriverChoice::D2xx);
        return d2xx;
    }
    if (choice == DriverChoice::Auto) {
        // Most Linux systems have no vendor library: its absence is the normal case here.
        auto d2xx = std::make_unique<D2xxLibrary>(d2xxLibraryName, [](const std::string&) {});
        if (d2xx->Load()) {
            use(DriverChoice::D2xx);
            return d2xx;
        }
    }
    use(DriverChoice::Libftdi);
    return std::make_unique<LibftdiDriver>();
}

bool AccessDenied(const FtDriver& driver) {
    const auto* libftdi = dynamic_cast<const LibftdiDriver*>(&driver);
    return libftdi && libftdi->AccessDenied();
}

std::string AccessFixText() { return AccessFixText({kPackagedUdevRuleDir, kLocalUdevRuleDir}); }

std::string AccessFixText(const std::vector<std::string>& ruleDirs) {
    const std::string head = "The QRT USB Interface is attached but this user may not open it: ";
    for (const std::string& dir : ruleDirs) {
        const std::string rule = dir + "/" + kUdevRuleFile;
        std::error_code error;
        if (std::filesystem::is_regular_file(rule, error)) {
            // The rule is there but the device is not open to this user: udev has not applied
            // it yet (it was installed while the device was plugged in), or this user is not
            // the one at the seat.
            return head + "the udev rule " + rule +
                   " is installed; run \"sudo udevadm control --reload-rules && sudo udevadm "
                   "trigger\", then unplug and replug the device (the rule opens it to the user "
                   "logged in at the seat).";
        }
    }
    return head + "copy " + kUdevRuleFile + " to " + kLocalUdevRuleDir +
           ", run \"sudo udevadm control --reload-rules\", then unplug and replug the device.";
}

}  // namespace qrt
