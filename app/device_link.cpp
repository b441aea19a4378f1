// Driver choice and the link thread's life for the programs.
#include "app/device_link.h"

#include <QStringList>

#include "app/log_categories.h"
#include "app/outcome.h"
#include "app/trace_writer.h"
#include "app/translations.h"
#include "base/device_text.h"
#include "link/d2xx_library.h"
#include "sim/sim_device.h"

namespace qrt {

std::vector<std::string> QrtSerialNumbers(const std::vector<FtDeviceInfo>& devices) {
    std::vector<std::string> serials;
    for (const FtDeviceInfo& device : devices) {
        if (device.description == kDeviceDescription) serials.push_back(device.serialNumber);
    }
    return serials;
}

PickVerdict PickDevice(DevicePick pick, std::uint32_t count, FtStatus listed,
                       const std::vector<FtDeviceInfo>& devices) {
    PickVerdict verdict;
    if (pick == DevicePick::First) return verdict;
    if (listed != kFtOk) {
        // Without a listing only the count tells: one device is the one the open takes, but of
        // two or more nobody can say which are QRT USB Interfaces.
        if (pick == DevicePick::Only && count > 1) {
            verdict.open = false;
            verdict.unlisted = count;
        }
        return verdict;
    }
    std::vector<FtDeviceInfo> qrt;
    for (const FtDeviceInfo& device : devices) {
        if (device.description == kDeviceDescription) qrt.push_back(device);
    }
    if (pick == DevicePick::Only && qrt.size() > 1) {
        // Also when some of them are in use elsewhere: which one was meant is not for this
        // program to guess.
        verdict.open = false;
        verdict.several = std::move(qrt);
        return verdict;
    }
    // The open by description takes the first free one, in the driver's own order.
    for (const FtDeviceInfo& device : qrt) {
        if (device.mayOpen) {
            verdict.device = device;
            break;
        }
    }
    if (!verdict.device && !qrt.empty()) verdict.device = qrt.front();
    return verdict;
}

namespace {

Text SimulatedDeviceName() {
    return Text("qrt::DeviceLink", QT_TRANSLATE_NOOP("qrt::DeviceLink", "simulated device"), {});
}

// A usage error, for people only: in the language shown.
std::string FaultPlanProblem(const std::string& plan, const std::string& why) {
    return Shown(
        Text("qrt::DeviceLink",
             QT_TRANSLATE_NOOP("qrt::DeviceLink", "The fault plan \"%1\" is not valid: %2"),
             {Text::Value(plan), Text::Value(why)}));
}

}  // namespace

std::shared_ptr<sim::SimBus> MakeSimBus(const LinkOptions& options, const Release& release,
                                        std::string* error) {
    std::string why;
    const auto shared = sim::FaultPlan::Parse(options.simPlan, &why);
    if (!shared) {
        if (error) *error = FaultPlanProblem(options.simPlan, why);
        return nullptr;
    }
    auto bus = std::make_shared<sim::SimBus>();
    std::vector<sim::BusDevice> entries = options.simDevices;
    if (entries.empty()) {
        sim::BusDevice one;
        one.serialNumber = sim::SimDevice::kDefaultSerialNumber;
        entries.push_back(one);
    }
    for (const sim::BusDevice& entry : entries) {
        sim::BusDevice device = entry;
        if (!entry.ownPlan) device.plan = *shared;
        bus->Add(device).SetLoaderBytes(release.loader);
    }
    return bus;
}

DeviceLink::DeviceLink(LinkOptions options, const Release& release)
    : m_options(std::move(options)), m_release(release) {}

DeviceLink::DeviceLink(LinkOptions options, const Release& release,
                       std::unique_ptr<FtDriver> driver)
    : m_options(std::move(options)), m_release(release), m_real(std::move(driver)) {
    m_options.simulate = false;
}

DeviceLink::~DeviceLink() {
    if (!Stop(kStopBound)) {
        // The link thread is still running and may still call the driver and the tracer: keep
        // both alive for the rest of the process.
        (void)m_trace.release();
        (void)m_sim.release();
        (void)m_real.release();
    }
}

bool DeviceLink::OpenTrace(std::string* error) {
    if (m_options.traceFile.empty()) return true;
    m_trace = TraceWriter::Open(m_options.traceFile, m_release.loader, error);
    return m_trace != nullptr;
}

bool DeviceLink::Refused() const { return m_release.IsDemo() && !m_options.simulate; }

bool DeviceLink::Open(std::string* error) {
    if (Refused()) {
        if (error) *error = kDemoRefusal;
        return false;
    }
    // A bus of simulated devices when several are asked for, or one device is to be picked by
    // its serial number; otherwise the one device of the window's own simulation.
    if (m_options.simulate &&
        (m_options.simBus || !m_options.simDevices.empty() || !m_options.serialNumber.empty())) {
        std::string why;
        if (!m_options.simBus && !sim::FaultPlan::Parse(m_options.simPlan, &why)) {
            if (error) *error = FaultPlanProblem(m_options.simPlan, why);
            return false;
        }
        if (!m_options.simBus) m_options.simBus = MakeSimBus(m_options, m_release);
        m_real = m_options.simBus->MakeDriver();
        m_driver = m_real.get();
        m_driverName = SimulatedDeviceName();
        return OpenTrace(error);
    }
    if (m_options.simulate) {
        std::string why;
        auto plan = sim::FaultPlan::Parse(m_options.simPlan, &why);
        if (!plan) {
            if (error) *error = FaultPlanProblem(m_options.simPlan, why);
            return false;
        }
        m_sim = std::make_unique<sim::SimDevice>(*plan);
        // The simulated device's loader expects what the program carries, so --simulate always
        // matches.
        m_sim->SetLoaderBytes(m_release.loader);
        m_driver = m_sim.get();
        m_driverName = SimulatedDeviceName();
        std::string line = "using the simulated device";
        if (!m_options.simPlan.empty())
            line += " with the fault plan \"" + DisplayText(m_options.simPlan) + "\"";
        qCInfo(lcLink).noquote() << QString::fromStdString(line);
        return OpenTrace(error);
    }
    if (m_real) {
        // Made by the caller.
        m_driver = m_real.get();
        m_driverName =
            Text("qrt::DeviceLink", QT_TRANSLATE_NOOP("qrt::DeviceLink", "given driver"), {});
        qCInfo(lcLink) << "using the driver the program was given";
        return OpenTrace(error);
    }
    MadeDriver made = MakeDeviceDriver(m_options.driver, [this](const std::string&) {
        // Only a vendor library asked for by name reports its failed load.
        m_driverMissing = true;
    });
    if (m_driverMissing) {
        if (const auto* d2xx = dynamic_cast<const D2xxLibrary*>(made.driver.get())) {
            m_driverProblem = d2xx->LoadProblem();
        }
    }
    if (!made.driver) {
        if (error) {
            *error = Shown(Text("qrt::DeviceLink",
                                QT_TRANSLATE_NOOP("qrt::DeviceLink",
                                                  "This build has no libftdi1 driver: use "
                                                  "--driver d2xx or --driver auto."),
                                {}));
        }
        return false;
    }
    m_real = std::move(made.driver);
    m_driver = m_real.get();
    m_backEnd = made.backEnd;
    // Read after "the": "using the libftdi1 driver", "looking through the D2XX library ...".
    m_driverName =
        made.backEnd == DriverChoice::D2xx
            ? Text("qrt::DeviceLink", QT_TRANSLATE_NOOP("qrt::DeviceLink", "D2XX library %1"),
                   {Text::Value(D2xxLibrary::DefaultLibraryName())})
            : Text("qrt::DeviceLink", QT_TRANSLATE_NOOP("qrt::DeviceLink", "libftdi1 driver"), {});
    // Why this back-end: forced by --driver, or what auto came to.
    QString reason = QString("(--driver %1)").arg(DriverChoiceName(m_options.driver));
    if (m_options.driver == DriverChoice::Auto) {
        reason = made.backEnd == DriverChoice::Libftdi
                     ? "(--driver auto: the D2XX library did not load)"
                 : LibftdiBuiltIn() ? "(--driver auto: the D2XX library loaded)"
                                    : "(--driver auto: this build has no libftdi1 driver)";
    }
    qCInfo(lcLink).noquote() << "using the" << QString::fromStdString(m_driverName.Written())
                             << reason;
    return OpenTrace(error);
}

USBThread* DeviceLink::CreateThread() {
    if (!m_driver) return nullptr;  // not opened, or refused
    auto* thread = new USBThread(*m_driver);
    // Nothing here joins it: it deletes itself when its body ends, and tells Stop() so.
    thread->SetFreeOnTerminate(true);
    thread->SetLatencyTimer(m_options.latencyTimer);
    thread->SetLog(&LinkCategoryLog());
    thread->SetSerialNumber(m_options.serialNumber);
    if (m_options.serialNumber.empty() && m_options.pick != DevicePick::First) {
        thread->SetOpenHooks({.before = [this](std::uint32_t count) { return BeforeOpen(count); },
                              .opened = [this](std::uint32_t count) { return Opened(count); }});
    }
    if (m_trace) thread->SetTracer(m_trace.get());
    thread->SetOnFinished([this] {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_finishedCv.notify_all();
    });
    thread->SetOnReleased([this] {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_finishedCv.notify_all();
    });
    {
        std::lock_guard lock(m_mutex);
        m_thread = thread;
        m_started = true;
        m_finished = false;
        m_released = false;
    }
    return thread;
}

bool DeviceLink::BeforeOpen(std::uint32_t count) {
    PickVerdict verdict;
    // One device counted is the one the open takes: nothing to choose, so nothing is listed.
    // With several the listing must come first; only the window's naming of the first free one
    // needs each device's open state, which FTDI's library reads by opening every chip.
    if (count > 1) {
        std::vector<FtDeviceInfo> devices;
        const FtStatus listed = ListForPick(&devices);
        verdict = PickDevice(m_options.pick, count, listed, devices);
    }
    bool said = false;
    {
        std::lock_guard lock(m_mutex);
        said = !m_lastPick.open;
        m_lastPick = verdict;
    }
    // Said once for each run of refusals, not at every look.
    if (!verdict.open && !said) {
        if (verdict.unlisted > 0) {
            qCInfo(lcLink).noquote()
                << "the driver counts" << verdict.unlisted
                << "devices but cannot list them: none is opened without a serial number";
        } else {
            QStringList serials;
            for (const FtDeviceInfo& device : verdict.several) {
                serials << QString::fromStdString(DisplayText(device.serialNumber));
            }
            qCInfo(lcLink).noquote() << verdict.several.size()
                                     << "QRT USB Interfaces are attached (" + serials.join(", ") +
                                            "): none is opened without a serial number";
        }
    }
    return verdict.open;
}

std::string DeviceLink::Opened(std::uint32_t count) {
    // The name goes into the link's log lines as the device sent it: the log's sink shows every
    // line in the visible form (log_categories.cpp), so it is made visible there, once.
    {
        std::lock_guard lock(m_mutex);
        if (m_lastPick.device) return m_lastPick.device->serialNumber;
    }
    if (count > 1) return {};  // listed before the open, and it showed no QRT USB Interface
    // The one device counted, now open: a listing names it (FTDI's library only reads its
    // strings for that, the chip stays as the open left it).
    std::vector<FtDeviceInfo> devices;
    const FtStatus listed = ListForPick(&devices);
    const PickVerdict verdict = PickDevice(m_options.pick, count, listed, devices);
    std::lock_guard lock(m_mutex);
    m_lastPick = verdict;
    return verdict.device ? verdict.device->serialNumber : std::string();
}

PickVerdict DeviceLink::LastPick() const {
    std::lock_guard lock(m_mutex);
    return m_lastPick;
}

FtStatus DeviceLink::ListForPick(std::vector<FtDeviceInfo>* devices) {
    return m_options.pick == DevicePick::FirstNamed ? m_driver->ListDeviceInfo(devices)
                                                    : m_driver->ListAttached(devices);
}

bool DeviceLink::List(std::vector<FtDeviceInfo>* devices, ListingDetail detail) {
    devices->clear();
    if (!m_driver) return false;
    return (detail == ListingDetail::WithOpenState ? m_driver->ListDeviceInfo(devices)
                                                   : m_driver->ListAttached(devices)) == kFtOk;
}

Text DeviceLink::AccessProblem() const {
    if (!m_real || !qrt::AccessDenied(*m_real)) return {};
    return AccessFixText();
}

bool DeviceLink::Stop(std::chrono::milliseconds bound) { return StopUntil(bound, true); }

bool DeviceLink::StopUntil(std::chrono::milliseconds bound, bool closed) {
    bool ended = true;
    {
        std::unique_lock lock(m_mutex);
        const auto done = [this, closed] { return m_finished || (!closed && m_released); };
        if (m_started && !done()) {
            if (m_thread) {
                m_thread->Terminate();
                m_thread = nullptr;  // it may free itself from here on
            }
            // A body that did not end in time is stuck in a driver call; waiting for it once
            // more would only delay the program's end by another bound.
            ended = !m_stopTimedOut && m_finishedCv.wait_for(lock, bound, done);
            if (!ended) m_stopTimedOut = true;
        }
    }
    // Whatever the link has traced so far reaches the file; frames traced after this are
    // dropped, so a thread that has not ended yet may still call the tracer safely.
    if (m_trace) m_trace->Close();
    return ended;
}

LinkFinish DeviceLink::Finish(std::chrono::milliseconds bound) {
    LinkFinish finish;
    // Past its release the body traces nothing more, so the trace can be closed while the device
    // is still being closed.
    finish.stopped = StopUntil(bound, false);
    if (!finish.stopped) {
        finish.warnings.push_back(
            Text("qrt::DeviceLink",
                 QT_TRANSLATE_NOOP("qrt::DeviceLink", "The link thread did not end within %1."),
                 {Duration(bound)}));
    }
    // Close() again only reads how the trace ended: Stop() has written it out and closed it.
    if (m_trace && !m_trace->Close()) {
        finish.traceComplete = false;
        finish.tracePath = m_trace->Path();
        finish.traceProblem = m_trace->Problem();
        const Text path = Text::Value(finish.tracePath);
        const Text why = Text::Value(finish.traceProblem);
        finish.warnings.push_back(Text("qrt::DeviceLink",
                                       QT_TRANSLATE_NOOP("qrt::DeviceLink",
                                                         "The trace file \"%1\" could not be "
                                                         "written in full: %2."),
                                       {path, why}));
        finish.outputProblem = Text("qrt::DeviceLink",
                                    QT_TRANSLATE_NOOP("qrt::DeviceLink",
                                                      "the trace file \"%1\" could not be written "
                                                      "in full (%2)"),
                                    {path, why});
    }
    return finish;
}

}  // namespace qrt
