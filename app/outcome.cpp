// The judgement of a device's run and its failure sentences. The sentences are written as they
// stay in --json output and the log; the faces show them through the loaded translation, looked
// up by their own text, so the fixed ones are marked for the translation tools.
#include "app/outcome.h"

#include <QtGlobal>
#include <cstdio>
#include <utility>
#include <vector>

#include "app/device_link.h"
#include "app/driver_choice.h"
#include "base/device_text.h"
#include "link/d2xx_library.h"
#include "loader/protocol.h"

namespace qrt {

namespace {

using State = LoaderSession::State;

// A sentence of the command line's own, marked for the translation tools where it is written;
// the fixed sentences the window shares are looked up in the faces' context by themselves.
Text Sentence(const char* source, std::vector<Text> args = {}) {
    return Text("qrt::Outcome", source, std::move(args));
}
Text Value(std::string value) { return Text::Value(std::move(value)); }
Text Number(long long value) { return Text::Value(std::to_string(value)); }

Text ReplyTimeoutText() { return Value(DurationText(protocol::kReplyTimeout)); }

// What to try when the device was found but stopped answering.
Text ReplugAndRetry() {
    return Sentence(
        QT_TRANSLATE_NOOP("qrt::Outcome", "unplug the device, plug it back in and try again"));
}

// Where a plugged-in device still does not open: the user's access to it.
Text AccessHint() {
#if defined(__linux__)
    return Sentence(QT_TRANSLATE_NOOP(
        "qrt::Outcome",
        ", that your user may access the USB device (a udev rule for it) and that "
        "the ftdi_sio kernel module has not claimed it"));
#else
    return Value("");
#endif
}

}  // namespace

const char* CommandName(Command command) {
    switch (command) {
        case Command::Info:
            return "info";
        case Command::Upload:
            return "upload";
        case Command::List:
            return "list";
        case Command::Station:
            return "station";
        case Command::Report:
            return "report";
    }
    return "info";
}

Text CannotListSentence(const std::string& driverName) {
    return Sentence(
        QT_TRANSLATE_NOOP("qrt::Outcome",
                          "The %1 cannot list the attached devices, which listing, --serial, "
                          "upload --all and station need: install a D2XX library that has "
                          "FT_CreateDeviceInfoList and FT_GetDeviceInfoDetail, or use --driver "
                          "libftdi."),
        {Value(driverName)});
}

Text ListText(const std::vector<std::string>& items) {
    if (items.empty()) return Value("");
    Text list = Value(items.front());
    for (std::size_t i = 1; i < items.size(); ++i) {
        list =
            i + 1 == items.size()
                ? Sentence(QT_TRANSLATE_NOOP("qrt::Outcome", "%1 and %2"), {list, Value(items[i])})
                : Sentence(QT_TRANSLATE_NOOP("qrt::Outcome", "%1, %2"), {list, Value(items[i])});
    }
    return list;
}

Text UnknownSerialSentence(const std::string& serialNumber,
                           const std::vector<std::string>& serials) {
    // The attached devices sent their serial numbers: shown as every device string is.
    std::vector<std::string> attached;
    attached.reserve(serials.size());
    for (const std::string& serial : serials) attached.push_back(DisplayText(serial));
    if (attached.empty()) {
        return Sentence(QT_TRANSLATE_NOOP("qrt::Outcome",
                                          "No QRT USB Interface with the serial number \"%1\" is "
                                          "attached; none is attached at all."),
                        {Value(DisplayText(serialNumber))});
    }
    return attached.size() == 1
               ? Sentence(QT_TRANSLATE_NOOP("qrt::Outcome",
                                            "No QRT USB Interface with the serial number \"%1\" "
                                            "is attached; the one attached has %2 (see "
                                            "qrt-loader-cli list)."),
                          {Value(DisplayText(serialNumber)), ListText(attached)})
               : Sentence(QT_TRANSLATE_NOOP("qrt::Outcome",
                                            "No QRT USB Interface with the serial number \"%1\" "
                                            "is attached; those attached have %2 (see "
                                            "qrt-loader-cli list)."),
                          {Value(DisplayText(serialNumber)), ListText(attached)});
}

Text SeveralAttachedSentence(const std::vector<std::string>& attached) {
    std::vector<std::string> shown;
    shown.reserve(attached.size());
    for (const std::string& serial : attached) {
        shown.push_back(serial.empty() ? "-" : DisplayText(serial));
    }
    return Sentence(QT_TRANSLATE_NOOP("qrt::Outcome",
                                      "%1 QRT USB Interfaces are attached (%2), so nothing was "
                                      "sent to any of them: choose one with --serial (see "
                                      "qrt-loader-cli list), or use upload --all to upload to "
                                      "every one."),
                    {Number(static_cast<long long>(attached.size())), ListText(shown)});
}

bool DeviceUsed(const RunFacts& facts) {
    switch (facts.state) {
        case State::Starting:
        case State::NoDevice:
        case State::DemoRefused:
        case State::ImageFailed:
            return false;
        default:
            return true;
    }
}

bool DriverLibraryMissing(const DeviceLink& device) {
    // The simulated device needs no library. DriverMissing() is set only for a vendor library
    // asked for by name; the failed load matters only when no device was opened, which Judge
    // knows from the start-up state.
    return device.Sim() == nullptr && device.DriverMissing();
}

std::string DurationText(std::chrono::milliseconds duration) {
    char text[32];
    if (duration.count() < 1000) {
        std::snprintf(text, sizeof text, "%lld ms", static_cast<long long>(duration.count()));
    } else {
        std::snprintf(text, sizeof text, "%g s", static_cast<double>(duration.count()) / 1000.0);
    }
    return text;
}

namespace {

// The flow's own outcome, before interrupts and output failures are taken into account.
Outcome JudgeFlow(const RunFacts& f) {
    Outcome o;
    if (!f.imageProblem.Empty()) {
        o.code = ExitCode::ImageMissing;
        o.sentence = QT_TRANSLATE_NOOP(
            "qrt::LoaderSession",
            "The firmware image carried by this program could not be loaded, so nothing was "
            "sent to the device: the program is damaged; rebuild or reinstall it.");
        o.detail = f.imageProblem;
        return o;
    }
    if (f.cannotList) {
        o.code = ExitCode::CannotList;
        o.sentence = CannotListSentence(f.driverName);
        return o;
    }
    switch (f.state) {
        case State::NoDevice:
            if (f.serialUnknown && !f.driverLibraryMissing) {
                o.code = ExitCode::UnknownSerial;
                o.sentence = UnknownSerialSentence(f.serialNumber, f.attachedSerials);
                return o;
            }
            if (!f.severalAttached.empty()) {
                o.code = ExitCode::UnknownSerial;
                o.sentence = SeveralAttachedSentence(f.severalAttached);
                return o;
            }
            if (f.unlistedCount > 0) {
                o.code = ExitCode::CannotList;
                o.sentence = Sentence(
                    QT_TRANSLATE_NOOP(
                        "qrt::Outcome",
                        "The %1 counts %2 attached devices but cannot list them, so it cannot "
                        "tell whether more than one QRT USB Interface is among them, and nothing "
                        "was sent: attach one device at a time, install a D2XX library that has "
                        "FT_CreateDeviceInfoList and FT_GetDeviceInfoDetail, or use --driver "
                        "libftdi."),
                    {Value(f.driverName), Number(f.unlistedCount)});
                return o;
            }
            if (f.driverLibraryMissing) {
                o.code = ExitCode::DriverMissing;
                o.sentence =
                    LibftdiBuiltIn()
                        ? Sentence(QT_TRANSLATE_NOOP("qrt::Outcome",
                                                     "No device could be opened because the FTDI "
                                                     "D2XX driver library could not be loaded: "
                                                     "install FTDI's %1 where the system finds "
                                                     "libraries (or beside this program) and try "
                                                     "again, or use --driver auto to reach the "
                                                     "device through libftdi1."),
                                   {Value(D2xxLibrary::DefaultLibraryName())})
                        : Sentence(QT_TRANSLATE_NOOP("qrt::Outcome",
                                                     "No device could be opened because the FTDI "
                                                     "D2XX driver library could not be loaded: "
                                                     "install FTDI's %1 where the system finds "
                                                     "libraries (or beside this program) and try "
                                                     "again."),
                                   {Value(D2xxLibrary::DefaultLibraryName())});
                o.detail = f.driverProblem;
                return o;
            }
            o.code = ExitCode::NoDevice;
            if (!f.accessProblem.Empty()) {
                // The device is there; the driver says what keeps it from being opened.
                o.sentence = f.accessProblem;
                return o;
            }
            o.sentence = Sentence(
                QT_TRANSLATE_NOOP(
                    "qrt::Outcome",
                    "No QRT USB Interface device was opened within %1 (looking through "
                    "the %2): check that it is plugged in%3%4, or give it longer with "
                    "--wait SECONDS."),
                {Value(DurationText(f.wait)), Value(f.driverName),
                 f.backEnd == DriverChoice::D2xx
                     ? Sentence(QT_TRANSLATE_NOOP("qrt::Outcome",
                                                  ", that the FTDI D2XX driver library (%1) is "
                                                  "installed"),
                                {Value(D2xxLibrary::DefaultLibraryName())})
                     : Value(""),
                 AccessHint()});
            return o;
        case State::NoLink:
            o.code = ExitCode::NoAnswer;
            o.sentence =
                f.greetingFailed
                    ? Sentence(
                          QT_TRANSLATE_NOOP("qrt::Outcome",
                                            "The device was opened but the greeting could not be "
                                            "sent to it within %1: %2."),
                          {ReplyTimeoutText(), ReplugAndRetry()})
                    : Sentence(QT_TRANSLATE_NOOP("qrt::Outcome",
                                                 "The device was opened but did not answer the "
                                                 "version query within %1: %2."),
                               {ReplyTimeoutText(), ReplugAndRetry()});
            return o;
        case State::Ready:
            // Only info gets here with a failure: its second version query went unanswered.
            o.code = ExitCode::NoAnswer;
            o.sentence = Sentence(
                QT_TRANSLATE_NOOP("qrt::Outcome",
                                  "The device did not answer the version query taken before "
                                  "rewriting its version record, so nothing was written and it was "
                                  "not restarted: %1."),
                {ReplugAndRetry()});
            return o;
        case State::WriteFailed: {
            o.code = ExitCode::BlockNotAcknowledged;
            char address[16];
            std::snprintf(address, sizeof address, "0x%04X",
                          static_cast<unsigned>(f.failedBlock) * protocol::kBlockSize);
            o.sentence =
                Sentence(QT_TRANSLATE_NOOP(
                             "qrt::Outcome",
                             "Block %1 of %2 (device address %3) was not acknowledged by the "
                             "device, so the upload stopped and the device is left in its loader "
                             "with part of the image: unplug it, plug it back in and run the "
                             "upload again."),
                         {Number(f.failedBlock), Number(f.blockCount), Value(address)});
            return o;
        }
        case State::CheckFailed:
            o.code = ExitCode::CheckMismatch;
            o.sentence =
                Sentence(QT_TRANSLATE_NOOP(
                             "qrt::Outcome",
                             "The device did not confirm the check value of the %1 bytes it was "
                             "sent (it reported a different value, or none within %2), so no "
                             "version was recorded and the device stays in its loader: unplug "
                             "it, plug it back in and run the upload again."),
                         {Number(f.imageSize), ReplyTimeoutText()});
            return o;
        case State::FinishedWithoutRestart:
            o.code = ExitCode::NoAnswerAfterRecord;
            o.sentence = QT_TRANSLATE_NOOP(
                "qrt::LoaderSession",
                "The image was written and checked and the version record sent, but the "
                "device did not answer the version query after it, so it was not "
                "restarted: unplug it and plug it back in, then run info to see its "
                "version.");
            return o;
        case State::DemoRefused:
            o.code = ExitCode::DemoRefused;
            o.sentence = QT_TRANSLATE_NOOP(
                "qrt::LoaderSession",
                "This build carries a demonstration image, not the device's firmware, so it "
                "writes only to the simulated device and nothing was sent to the device: run it "
                "with --simulate, or build the loader from a firmware release "
                "(-DQRT_RELEASE_DIR=<dir>) to write to a real device.");
            return o;
        case State::VersionMismatch:
            o.code = ExitCode::VersionNotCarried;
            o.sentence =
                f.restartWritten
                    ? Sentence(
                          QT_TRANSLATE_NOOP("qrt::Outcome",
                                            "The image was written and checked, but after the "
                                            "version record the device reports version %1, not "
                                            "the carried %2, so the record did not reach it as "
                                            "sent. The device was restarted: run the upload "
                                            "again to write the record."),
                          {Value(f.reportedVersion), Value(f.carriedVersion)})
                    : Sentence(
                          QT_TRANSLATE_NOOP("qrt::Outcome",
                                            "The image was written and checked, but after the "
                                            "version record the device reports version %1, not "
                                            "the carried %2, so the record did not reach it as "
                                            "sent, and the restart request could not be sent: "
                                            "unplug it, plug it back in and run the upload "
                                            "again."),
                          {Value(f.reportedVersion), Value(f.carriedVersion)});
            return o;
        case State::Finished:
            if (!f.restartWritten) {
                o.code = ExitCode::NoAnswerAfterRecord;
                o.sentence =
                    Sentence(QT_TRANSLATE_NOOP(
                                 "qrt::Outcome",
                                 "The image was written and checked and the device reports the "
                                 "carried version %1, but the restart request could not be sent "
                                 "to it: unplug it and plug it back in to restart it."),
                             {Value(f.carriedVersion)});
            }
            return o;
        case State::Restored:
            if (!f.recordAcknowledged) {
                o.code = ExitCode::NoAnswerAfterRecord;
                o.sentence =
                    f.restartWritten
                        ? Sentence(
                              QT_TRANSLATE_NOOP("qrt::Outcome",
                                                "The device did not acknowledge its version "
                                                "record, rewritten with the version it reported "
                                                "(%1), within %2; the restart request was sent: "
                                                "unplug it, plug it back in and run info to see "
                                                "its version."),
                              {Value(f.reportedVersion), ReplyTimeoutText()})
                        : Sentence(
                              QT_TRANSLATE_NOOP("qrt::Outcome",
                                                "The device did not acknowledge its version "
                                                "record, rewritten with the version it reported "
                                                "(%1), within %2, and the restart request could "
                                                "not be sent: unplug it, plug it back in and run "
                                                "info to see its version."),
                              {Value(f.reportedVersion), ReplyTimeoutText()});
            } else if (!f.restartWritten) {
                o.code = ExitCode::NoAnswerAfterRecord;
                o.sentence =
                    Sentence(QT_TRANSLATE_NOOP(
                                 "qrt::Outcome",
                                 "The device's version record was rewritten with the version it "
                                 "reported (%1), but the restart request could not be sent to "
                                 "it: unplug it and plug it back in to restart it."),
                             {Value(f.reportedVersion)});
            }
            return o;
        case State::Starting:
        case State::ImageFailed:
        case State::Uploading:
        case State::Checking:
        case State::Recording:
            break;
    }
    // A flow that returned in a state it never ends in: a fault of this program.
    o.code = ExitCode::NoAnswer;
    o.sentence = Sentence(QT_TRANSLATE_NOOP("qrt::Outcome",
                                            "The %1 flow ended in the state %2, which this program "
                                            "does not expect: try again."),
                          {Value(CommandName(f.command)), Value(StateName(f.state))});
    return o;
}

}  // namespace

Outcome Judge(const RunFacts& f) {
    if (f.interrupted) {
        Outcome o;
        o.code = ExitCode::Interrupted;
        o.sentence = InterruptedSentence(f);
        return o;
    }
    Outcome o = JudgeFlow(f);
    if (o.code == ExitCode::Success && !f.outputProblem.Empty()) {
        // The run's own failure says more than a lost line; a success must not hide one.
        o.code = ExitCode::OutputIncomplete;
        o.sentence =
            f.command == Command::Upload
                ? Sentence(
                      QT_TRANSLATE_NOOP("qrt::Outcome",
                                        "The upload succeeded, but %1, so the record of the run "
                                        "there is incomplete; the device is as the upload left "
                                        "it."),
                      {f.outputProblem})
                : Sentence(
                      QT_TRANSLATE_NOOP("qrt::Outcome",
                                        "Info succeeded, but %1, so the record of the run there "
                                        "is incomplete; the device is as info left it."),
                      {f.outputProblem});
    }
    return o;
}

namespace {
constexpr const char* kNothingWrittenInterrupt = QT_TRANSLATE_NOOP(
    "qrt::LoaderSession",
    "Interrupted before anything was written: the device is as it was and was not restarted.");
}  // namespace

Text InterruptedSentence(const RunFacts& f) {
    const Text version = Value(f.reportedVersion.empty() ? "?" : f.reportedVersion);
    if (f.command == Command::Upload) {
        switch (f.state) {
            case State::Starting:
            case State::Ready:
            case State::ImageFailed:
                return QT_TRANSLATE_NOOP("qrt::LoaderSession",
                                         "Interrupted before the upload began: nothing was "
                                         "written to the device, which is as it was.");
            case State::Uploading:
                return Sentence(QT_TRANSLATE_NOOP(
                                    "qrt::Outcome",
                                    "Interrupted during the upload: the device is left in its "
                                    "loader with part of the image (%1 of %2 blocks acknowledged) "
                                    "and no version record. Run the upload again to finish it."),
                                {Number(f.blocksDone), Number(f.blockCount)});
            case State::Checking:
                return Sentence(QT_TRANSLATE_NOOP(
                                    "qrt::Outcome",
                                    "Interrupted while the device checked the image: all %1 blocks "
                                    "were written, but the device is left in its loader with no "
                                    "version record. Run the upload again to finish it."),
                                {Number(f.blockCount)});
            case State::Recording:
                return QT_TRANSLATE_NOOP(
                    "qrt::LoaderSession",
                    "Interrupted while the version record was written: the image is written "
                    "and checked, but the record may not have reached the device, which was "
                    "not restarted. Unplug it, plug it back in and run the upload again.");
            case State::Finished:
            case State::VersionMismatch:
                return f.restartWritten
                           ? QT_TRANSLATE_NOOP("qrt::LoaderSession",
                                               "Interrupted after the upload had ended: the image "
                                               "and the version record are in the device and it "
                                               "was restarted.")
                           : QT_TRANSLATE_NOOP("qrt::LoaderSession",
                                               "Interrupted after the version record was written: "
                                               "the image and the record are in the device, but "
                                               "it was not restarted: unplug it and plug it back "
                                               "in to restart it.");
            default:
                break;
        }
    } else {
        switch (f.state) {
            case State::Starting:
                return kNothingWrittenInterrupt;
            case State::Ready:
                if (f.lastStep != protocol::RequestKind::WriteVers) {
                    return kNothingWrittenInterrupt;
                }
                return Sentence(
                    QT_TRANSLATE_NOOP("qrt::Outcome",
                                      "Interrupted while the device's version record was rewritten "
                                      "with the version it reported (%1): the record may not be "
                                      "complete, and the device was not restarted. Unplug it, plug "
                                      "it back in and run info again."),
                    {version});
            case State::Restored:
                return f.restartWritten
                           ? Sentence(
                                 QT_TRANSLATE_NOOP("qrt::Outcome",
                                                   "Interrupted after the device's version "
                                                   "record was rewritten with the version it "
                                                   "reported (%1); it was restarted and is as it "
                                                   "was."),
                                 {version})
                           : Sentence(QT_TRANSLATE_NOOP("qrt::Outcome",
                                                        "Interrupted after the device's version "
                                                        "record was rewritten with the version it "
                                                        "reported (%1), before it was restarted: "
                                                        "unplug it and plug it back in to restart "
                                                        "it."),
                                      {version});
            default:
                break;
        }
    }
    // The flow had ended on its own before the interrupt was seen.
    const Outcome ended = JudgeFlow(f);
    if (ended.sentence.Empty()) {
        return Sentence(
            QT_TRANSLATE_NOOP("qrt::Outcome", "Interrupted as the %1 ended, which had succeeded."),
            {Value(CommandName(f.command))});
    }
    return Sentence(QT_TRANSLATE_NOOP("qrt::Outcome", "Interrupted as the %1 ended: %2"),
                    {Value(CommandName(f.command)), ended.sentence});
}

}  // namespace qrt
