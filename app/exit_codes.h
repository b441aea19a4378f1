// The exit codes of the command line, each named once with its meaning: the one table that the
// help's list is made from and that the user documentation and the manual page are checked
// against.
#pragma once

#include <span>

namespace qrt {

enum class ExitCode : int {
    Success = 0,
    Usage = 1,     // a bad option, command, fault plan or trace file
    NoDevice = 2,  // no device opened within the wait
    NoAnswer = 3,  // the greeting did not go out, or no answer to the version query
    BlockNotAcknowledged = 4,
    CheckMismatch = 5,        // the device did not confirm the carried image's check value
    NoAnswerAfterRecord = 6,  // no answer to the version query after the version record
    DriverMissing = 7,        // the driver library could not be loaded and no device opened
    ImageMissing = 8,         // the carried image could not be loaded (a broken build)
    DemoRefused = 9,          // a demonstration build met a device reached through a driver
    // After the version record the device reports a version other than the carried one.
    VersionNotCarried = 10,
    // Standard output (human lines or the --json stream), the --trace file or a --log line could
    // not be written in full; only where the run itself succeeded, whose own failure says more.
    OutputIncomplete = 11,
    // --serial names no attached QRT USB Interface, or several are attached and none was named.
    UnknownSerial = 12,
    SomeFailed = 13,  // upload --all or station: one device or more failed
    // The driver library in use cannot list devices, which the command needs (also to tell that
    // only one QRT USB Interface is attached, when it counts two or more devices).
    CannotList = 14,
    // report: the production record could not be read, or not to its end.
    RecordUnreadable = 15,
    Interrupted = 130,  // SIGINT, SIGTERM or SIGHUP
};

struct ExitCodeEntry {
    ExitCode code;
    // A short name for scripts and messages ("block-not-acknowledged"), never translated.
    const char* name;
    // What the code means, as --help lists it (marked for the translation tools in the context
    // kExitCodeContext; its line breaks are the help's).
    const char* meaning;
};

inline constexpr const char* kExitCodeContext = "qrt::ExitCodes";

// Every exit code, in ascending order.
std::span<const ExitCodeEntry> ExitCodes();
// The entry of `code`: every enumerator has one; null for a number that is no exit code.
const ExitCodeEntry* FindExitCode(ExitCode code);
// Its name, "unknown" for a number that is no exit code.
const char* ExitCodeName(ExitCode code);

}  // namespace qrt
