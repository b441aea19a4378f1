// Which attached devices a production line flashes, which it leaves alone and why, and when a
// station flashes a unit: pure rules over device listings and the ends of uploads, for the
// several-device commands and the station window alike.
#pragma once

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "base/text.h"
#include "link/ft_driver.h"

namespace qrt {

// The QRT USB Interfaces of a listing. Each device of several is opened by its serial number, so
// one whose serial number cannot be read (this user may not open it), holds a NUL byte (the
// drivers open by a serial number up to its first NUL) or is shared with another attached
// device is left alone, with one sentence for each. Other kinds of device are not mentioned.
struct AttachedQrt {
    std::vector<FtDeviceInfo> flashable;  // in the listing's order
    std::vector<Text> leftAlone;
};
AttachedQrt SortAttached(const std::vector<FtDeviceInfo>& listing);

// The station's rule: a unit is flashed as soon as it appears, once; then left alone until it
// has left the bus, so the next plug-in of that serial number is a new unit. A unit unplugged
// during its upload is free again as soon as that upload ends. A device left alone is said once
// while it stays. What it holds is bounded by the units attached or running, however long the
// station runs.
class StationPolicy {
public:
    // How often a station looks at the bus for devices that came or went.
    static constexpr std::chrono::milliseconds kPoll{100};

    struct Look {
        std::vector<FtDeviceInfo> flash;  // to start now, in the listing's order
        std::vector<Text> warnings;       // devices left alone not said before
    };

    // A look at the bus: the devices attached now.
    Look Attached(const std::vector<FtDeviceInfo>& listing);
    // The upload started for `serial` has ended.
    void Ended(const std::string& serial);
    // The upload the last look gave for `serial` was not started (the station could not keep
    // its result): the unit is given again at the next look that finds it attached.
    void NotStarted(const std::string& serial);

    // How many serial numbers and warnings it holds (attached or running ones only).
    std::size_t Held() const;

private:
    // Serial numbers flashed (or being flashed), to be left alone until they leave the bus;
    // those being flashed; and those that left the bus while their upload ran.
    std::set<std::string> m_served;
    std::set<std::string> m_running;
    std::set<std::string> m_leftDuringUpload;
    // The warnings of the last look, as written: each is said once, while its device stays.
    std::set<std::string> m_warned;
};

}  // namespace qrt
