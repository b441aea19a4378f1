// The command line of qrt-loader-cli read into what it asks for: a run of a command with its
// options, or an answer given at once (the help, the version line, a usage error).
#pragma once

#include <QStringList>
#include <chrono>
#include <optional>
#include <string>

#include "app/device_link.h"
#include "app/outcome.h"
#include "app/record/record_reader.h"
#include "app/record/record_target.h"
#include "loader/release.h"

namespace qrt::cli {

inline constexpr const char* kProgram = "qrt-loader-cli";

// A run: the command, how long the device gets to be opened, the output form, the link.
struct RunRequest {
    Command command = Command::Info;
    std::chrono::milliseconds wait{LoaderSession::kStartupPause};
    bool json = false;
    // -q: no progress and no "looking for" line, only the result and failures.
    bool quiet = false;
    // How many times -v was given; the caller turns the logging categories on with it.
    int verbosity = 0;
    LinkOptions link;
    // upload --all: every attached QRT USB Interface at once.
    bool all = false;
    // --log FILE (upload, also with --all, and station): one JSON line per device per upload,
    // appended.
    std::string logFile;
    // --db TARGET (upload, also with --all, station, report): the production record, parsed;
    // Kind::None for --db none. Not given: the station and the report use the station's own
    // SQLite file in the user's data folder, the uploads record nowhere.
    std::optional<RecordTarget> db;
    // --station-name NAME: the station in the record (its host name when empty).
    std::string stationName;
    // report: which uploads, and in which form (a table without --json or --csv).
    RecordFilter filter;
    bool csv = false;
    bool summary = false;
};

struct CommandLine {
    std::optional<RunRequest> run;
    // Without a run: what to print, where, and the exit code.
    std::string text;
    bool toStdout = false;
    ExitCode code = ExitCode::Success;
};

// Reads `arguments` (the program's name first, as QCoreApplication::arguments() gives them;
// a QCoreApplication must exist) for a program carrying `release`. argv, when given, is where
// the trace file's name is taken from byte for byte.
CommandLine ParseCommandLine(const QStringList& arguments, const Release& release, int argc = 0,
                             char** argv = nullptr);

// The usage error's text: "qrt-loader-cli: <problem>\nSee qrt-loader-cli --help.\n".
std::string UsageText(const std::string& problem);

}  // namespace qrt::cli
