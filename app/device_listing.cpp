// The attached devices of a several-device run.
#include "app/device_listing.h"

#include <thread>

#include "app/driver_choice.h"

namespace qrt {

using Clock = std::chrono::steady_clock;

DeviceListing::DeviceListing(LinkOptions options, const Release& release)
    : m_options(std::move(options)), m_link(std::make_unique<DeviceLink>(m_options, release)) {}

std::unique_ptr<DeviceListing> DeviceListing::Open(const LinkOptions& given, const Release& release,
                                                   Problem* problem) {
    LinkOptions options = given;
    if (options.simulate && !options.simBus) {
        // A fault plan that does not parse is a usage error, as in a single device's run.
        options.simBus = MakeSimBus(options, release, &problem->usage);
        if (!options.simBus) {
            problem->code = ExitCode::Usage;
            return nullptr;
        }
    }
    std::unique_ptr<DeviceListing> listing(new DeviceListing(std::move(options), release));
    DeviceLink& link = *listing->m_link;
    if (link.Refused()) {
        RunFacts facts;
        facts.state = LoaderSession::State::DemoRefused;
        problem->code = ExitCode::DemoRefused;
        problem->sentence = Judge(facts).sentence;
        return nullptr;
    }
    if (!link.Open(&problem->usage)) {
        problem->code = ExitCode::Usage;
        return nullptr;
    }
    std::vector<FtDeviceInfo> devices;
    if (!link.List(&devices, ListingDetail::Names)) {
        if (link.DriverMissing()) {
            RunFacts facts;
            facts.state = LoaderSession::State::NoDevice;
            facts.driverLibraryMissing = true;
            facts.driverProblem = link.DriverProblem();
            problem->code = ExitCode::DriverMissing;
            problem->sentence = Judge(facts).sentence;
        } else {
            problem->code = ExitCode::CannotList;
            problem->sentence = CannotListSentence(link.DriverName());
        }
        return nullptr;
    }
    return listing;
}

std::vector<FtDeviceInfo> DeviceListing::List(ListingDetail detail) {
    std::vector<FtDeviceInfo> devices;
    m_link->List(&devices, detail);
    return devices;
}

AttachedQrt DeviceListing::AwaitQrtDevices(std::chrono::milliseconds wait,
                                           const std::atomic<bool>& stop) {
    AttachedQrt attached = SortAttached(List());
    const auto end = Clock::now() + wait;
    while (attached.flashable.empty() && Clock::now() < end &&
           !stop.load(std::memory_order_acquire)) {
        std::this_thread::sleep_for(kPoll);
        attached = SortAttached(List());
    }
    return attached;
}

RunFacts DeviceListing::NothingAttached(std::chrono::milliseconds wait, bool interrupted) {
    RunFacts facts;
    facts.state = LoaderSession::State::NoDevice;
    facts.wait = wait;
    for (const FtDeviceInfo& device : List()) {
        if (device.accessDenied) facts.accessProblem = AccessFixText();
    }
    facts.driverName = m_link->DriverName();
    facts.backEnd = m_link->BackEnd();
    facts.interrupted = interrupted;
    return facts;
}

}  // namespace qrt
