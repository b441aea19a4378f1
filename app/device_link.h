// The device a program talks to: the simulated device or a real one through a driver back-end,
// and the link thread over it. Shared by the window and the command line.
#pragma once

#include <QtGlobal>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/driver_choice.h"
#include "app/link_source.h"
#include "link/ft_driver.h"
#include "link/usb_thread.h"
#include "loader/release.h"
#include "sim/sim_bus.h"

namespace qrt {

namespace sim {
class SimDevice;
}
class TraceWriter;

// How a link that has no serial number to open picks its device.
enum class DevicePick {
    // The first with the device's description, as the driver's open by description takes it;
    // nothing is listed (the window).
    First,
    // The same, with the attached devices listed so that the log lines name the one the open
    // takes: the first free QRT USB Interface listed before the open when the driver counts two
    // or more devices, the one listed once it is open when it counts one (the window with -v).
    FirstNamed,
    // Only the one QRT USB Interface attached: with several attached, or with two or more
    // devices the driver counts but cannot list, none is opened (the command line's info and
    // upload, which must not write to a unit nobody chose). The devices are listed before the
    // open only when the driver counts two or more; with one, the open goes as with First and
    // the device is named by a listing once it is open.
    Only,
};

// What a listing reads of each attached device.
enum class ListingDetail {
    // Its strings and where it is plugged in, without opening it: for choosing what to flash,
    // where a device that will not open shows when it is opened (upload --all, the station).
    Names,
    // Also whether it may be opened, which FTDI's library reads by opening each chip that is not
    // open, one after another (the list command, which shows it).
    WithOpenState,
};

// What the listing around an open decided (DevicePick other than First).
struct PickVerdict {
    bool open = true;
    // The device the open takes, as the listing shows it; none when the listing failed or
    // showed no QRT USB Interface.
    std::optional<FtDeviceInfo> device;
    // DevicePick::Only, not opened: the QRT USB Interfaces listed (two or more), in the
    // listing's order; or, when the driver could not list them, the devices it counted.
    std::vector<FtDeviceInfo> several;
    std::uint32_t unlisted = 0;
};

// The verdict for a link that picks its device as `pick` says, when discovery has counted
// `count` devices and the driver's listing answered `listed` with `devices` (before the open,
// or once it is open). A driver that cannot list decides nothing while it counts one device
// (that one is what the open takes).
PickVerdict PickDevice(DevicePick pick, std::uint32_t count, FtStatus listed,
                       const std::vector<FtDeviceInfo>& devices);

struct LinkOptions {
    bool simulate = false;  // the in-process simulated device instead of a real one
    std::string simPlan;    // its fault plan, e.g. "noreply-block:100"
    std::string traceFile;  // every frame written and received, one line each; empty: none
    // Which back-end reaches a real device: the vendor library when it loads, else libftdi1.
    DriverChoice driver = DriverChoice::Auto;
    // The chip's latency timer, set after each open; 0 leaves the chip's own value.
    std::chrono::milliseconds latencyTimer = USBThread::kDefaultLatencyTimer;
    // The one device to open, by its serial number; empty: the first with the description.
    std::string serialNumber{};
    // Several simulated devices instead of one (with `simulate`): each its serial number and
    // plan, a device without a plan of its own taking `simPlan`. The links of one run share one
    // bus of them, made by the first link that opens and handed on through `simBus`.
    std::vector<sim::BusDevice> simDevices{};
    std::shared_ptr<sim::SimBus> simBus{};
    // Without a serial number: how the link picks the device it opens.
    DevicePick pick = DevicePick::First;
};

// The serial numbers of the QRT USB Interfaces among `devices`, in their order.
std::vector<std::string> QrtSerialNumbers(const std::vector<FtDeviceInfo>& devices);

// The bus of simulated devices `options` asks for (a device without a plan of its own takes
// `options.simPlan`), each told the release's loader bytes; without simDevices one device with
// the default serial number. Null, with one sentence for people in `error`, when `simPlan` does
// not parse (a usage error).
std::shared_ptr<sim::SimBus> MakeSimBus(const LinkOptions& options, const Release& release,
                                        std::string* error = nullptr);

// What ending a device's link leaves to say (DeviceLink::Finish).
struct LinkFinish {
    // The link thread left its service within the bound (and is closing the device, or has).
    bool stopped = true;
    // The trace, when one was asked for, was written in full; otherwise its file and why not.
    bool traceComplete = true;
    std::string tracePath;
    std::string traceProblem;
    // What a face says of it, in order: a link thread that did not end, a trace that is not
    // complete ("The trace file ... could not be written in full: ...").
    std::vector<Text> warnings;
    // An incomplete trace as the clause of a run's outcome ("the trace file ... could not be
    // written in full (...)"); empty otherwise.
    Text outputProblem;
};

class DeviceLink final : public LinkSource {
public:
    // How long the end of a run gives the link thread to stop: a body that has not ended by then
    // is stuck in a driver call, and the program ends without it.
    static constexpr std::chrono::milliseconds kStopBound{2000};

    // Why a demonstration build leaves a device alone: said once, by the window in a box and by
    // the command line as its failure.
    static constexpr const char* kDemoRefusal = QT_TRANSLATE_NOOP(
        "qrt::LoaderSession",
        "This build carries a demonstration image, not the device's firmware, and works only "
        "with the simulated device (--simulate): nothing was sent to the device.");

