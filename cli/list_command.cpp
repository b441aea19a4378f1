// list: every attached FTDI device, one line each (serial number, description, location, whether
// it is a QRT USB Interface, whether this user may open it), or one JSON event each.
#include <QCoreApplication>

#include "app/device_listing.h"
#include "app/driver_choice.h"
#include "app/translations.h"
#include "base/device_text.h"
#include "cli/commands.h"
#include "cli/json_events.h"
#include "cli/results_table.h"
#include "cli/several_devices.h"

namespace qrt::cli {

namespace {

std::string Tr(const char* text) {
    return QCoreApplication::translate("qrt::cli::Many", text).toStdString();
}

}  // namespace

ExitCode RunListCommand(const RunRequest& request, const Release& release, const Streams& streams) {
    OutputWriter writer(streams.out, streams.err);
    DeviceListing::Problem problem;
    const auto listing = DeviceListing::Open(request.link, release, &problem);
    if (!listing) return SayListingProblem(writer, request, problem);
    // Whether each may be opened is what a technician reads this list for.
    const std::vector<FtDeviceInfo> devices = listing->List(ListingDetail::WithOpenState);
    bool denied = false;
    std::string text;
    for (const FtDeviceInfo& device : devices) {
        const bool qrt = device.description == kDeviceDescription;
        denied |= device.accessDenied;
        // The JSON's words are as written; the listing's are translated.
        const char* access = device.mayOpen ? QT_TRANSLATE_NOOP("qrt::cli::Many", "may open")
                             : device.accessDenied
                                 ? QT_TRANSLATE_NOOP("qrt::cli::Many", "no access")
                                 : QT_TRANSLATE_NOOP("qrt::cli::Many", "in use");
        if (request.json) {
            writer.Json(DeviceEvent(device, access));
        } else {
            text +=
                Padded(device.serialNumber.empty() ? "-" : DisplayText(device.serialNumber), 16) +
                Padded("\"" + DisplayText(device.description) + "\"", 24) +
                Padded(device.location, 10) +
                Padded(qrt ? "QRT"
                       : device.accessDenied && device.description.empty()
                           ? "?"
                           : Tr(QT_TRANSLATE_NOOP("qrt::cli::Many", "other")),
                       7) +
                Tr(access) + "\n";
        }
    }
    if (!request.json) {
        writer.Out(devices.empty()
                       ? Tr(QT_TRANSLATE_NOOP("qrt::cli::Many", "No FTDI device is attached.")) +
                             "\n"
                       : text);
    }
    // The fix once, however many devices it concerns.
    if (denied) {
        writer.Err(Shown(Text("qrt::cli::Many", QT_TRANSLATE_NOOP("qrt::cli::Many", "note: %1"),
                              {AccessFixText()})));
    }
    return OutputChecked(ExitCode::Success, writer);
}

}  // namespace qrt::cli
