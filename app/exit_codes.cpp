// The table of exit codes.
#include "app/exit_codes.h"

#include "base/text.h"

namespace qrt {

namespace {

// The meanings keep the help's line breaks: the help indents each line below its code.
constexpr ExitCodeEntry kEntries[] = {
    {ExitCode::Success, "success", QT_TRANSLATE_NOOP("qrt::ExitCodes", "success")},
    {ExitCode::Usage, "usage",
     QT_TRANSLATE_NOOP("qrt::ExitCodes",
                       "usage: a bad option or command, an option the command does not take, an "
                       "option\nwith a value given twice, a fault plan that does not parse, a "
                       "trace or log file\nthat cannot be opened, or a production record that "
                       "refuses to be written")},
    {ExitCode::NoDevice, "no-device",
     QT_TRANSLATE_NOOP("qrt::ExitCodes", "no device was opened within the wait")},
    {ExitCode::NoAnswer, "no-answer",
     QT_TRANSLATE_NOOP("qrt::ExitCodes",
                       "the device was opened but the greeting could not be sent or the version "
                       "query was\nnot answered")},
    {ExitCode::BlockNotAcknowledged, "block-not-acknowledged",
     QT_TRANSLATE_NOOP("qrt::ExitCodes", "a block was not acknowledged")},
    {ExitCode::CheckMismatch, "check-mismatch",
     QT_TRANSLATE_NOOP("qrt::ExitCodes", "the device did not confirm the check value")},
    {ExitCode::NoAnswerAfterRecord, "no-answer-after-record",
     QT_TRANSLATE_NOOP("qrt::ExitCodes",
                       "the device stopped answering after the version record: no answer to the "
                       "version\nquery after it (upload), no acknowledgement of the record it was "
                       "given back (info),\nor the restart request could not be sent")},
    {ExitCode::DriverMissing, "driver-missing",
     QT_TRANSLATE_NOOP("qrt::ExitCodes",
                       "the driver library asked for (--driver d2xx) could not be loaded and no "
                       "device\nwas opened")},
    {ExitCode::ImageMissing, "image-missing",
     QT_TRANSLATE_NOOP("qrt::ExitCodes",
                       "the firmware image carried by the program could not be loaded (a broken "
                       "build)")},
    {ExitCode::DemoRefused, "demo-refused",
     QT_TRANSLATE_NOOP("qrt::ExitCodes",
                       "this is a demonstration build and the device would be reached through a "
                       "driver:\nit writes only to the simulated device (--simulate), so nothing "
                       "was sent")},
    {ExitCode::VersionNotCarried, "version-not-carried",
     QT_TRANSLATE_NOOP("qrt::ExitCodes",
                       "after the version record the device reports a version other than the "
                       "carried one")},
    {ExitCode::OutputIncomplete, "output-incomplete",
     QT_TRANSLATE_NOOP("qrt::ExitCodes",
                       "the run succeeded, but standard output, the --trace file or a --log line "
                       "could not\nbe written in full, or a unit's upload is in neither the "
                       "production record nor its\nspool (one kept in the spool is no failure)")},
    {ExitCode::UnknownSerial, "unknown-serial",
     QT_TRANSLATE_NOOP("qrt::ExitCodes",
                       "--serial names no attached QRT USB Interface, or info or upload without "
                       "--serial\nfinds several attached and uses none (the message lists those "
                       "attached)")},
    {ExitCode::SomeFailed, "some-failed",
     QT_TRANSLATE_NOOP("qrt::ExitCodes",
                       "upload --all or station: one device or more failed (each device's own "
                       "code is in\nthe table and in the JSON result events)")},
    {ExitCode::CannotList, "cannot-list",
     QT_TRANSLATE_NOOP("qrt::ExitCodes",
                       "the driver library in use cannot list devices (list, --serial, --all, "
                       "station, and\ninfo or upload when it counts two or more devices)")},
    {ExitCode::RecordUnreadable, "record-unreadable",
     QT_TRANSLATE_NOOP("qrt::ExitCodes",
                       "report: the production record could not be read (no such file, no record "
                       "in it,\na newer schema, a server that cannot be reached)")},
    {ExitCode::Interrupted, "interrupted",
     QT_TRANSLATE_NOOP("qrt::ExitCodes",
                       "interrupted (SIGINT, SIGTERM or SIGHUP): the message says what the device "
                       "was left\nwith")},
};

}  // namespace

std::span<const ExitCodeEntry> ExitCodes() { return kEntries; }

const ExitCodeEntry* FindExitCode(ExitCode code) {
    for (const ExitCodeEntry& entry : kEntries) {
        if (entry.code == code) return &entry;
    }
    return nullptr;
}

const char* ExitCodeName(ExitCode code) {
    const ExitCodeEntry* entry = FindExitCode(code);
    return entry ? entry->name : "unknown";
}

}  // namespace qrt
