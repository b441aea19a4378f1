// qrt-loader-cli: the loader for scripts and machines without a display. The same flows as the
// window (LoaderSession) over the same link, loader and image, with exit codes, progress on
// standard error and, with --json, one JSON object per line on standard output.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/device_link.h"
#include "app/program_options.h"
#include "app/trace_writer.h"
#include "cli/cli_face.h"
#include "cli/interrupts.h"
#include "cli/outcome.h"
#include "cli/reporter.h"
#include "loader/protocol.h"
#include "app/qt_event_pump.h"
#include "sim/fault_plan.h"

#if defined(_WIN32)
#include <io.h>
#define QRT_ISATTY(f) _isatty(_fileno(f))
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#define QRT_ISATTY(f) isatty(fileno(f))
#endif

namespace {

using qrt::cli::Command;
using qrt::cli::ExitCode;

constexpr const char* kProgram = "qrt-loader-cli";
// The longest --wait taken: an hour is already far more than any device needs to appear.
constexpr double kMaxWaitSeconds = 3600.0;
// How long the link thread gets to end after the run before the program gives up on it.
constexpr std::chrono::milliseconds kStopBound{2000};

const char* kHelpTail = R"(
Commands:
  info      Connect, greet the device and print the loader's version, the version now in
            the device and the version this program carries; then leave the device as it
            was: rewrite its version record with the version it reported, and restart it.
  upload    Connect, greet, write the carried image in 64-byte blocks, have the device
            confirm its check value, write the version record, read the versions back and
            restart the device.

Exit codes:
  0  success
  1  usage: a bad option or command, an option given twice, a fault plan that does not
     parse, or a trace file that cannot be written
  2  no device was opened within the wait
  3  the device was opened but the greeting could not be sent or the version query was
     not answered
  4  a block was not acknowledged
  5  the device did not confirm the check value
  6  the device stopped answering after the version record: no answer to the version
     query after it (upload), no acknowledgement of the record it was given back (info),
     or the restart request could not be sent
  7  the driver library asked for (--driver d2xx) could not be loaded and no device
     was opened
  8  the firmware image carried by the program could not be loaded (a broken build)
  9  this is a demonstration build and the device would be reached through a driver:
     it writes only to the simulated device (--simulate), so nothing was sent
  10 after the version record the device reports a version other than the carried one
  11 the run succeeded, but standard output or the --trace file could not be written in
     full
  130 interrupted (SIGINT, SIGTERM or SIGHUP): the message says what the device was left
     with

Output:
  Versions and the result go to standard output, progress and failures to standard error
  (a redrawn progress bar when it is a terminal, plain lines otherwise). Every failure is
  one sentence that says what happened and what to try, followed by the window's status
  text where it has one. With --json, standard output carries one JSON object per line,
  each with an "event" field: versions, blocks, block (one per acknowledged block),
  status, message, warning and, last, result (with "exit").

Trace lines (--trace FILE):
  <ms since start> <TX|RX> <raw frame bytes in hex> | <payload in hex> | <meaning>
)";

int Print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
    return 0;
}

// Standard input, output and error closed by the caller (`>&-`) are opened on the null device,
// so no file the program opens later (the trace) takes their place; true when standard output
// was one of them, which means nothing the program prints can reach anyone.
bool ReopenClosedStandardFiles() {
#if defined(_WIN32)
    return false;
#else
    bool outClosed = false;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == STDOUT_FILENO) outClosed = true;
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
    return outClosed;
#endif
}

int UsageError(const QString& problem) {
    Print(stderr, QString("%1: %2\nSee %1 --help.\n").arg(kProgram, problem));
    return static_cast<int>(ExitCode::Usage);
}

}  // namespace

