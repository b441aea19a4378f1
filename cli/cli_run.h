// A run of qrt-loader-cli and its report: the device link opened, the session's start-up and the
// command's flow, the last restart let out, the link stopped, and what the run left behind
// judged into an exit code and written out.
#pragma once

#include <optional>
#include <string>

#include "app/device_link.h"
#include "app/loader_session.h"
#include "cli/command_line.h"
#include "cli/interrupts.h"
#include "cli/outcome.h"
#include "cli/reporter.h"
#include "loader/release.h"

namespace qrt::cli {

// Runs `request` for a program carrying `release`, stopped early by `interrupts`, telling
// `reporter` as it goes. Nothing, with one sentence in `usageProblem`, when the link cannot be
// opened as asked (a fault plan that does not parse, a trace file that cannot be written, a
// driver this build lacks): a usage error, before anything has started.
std::optional<RunFacts> Run(const RunRequest& request, const Release& release,
                            Interrupts& interrupts, Reporter& reporter, std::string* usageProblem);

// What a session has done so far (its state, last step, blocks and versions), into `facts`.
void GatherProgress(const LoaderSession& session, RunFacts& facts);
// Once the link has stopped: what the session and its link leave for the judgement (how
// start-up ended, the back-end and its problems, the failed block, the image's size).
void GatherEnd(const LoaderSession& session, const DeviceLink& device, RunFacts& facts);

// Judges `facts`, writes the result (and a failure found only in writing it) and returns the
// exit code.
ExitCode Report(RunFacts facts, Reporter& reporter);

}  // namespace qrt::cli
