// Which back-end of the driver seam reaches the device: the vendor's D2XX library when it
// loads, otherwise the open libftdi1 driver; or one of them by force. And what to tell a user
// whom the system does not let open the device.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "link/d2xx_library.h"
#include "link/ft_driver.h"

namespace qrt {

enum class DriverChoice { Auto, D2xx, Libftdi };

// "auto", "d2xx" or "libftdi" (ASCII case ignored); anything else is no choice.
std::optional<DriverChoice> ParseDriverChoice(std::string_view text);
// The word ParseDriverChoice reads back: "auto", "d2xx", "libftdi".
const char* DriverChoiceName(DriverChoice choice);

// Whether this build has the libftdi1 back-end (it is left out where libftdi1 was not found).
bool LibftdiBuiltIn();

// The back-end `choice` comes to, D2xx or Libftdi, without making it: Auto is the vendor library
// when it loads (it is loaded to see, and let go again), else libftdi1 when the build has it,
// else the vendor library all the same (it then reads as no device). For --help.
DriverChoice ProbeDriver(DriverChoice choice,
                         const std::string& d2xxLibraryName = D2xxLibrary::DefaultLibraryName());

struct MadeDriver {
    // Null only for Libftdi in a build without that back-end.
    std::unique_ptr<FtDriver> driver;
    DriverChoice backEnd = DriverChoice::D2xx;  // D2xx or Libftdi, as ProbeDriver decides
};

// Makes the driver for `choice`.
// - D2xx: the vendor library `d2xxLibraryName`, loaded now; a load failure goes to `report`
//   (standard error when empty) and the driver then reads as "no device".
// - Libftdi: the libftdi1 back-end.
// - Auto: as ProbeDriver says, with the vendor library loaded once. The failed load is expected
//   where the vendor library is not installed and is not reported.
MadeDriver MakeDeviceDriver(DriverChoice choice,
                            std::function<void(const std::string&)> report = {},
                            const std::string& d2xxLibraryName = D2xxLibrary::DefaultLibraryName());

// True when `driver` is the libftdi1 back-end and its last open found the device but was refused
// access; AccessFixText() then says what to do.
bool AccessDenied(const FtDriver& driver);

// The udev rule that gives the user at the seat and the group plugdev access to the device
// (res/linux), and where udev
// finds it: installed by the package, or copied there by hand.
inline constexpr const char* kUdevRuleFile = "70-qrt-usb-interface.rules";
inline constexpr const char* kPackagedUdevRuleDir = "/usr/lib/udev/rules.d";
inline constexpr const char* kLocalUdevRuleDir = "/etc/udev/rules.d";

// One line telling the user how to get access. With the rule already in one of `ruleDirs`
// (by default the two above) udev only has to read it again and the device be replugged;
// without it the rule has to be copied from the sources first. Either way it names the other
// grant of the rule, membership of the group plugdev, for users not at the seat.
Text AccessFixText();
Text AccessFixText(const std::vector<std::string>& ruleDirs);

}  // namespace qrt
