// The attached devices as the several-device commands (list, upload --all, the station) and the
// station window see them: a link of its own that only lists, made from the run's options, with
// the bus of simulated devices made once here and shared by every device's link of the run.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/device_link.h"
#include "app/outcome.h"
#include "app/station_policy.h"
#include "loader/release.h"

namespace qrt {

class DeviceListing {
public:
    // Why there is no listing: a usage error (`usage`, one sentence for people: a fault plan that
    // does not parse), or the run's failure, with its exit code and sentence (a demonstration
    // build that would reach a driver, a vendor library that did not load, a back-end that
    // cannot list devices).
    struct Problem {
        ExitCode code = ExitCode::Success;
        Text sentence;
        std::string usage;
    };

    // How often a run that waits for its first devices looks at the bus.
    static constexpr std::chrono::milliseconds kPoll{100};

    // Nothing, with `problem` said, when the listing cannot be had.
    static std::unique_ptr<DeviceListing> Open(const LinkOptions& options, const Release& release,
                                               Problem* problem);

    // Every attached device (none when the back-end's listing fails), with its strings and
    // location; with ListingDetail::WithOpenState also whether it may be opened.
    std::vector<FtDeviceInfo> List(ListingDetail detail = ListingDetail::Names);
    // The QRT USB Interfaces attached now, and, while none is, every kPoll until `wait` has
    // passed or `stop` is raised.
    AttachedQrt AwaitQrtDevices(std::chrono::milliseconds wait, const std::atomic<bool>& stop);
    // The facts of a run that found no QRT USB Interface to flash within `wait`: no device, and
    // the access fix when an attached device may not be opened by this user.
    RunFacts NothingAttached(std::chrono::milliseconds wait, bool interrupted);

    // The options every device's link of the run is made from: the shared bus among them.
    const LinkOptions& Options() const { return m_options; }
    // What the devices are reached through, read after "the".
    const Text& DriverName() const { return m_link->DriverName(); }

private:
    DeviceListing(LinkOptions options, const Release& release);

    LinkOptions m_options;
    std::unique_ptr<DeviceLink> m_link;
};

}  // namespace qrt