    // `release` is what the program carries (it must outlive the link): the simulated device is
    // told its greeting and marker, and a demonstration release reaches no other device.
    DeviceLink(LinkOptions options, const Release& release);
    // Over a driver the caller made (a test double, another back-end), as a link to a real
    // device: `options.simulate` and `options.driver` are not looked at.
    DeviceLink(LinkOptions options, const Release& release, std::unique_ptr<FtDriver> driver);
    ~DeviceLink() override;
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // A demonstration release with options that would reach a device through a driver (the
    // vendor library, libftdi1, or a drop-in standing in for the vendor library): the program
    // must not write a frame, and is best off not starting its link at all. Decided from the
    // release and the options alone, before anything is loaded or opened.
    bool Refused() const override;

    // Makes the driver, and the trace writer when a trace file is asked for. False with one
    // sentence in `error` when that is impossible (a fault plan that does not parse, a trace
    // file that cannot be written) or refused (Refused(): then no driver is made).
    bool Open(std::string* error);

    // The link thread over the driver, not yet started, with the trace attached. It frees
    // itself once stopped (Stop() waits for that). Null when Open() made no driver.
    USBThread* CreateThread() override;
    // With --simulate: the in-process simulated device, never a real one.
    bool Simulated() const override { return m_options.simulate; }
    // Asks the link thread to stop and waits up to `bound` for its body to end, so nothing it
    // uses goes away under it, then writes out and closes the trace. True when it ended (or
    // never started). Once a stop has run out of time, later ones do not wait again: they only
    // say whether the body has ended since.
    bool Stop(std::chrono::milliseconds bound);
    // The end of a run: the link thread asked to stop and given up to `bound` to leave its service
    // (it then closes the device on its own, which the link's destruction waits for), the trace
    // written out and closed, and what that leaves to say. Called once the flows are done with
    // the link. A run's end is known before the device's close has returned: that close can take
    // FTDI's library half a second, which no face and no other device should wait out.
    LinkFinish Finish(std::chrono::milliseconds bound = kStopBound);
    // The options the link was made with (a bus of simulated devices made by Open() among them).
    const LinkOptions& Options() const { return m_options; }
    // The trace writer, while one is open (null without --trace).
    TraceWriter* Trace() const { return m_trace.get(); }

    FtDriver* Driver() const { return m_driver; }
    sim::SimDevice* Sim() const { return m_sim.get(); }
    // The bus of several simulated devices, or null.
    const std::shared_ptr<sim::SimBus>& Bus() const { return m_options.simBus; }
    // Every attached device, through this link's driver: for a link whose thread has not been
    // made (a program's listing). False when the back-end cannot list devices.
    bool List(std::vector<FtDeviceInfo>* devices, ListingDetail detail);
    // What the device is reached through, to be read after "the": "simulated device",
    // "D2XX library libftd2xx.so", "libftdi1 driver"; a text, so a face shows it in its language.
    const Text& DriverName() const { return m_driverName; }
    // The back-end Open() made (D2xx or Libftdi); none for the simulated device or a driver the
    // caller made.
    std::optional<DriverChoice> BackEnd() const { return m_backEnd; }
    // The vendor library was asked for and could not be loaded.
    bool DriverMissing() const { return m_driverMissing; }
    const Text& DriverProblem() const { return m_driverProblem; }
    // A matching device is attached but this user may not open it; empty otherwise. Safe to
    // ask from any thread while the link runs.
    Text AccessProblem() const;
    // The last verdict of the listing around an open (DevicePick other than First, no serial
    // number); the default verdict while none was made. Safe from any thread.
    PickVerdict LastPick() const;

private:
    bool OpenTrace(std::string* error);
    // Stop(), waiting only until the body has left its service for good (`closed` false) or until
    // it has ended, the device closed (`closed` true).
    bool StopUntil(std::chrono::milliseconds bound, bool closed);

    LinkOptions m_options;
    const Release& m_release;
    std::unique_ptr<sim::SimDevice> m_sim;
    std::unique_ptr<FtDriver> m_real;
    FtDriver* m_driver = nullptr;
    Text m_driverName;
    std::optional<DriverChoice> m_backEnd;
    bool m_driverMissing = false;
    Text m_driverProblem;
    std::unique_ptr<TraceWriter> m_trace;

    // Called on the link thread around each open by description (the link's open hooks): with
    // two or more devices counted, lists them and decides before the open; with one, names the
    // device once it is open, the calls up to there being those of a link that asks nothing.
    bool BeforeOpen(std::uint32_t count);
    std::string Opened(std::uint32_t count);
    // The listing an open hook chooses from: with the open state only for FirstNamed.
    FtStatus ListForPick(std::vector<FtDeviceInfo>* devices);

    USBThread* m_thread = nullptr;  // frees itself; valid until it has finished
    mutable std::mutex m_mutex;
    PickVerdict m_lastPick;  // written by the link thread, read by the owner; under m_mutex
    std::condition_variable m_finishedCv;
    bool m_started = false;
    bool m_finished = false;
    bool m_released = false;  // the body left its service for good and is closing the device
    bool m_stopTimedOut = false;
};

}  // namespace qrt