int main(int argc, char** argv) {
    // First, before any thread exists: the interrupts' own thread takes SIGINT, SIGTERM and
    // SIGHUP from here on.
    qrt::cli::Interrupts& interrupts = qrt::cli::Interrupts::Install();
#if !defined(_WIN32)
    // A reader that goes away (`... --json | head -1`) must not kill the program in the middle
    // of an upload: a write to it then just fails, and the flow runs to its end.
    signal(SIGPIPE, SIG_IGN);
#endif
    const bool outClosed = ReopenClosedStandardFiles();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(kProgram);
    QCoreApplication::setApplicationVersion(QRT_PROGRAM_VERSION);
    const qrt::Release& release = qrt::CarriedRelease();

    QCommandLineParser parser;
    QString description =
        "QRT USB Interface loader, command line: shows the device's versions or writes the "
        "carried firmware into it, without a display.\n"
        "Without --simulate it looks for the real device through the driver that --driver "
        "chooses.";
    if (release.IsDemo()) description += "\n\n" + qrt::DemoHelpNotice(release);
    parser.setApplicationDescription(description);
    parser.addPositionalArgument("command", "info or upload (see Commands below).",
                                 "<info|upload>");
    const QCommandLineOption help({"h", "help"}, "Show this help.");
    const QCommandLineOption version({"v", "version"},
                                     "Show the program's version and the firmware it carries.");
    const QCommandLineOption wait(
        "wait",
        "How long to wait for the device to be opened before giving up (default 0.5, as the "
        "window does).",
        "SECONDS");
    const QCommandLineOption json("json",
                                  "Write one JSON object per line on standard output instead "
                                  "of human text.");
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(wait);
    parser.addOption(json);
    qrt::AddLinkOptions(parser);

    if (!parser.parse(qrt::NormaliseArguments(QCoreApplication::arguments()))) {
        return UsageError(parser.errorText());
    }
    if (parser.isSet(help)) {
        QString text = parser.helpText();
        // The usage line names the program, not the path it was started by.
        text.replace("Usage: " + QCoreApplication::arguments().value(0),
                     QString("Usage: ") + kProgram);
        return Print(stdout, text + kHelpTail + "\n" + qrt::DriverInUseLine(parser, release) +
                                 "\n\n" + QString::fromStdString(qrt::sim::FaultPlan::Help()) +
                                 "\n");
    }
    QString optionError;
    if (!qrt::CheckLinkOptions(parser, &optionError)) return UsageError(optionError);
    if (!qrt::CheckGivenOnce(parser, {"wait"}, &optionError)) return UsageError(optionError);
    if (parser.isSet(version)) return Print(stdout, qrt::VersionLine(kProgram, release) + "\n");

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) return UsageError("No command given: use info or upload.");
    if (positional.size() > 1) {
        return UsageError(
            QString("One command at a time; \"%1\" is one too many.").arg(positional.at(1)));
    }
    Command command;
    if (positional.front() == "info") {
        command = Command::Info;
    } else if (positional.front() == "upload") {
        command = Command::Upload;
    } else {
        return UsageError(
            QString("Unknown command \"%1\": use info or upload.").arg(positional.front()));
    }

    std::chrono::milliseconds pause = qrt::LoaderSession::kStartupPause;
    if (parser.isSet(wait)) {
        bool ok = false;
        const double seconds = parser.value(wait).toDouble(&ok);
        if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > kMaxWaitSeconds) {
            return UsageError(QString("--wait takes a number of seconds from 0 to %1, not \"%2\".")
                                  .arg(kMaxWaitSeconds)
                                  .arg(parser.value(wait)));
        }
        pause = std::chrono::milliseconds(std::llround(seconds * 1000.0));
    }

    qrt::cli::Reporter reporter(
        stdout, stderr,
        {.json = parser.isSet(json),
         .errIsTerminal = QRT_ISATTY(stderr) != 0,
         .carried = qrt::VersionText(release.versionMajor, release.versionMinor)});
    if (outClosed) reporter.MarkOutFailed(EBADF);
    qrt::cli::RunFacts facts;
    facts.command = command;
    facts.wait = pause;
    facts.carriedVersion = qrt::VersionText(release.versionMajor, release.versionMinor);

    qrt::DeviceLink device(qrt::ReadLinkOptions(parser, argc, argv), release);
    // A refused link (a demonstration build and a device reached through a driver) is never
    // opened: the session's start-up refuses it before any driver is loaded.
    std::string error;
    if (!device.Refused() && !device.Open(&error)) return UsageError(QString::fromStdString(error));

    // The reply waits run Qt's event loop, as the window's do: the same pump, so the waits end
    // on the same wake-ups, and the progress bar's timer fires while a reply is awaited.
    qrt::QtEventPump pump;
    qrt::cli::CliFace face(reporter, device.DriverName());
    qrt::LoaderSession session(face, qrt::SystemPacer(), pump, release);
    // An interrupt ends every wait of the flow at once and stops the flow where it is.
    session.SetStopFlag(&interrupts.Flag());
    interrupts.SetWake([&pump] { pump.Wake(); });

    // What the device has been left with so far, for the facts and for last words that an
    // interrupt may have to write without the program's help.
    const auto gather = [&] {
        facts.state = session.CurrentState();
        facts.lastStep = session.LastStep();
        facts.blocksDone = session.BlocksDone();
        facts.blockCount = session.BlockCount();
        const auto& v = session.LastVersions();
        facts.reportedVersion = qrt::VersionText(v.currentMajor, v.currentMinor);
    };
    face.SetProgressHook([&] {
        gather();
        facts.restartWritten = false;
        interrupts.SetFallback(qrt::cli::InterruptedSentence(facts));
    });
    facts.state = session.StartUp(device, pause);
    if (facts.state == qrt::LoaderSession::State::ImageFailed) {
        facts.imageProblem = session.ImageProblem();
    } else if (facts.state == qrt::LoaderSession::State::Ready) {
        if (command == Command::Info) {
            session.Cancel();
        } else {
            session.Upload();
        }
    }
    gather();
    // The last restart must reach the device before the program ends, or the device stays in
    // its loader; whether it did is part of the outcome. An interrupt does not wait for it.
    if (!interrupts.Raised()) session.WaitForRestart();
    facts.restartWritten = session.RestartWritten();
    facts.recordAcknowledged = session.RecordAcknowledged();
    interrupts.SetFallback(qrt::cli::InterruptedSentence(facts));
    if (!device.Stop(kStopBound)) {
        reporter.Warning("The link thread did not end within " +
                         qrt::cli::DurationText(kStopBound) + ".");
    }
    if (qrt::TraceWriter* trace = device.Trace(); trace && !trace->Close()) {
        reporter.Warning("The trace file \"" + trace->Path() +
                         "\" could not be written in full: " + trace->Problem() + ".");
        facts.outputProblem = "the trace file \"" + trace->Path() +
                              "\" could not be written in full (" + trace->Problem() + ")";
    }
    const auto outProblem = [&reporter] {
        return "standard output could not be written in full (" +
               std::string(std::strerror(reporter.OutError())) + ")";
    };
    if (reporter.OutError() != 0) facts.outputProblem = outProblem();
    facts.interrupted = interrupts.Raised();

    const auto& versions = session.LastVersions();
    facts.greetingFailed =
        facts.state == qrt::LoaderSession::State::NoLink &&
        session.LastStep() == qrt::protocol::RequestKind::Greeting;
    facts.driverName = device.DriverName();
    facts.driverLibraryMissing = qrt::cli::DriverLibraryMissing(device);
    if (facts.state == qrt::LoaderSession::State::NoDevice) {
        facts.accessProblem = device.AccessProblem();
    }
    facts.driverProblem = device.DriverProblem();
    facts.failedBlock = session.FailedBlock();
    facts.imageSize = session.Client().ImageSize;
    qrt::cli::Outcome outcome = qrt::cli::Judge(facts);
    const bool haveVersions = facts.state == qrt::LoaderSession::State::Finished ||
                              facts.state == qrt::LoaderSession::State::Restored;
    reporter.Result(command, outcome, facts.state, haveVersions ? &versions : nullptr,
                    facts.failedBlock, facts.blocksDone - 1);
    if (outcome.code == ExitCode::Success && reporter.OutError() != 0) {
        // Standard output could not take the result itself.
        facts.outputProblem = outProblem();
        outcome = qrt::cli::Judge(facts);
        reporter.LateFailure(outcome.sentence);
    }
    interrupts.SetWake({});
    return static_cast<int>(outcome.code);
}
