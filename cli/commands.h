// The commands of qrt-loader-cli, one file each: info and upload of one device
// (device_command.cpp), list (list_command.cpp), upload --all (upload_all_command.cpp) and the
// station (station_command.cpp). Each reads its request, runs it over app/ and writes what it
// did through one output writer; each returns the exit code the program ends with.
#pragma once

#include <cstdio>

#include "app/exit_codes.h"
#include "cli/command_line.h"
#include "cli/interrupts.h"
#include "loader/release.h"

namespace qrt::cli {

// Where a command writes, and whether standard error is a terminal (bars redrawn in place) or
// not (plain lines).
struct Streams {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool errIsTerminal = false;
};

// info or upload of one device. `outClosed`: the caller found standard output closed, so
// nothing written there reaches anyone.
ExitCode RunDeviceCommand(const RunRequest& request, const Release& release, Interrupts& interrupts,
                          const Streams& streams, bool outClosed = false);
ExitCode RunListCommand(const RunRequest& request, const Release& release, const Streams& streams);
ExitCode RunUploadAllCommand(const RunRequest& request, const Release& release,
                             Interrupts& interrupts, const Streams& streams);
ExitCode RunStationCommand(const RunRequest& request, const Release& release,
                           Interrupts& interrupts, const Streams& streams);
// report: reads the production record, never writes it.
ExitCode RunReportCommand(const RunRequest& request, const Streams& streams);

}  // namespace qrt::cli
