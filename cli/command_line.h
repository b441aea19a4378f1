// The command line of qrt-loader-cli read into what it asks for: a run of a command with its
// options, or an answer given at once (the help, the version line, a usage error).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "app/device_link.h"
#include "cli/outcome.h"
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
    // --log FILE (upload, station): one JSON line per device per upload, appended.
    std::string logFile;
};

struct CommandLine {
    std::optional<RunRequest> run;
    // Without a run: what to print, where, and the exit code.
    std::string text;
    bool toStdout = false;
    ExitCode code = ExitCode::Success;
};

// Reads the arguments (QCoreApplication's, which must exist, and argv for the trace file's
// name byte for byte) for a program carrying `release`.
CommandLine ParseCommandLine(int argc, char** argv, const Release& release);

// The usage error's text: "qrt-loader-cli: <problem>\nSee qrt-loader-cli --help.\n".
std::string UsageText(const std::string& problem);

}  // namespace qrt::cli
