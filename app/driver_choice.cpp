// The back-end choice and the access query for the programs.
#include "app/driver_choice.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#if defined(QRT_HAVE_LIBFTDI)
#include "link/libftdi/libftdi_driver.h"
#endif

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

bool LibftdiBuiltIn() {
#if defined(QRT_HAVE_LIBFTDI)
    return true;
#else
    return false;
#endif
}

namespace {

// Auto's rule, for the probe and the driver made alike.
DriverChoice AutoBackEnd(bool vendorLibraryLoads) {
    return vendorLibraryLoads || !LibftdiBuiltIn() ? DriverChoice::D2xx : DriverChoice::Libftdi;
}

// Most Linux systems have no vendor library: its absence is the normal case there.
void Quiet(const std::string&) {}

}  // namespace

DriverChoice ProbeDriver(DriverChoice choice, const std::string& d2xxLibraryName) {
    if (choice != DriverChoice::Auto) return choice;
    D2xxLibrary probe(d2xxLibraryName, Quiet);
    return AutoBackEnd(probe.Load());
}

MadeDriver MakeDeviceDriver(DriverChoice choice, std::function<void(const std::string&)> report,
                            const std::string& d2xxLibraryName) {
    MadeDriver made;
    if (choice != DriverChoice::Libftdi) {
        // The vendor library's failed load is worth a word when nothing else will be tried:
        // asked for by name, or the only back-end built in (Windows).
        const bool only = choice == DriverChoice::D2xx || !LibftdiBuiltIn();
        auto d2xx = std::make_unique<D2xxLibrary>(d2xxLibraryName,
                                                  only ? std::move(report) : std::function(Quiet));
        const bool loaded = d2xx->Load();
        if (choice == DriverChoice::D2xx || AutoBackEnd(loaded) == DriverChoice::D2xx) {
            made.driver = std::move(d2xx);
            made.backEnd = DriverChoice::D2xx;
            return made;
        }
    }
    made.backEnd = DriverChoice::Libftdi;
#if defined(QRT_HAVE_LIBFTDI)
    made.driver = std::make_unique<LibftdiDriver>();
#endif
    return made;
}

bool AccessDenied(const FtDriver& driver) {
#if defined(QRT_HAVE_LIBFTDI)
    const auto* libftdi = dynamic_cast<const LibftdiDriver*>(&driver);
    return libftdi && libftdi->AccessDenied();
#else
    (void)driver;
    return false;
#endif
}

namespace {

Text AccessText(const char* source, std::vector<Text> args) {
    return Text("qrt::AccessFix", source, std::move(args));
}

}  // namespace

Text AccessFixText() { return AccessFixText({kPackagedUdevRuleDir, kLocalUdevRuleDir}); }

Text AccessFixText(const std::vector<std::string>& ruleDirs) {
    // The rule opens the device two ways; the second is the one for SSH and seatless machines.
    const Text groupGrant = AccessText(
        QT_TRANSLATE_NOOP("qrt::AccessFix",
                          "The rule opens the device to the user logged in at the seat and to the "
                          "members of the group plugdev: over SSH or without a seat, add this "
                          "user to it (\"sudo usermod -aG plugdev $USER\", then log in again)."),
        {});
    for (const std::string& dir : ruleDirs) {
        const std::string rule = dir + "/" + kUdevRuleFile;
        std::error_code error;
        if (std::filesystem::is_regular_file(rule, error)) {
            // The rule is there but the device is not open to this user: udev has not applied
            // it yet (it was installed while the device was plugged in), or this user is neither
            // the one at the seat nor in the group.
            return AccessText(
                QT_TRANSLATE_NOOP("qrt::AccessFix",
                                  "The QRT USB Interface is attached but this user may not open "
                                  "it: the udev rule %1 is installed; run \"sudo udevadm control "
                                  "--reload-rules && sudo udevadm trigger\", then unplug and "
                                  "replug the device. %2"),
                {Text::Value(rule), groupGrant});
        }
    }
    return AccessText(
        QT_TRANSLATE_NOOP("qrt::AccessFix",
                          "The QRT USB Interface is attached but this user may not open it: copy "
                          "%1 to %2, run \"sudo udevadm control --reload-rules\", then unplug and "
                          "replug the device. %3"),
        {Text::Value(kUdevRuleFile), Text::Value(kLocalUdevRuleDir), groupGrant});
}

}  // namespace qrt
