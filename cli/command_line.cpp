// Reading the command line of qrt-loader-cli.
#include "cli/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <cmath>
#include <string_view>
#include <tuple>

#include "app/program_options.h"
#include "app/translations.h"
#include "sim/fault_plan.h"

namespace qrt::cli {

namespace {

// The longest --wait taken: an hour is already far more than any device needs to appear.
constexpr double kMaxWaitSeconds = 3600.0;

// The help's texts, the options' descriptions and the usage errors go through the loaded
// translation, which is installed before the command line is read.
QString Tr(const char* text) { return QCoreApplication::translate("qrt::cli::CommandLine", text); }

// The help after the options: the commands, the exit codes (from their table) and the output.
const char* kHelpCommands = QT_TRANSLATE_NOOP("qrt::cli::CommandLine", R"(
Commands:
  info      Connect, greet the device and print the loader's version, the version now in
            the device and the version this program carries; then leave the device as it
            was: rewrite its version record with the version it reported, and restart it.
  upload    Connect, greet, write the carried image in 64-byte blocks, have the device
            confirm its check value, write the version record, read the versions back and
            restart the device. With --all: every attached QRT USB Interface at once, each
            on its own link, with a table of the results at the end.
  list      Every attached FTDI device, one line each: serial number, description,
            location, whether it is a QRT USB Interface and whether this user may open it.
  station   A production station: waits for devices and uploads to each QRT USB Interface
            as soon as it appears, prints its result and leaves that unit alone until it has
            been unplugged. Runs until Ctrl+C, which lets running uploads finish (a second
            Ctrl+C interrupts them), then prints the session's totals.
  report    Reads the production record (--db, or the station's own file) and prints its
            uploads, oldest first, chosen by --serial, --station, --result, --carried,
            --since and --until: a table, --json (one object per line) or --csv. With
            --summary: the uploads and units per day, station, carried version and result,
            and how many failed at which block. Never writes to the record.

Production record:
  upload, upload --all and station record each unit's upload with --db TARGET, committed
  before the unit is reported done. TARGET is an SQLite file's path or a PostgreSQL URI
  in libpq's form (postgresql://[user@][host][:port]/dbname[?param=value&...], a Unix
  socket folder as host=); a password never goes in it: PostgreSQL's password file
  (~/.pgpass) or service file gives it. The station records into its own SQLite file
  in the user's data folder unless --db says otherwise; --db none records nothing. A
  result the record cannot take waits in a spool in the user's data folder and is
  written as soon as the record can take it.

)");
const char* kHelpOutput = QT_TRANSLATE_NOOP("qrt::cli::CommandLine", R"(
Output:
  Versions and the result go to standard output, progress and failures to standard error
  (a redrawn progress bar when it is a terminal, plain lines otherwise). Every failure is
  one sentence that says what happened and what to try, followed by the window's status
  text where it has one. With --json, standard output carries one JSON object per line,
  each with an "event" field: versions, blocks, block (one per acknowledged block),
  status, message, warning and, last, result (with "exit"). With several devices
  (upload --all, station) every device's event carries "serial", and the last line is a
  summary event; list --json gives one device event per device.

Trace lines (--trace FILE):
  <ms since start> <TX|RX> <raw frame bytes in hex> | <payload in hex> | <meaning>
)");

// "Exit codes:" and every code with its meaning, each line of a meaning below its code.
QString ExitCodesHelp() {
    QString text = Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine", "Exit codes:")) + "\n";
    for (const ExitCodeEntry& entry : ExitCodes()) {
        const QString code = QString::number(static_cast<int>(entry.code));
        const QStringList lines =
            QCoreApplication::translate(kExitCodeContext, entry.meaning).split('\n');
        text += "  " + code.leftJustified(2) + " " + lines.front() + "\n";
        for (qsizetype i = 1; i < lines.size(); ++i) text += "     " + lines.at(i) + "\n";
    }
    return text;
}

CommandLine Answer(const QString& text, bool toStdout, ExitCode code) {
    CommandLine answer;
    answer.text = text.toStdString();
    answer.toStdout = toStdout;
    answer.code = code;
    return answer;
}

CommandLine Usage(const QString& problem) {
    return Answer(QString::fromStdString(UsageText(problem.toStdString())), false, ExitCode::Usage);
}

// The forms a command takes: upload is one form alone and another with --all.
enum Form : unsigned {
    kInfo = 1u << 0,
    kUpload = 1u << 1,
    kUploadAll = 1u << 2,
    kList = 1u << 3,
    kStation = 1u << 4,
    kReport = 1u << 5,
    // The forms that reach devices: all but the report, which reads the production record.
    kEveryForm = kInfo | kUpload | kUploadAll | kList | kStation,
};

const char* FormName(unsigned form) {
    switch (form) {
        case kInfo:
            return "info";
        case kUpload:
            return "upload";
        case kUploadAll:
            return "upload --all";
        case kList:
            return "list";
        case kReport:
            return "report";
        default:
            return "station";
    }
}

// Where each option works. Anywhere else it is a usage error, so no command takes an option
// only to do nothing with it: list opens no device (no wait, timer or progress), one wire is
// traced, --serial picks the one device of info and upload, and the log is of uploads.
struct OptionUse {
    const char* name;   // the parser's name
    const char* shown;  // as the user writes it
    unsigned forms;
};
constexpr OptionUse kOptionUses[] = {
    {"wait", "--wait", kInfo | kUpload | kUploadAll | kStation},
    {"json", "--json", kEveryForm | kReport},
    {"quiet", "-q", kInfo | kUpload | kUploadAll | kStation},
    {"verbose", "-v", kEveryForm | kReport},
    {"trace", "--trace", kInfo | kUpload},
    {"driver", "--driver", kEveryForm},
    {"latency-timer", "--latency-timer", kInfo | kUpload | kUploadAll | kStation},
    {"lang", "--lang", kEveryForm | kReport},
    {"serial", "--serial", kInfo | kUpload | kReport},
    {"simulate", "--simulate", kEveryForm},
    {"simulate-device", "--simulate-device", kEveryForm},
    {"all", "--all", kUploadAll},
    {"log", "--log", kUpload | kUploadAll | kStation},
    {"db", "--db", kUpload | kUploadAll | kStation | kReport},
    {"station-name", "--station-name", kUpload | kUploadAll | kStation},
    {"station", "--station", kReport},
    {"result", "--result", kReport},
    {"carried", "--carried", kReport},
    {"since", "--since", kReport},
    {"until", "--until", kReport},
    {"csv", "--csv", kReport},
    {"summary", "--summary", kReport},
};

// "info or upload (without --all)", "info, upload or station": the forms an option goes with.
QString FormsText(unsigned forms) {
    QStringList names;
    for (const unsigned form : {kInfo, kUpload, kUploadAll, kList, kStation, kReport}) {
        if ((forms & form) == 0) continue;
        if (form == kUploadAll && (forms & kUpload) != 0) continue;  // said by "upload"
        if (form == kUpload && (forms & kUploadAll) == 0) {
            names << Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine", "upload (without --all)"));
        } else if (form == kUploadAll && forms == kUploadAll) {
            names << "upload";  // --all itself: it makes the form
        } else {
            names << FormName(form);
        }
    }
    QString text = names.value(0);
    for (qsizetype i = 1; i < names.size(); ++i) {
        text = (i + 1 == names.size() ? Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine", "%1 or %2"))
                                      : Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine", "%1, %2")))
                   .arg(text, names.at(i));
    }
    return text;
}

// The first option given that does not go with `form`, as one sentence; empty when all do.
QString OptionNotForForm(const QCommandLineParser& parser, unsigned form) {
    for (const OptionUse& use : kOptionUses) {
        if ((use.forms & form) != 0) continue;
        // -vv is -v given twice, and --simulate=PLAN is --simulate.
        const bool given =
            parser.isSet(use.name) ||
            (std::string_view(use.name) == "verbose" && parser.isSet("vv")) ||
            (std::string_view(use.name) == "simulate" && parser.isSet("simulate-plan"));
        if (!given) continue;
        return Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                                    "%1 does not go with %2: give it with %3."))
            .arg(use.shown, FormName(form), FormsText(use.forms));
    }
    return {};
}

std::optional<Command> ParseCommand(const QString& word) {
    for (const Command command :
         {Command::Info, Command::Upload, Command::List, Command::Station, Command::Report}) {
        if (word == CommandName(command)) return command;
    }
    return std::nullopt;
}

// A report's --since or --until: a day (2026-12-21) or a time (2026-12-21T08:30, seconds and
// milliseconds optional), in UTC unless it names its offset (Z, +03:00). A day given to --until
// is taken whole: the period ends where the next day begins.
std::optional<RecordTime> ParseReportTime(const QString& text, bool until) {
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid() && text.size() == 10) {
        const QDateTime start = day.addDays(until ? 1 : 0).startOfDay(Qt::UTC);
        return RecordTime(std::chrono::milliseconds(start.toMSecsSinceEpoch()));
    }
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid() || !text.contains('T')) return std::nullopt;
    if (time.timeSpec() == Qt::LocalTime) time.setTimeSpec(Qt::UTC);
    return RecordTime(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

}  // namespace

std::string UsageText(const std::string& problem) {
    return std::string(kProgram) + ": " + problem + "\n" +
           Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine", "See %1 --help."))
               .arg(kProgram)
               .toStdString() +
           "\n";
}

CommandLine ParseCommandLine(const QStringList& arguments, const Release& release, int argc,
                             char** argv) {
    QCommandLineParser parser;
    QString description = Tr(
        QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                          "QRT USB Interface loader, command line: shows the device's versions or "
                          "writes the carried firmware into it, without a display.\nWithout "
                          "--simulate it looks for the real device through the driver that "
                          "--driver chooses."));
    if (release.IsDemo()) description += "\n\n" + DemoHelpNotice(release);
    parser.setApplicationDescription(description);
    parser.addPositionalArgument(
        "command",
        Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                             "info, upload, list, station or report (see Commands below).")),
        "<info|upload|list|station|report>");
    const QCommandLineOption help(
        {"h", "help"}, Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine", "Show this help.")));
    const QCommandLineOption version(
        {"V", "version"},
        Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                             "Show the program's version and the firmware it carries.")));
    const QCommandLineOption quiet(
        {"q", "quiet"},
        Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                             "Show no progress: only the result and what went wrong.")));
    const QCommandLineOption wait(
        "wait",
        Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                             "How long to wait for the device to be opened before giving up "
                             "(default 0.5, as the window does).")),
        "SECONDS");
    const QCommandLineOption json(
        "json", Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                                     "Write one JSON object per line on standard output instead "
                                     "of human text.")));
    const QCommandLineOption all(
        "all", Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                                    "upload: every attached QRT USB Interface at once, each on "
                                    "its own link.")));
    const QCommandLineOption log(
        "log",
        Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                             "upload, station: append one JSON line per device per upload to FILE "
                             "(time, serial number, location, versions, the carried image's "
                             "SHA-256, result, exit code, failed block, duration), each synced to "
                             "the disk before the device is reported done.")),
        "FILE");
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(wait);
    parser.addOption(json);
    parser.addOption(quiet);
    AddVerbosityOption(parser);
    AddLinkOptions(parser);
    const QCommandLineOption db(
        "db",
        Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                             "upload, station, report: the production record, an SQLite file or "
                             "a postgresql:// URI (no password in it); none records nothing. "
                             "Without it the station and the report use the station's own file "
                             "in the user's data folder.")),
        "TARGET");
    const QCommandLineOption stationName(
        "station-name",
        Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                             "upload, station: the station's name in the production record "
                             "(default: this machine's host name).")),
        "NAME");
    const QCommandLineOption station(
        "station",
        Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                             "report: only the uploads of the station NAME.")),
        "NAME");
    const QCommandLineOption result(
        "result",
        Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                             "report: only the uploads that succeeded (ok) or failed "
                             "(failed).")),
        "ok|failed");
    const QCommandLineOption carried(
        "carried",
        Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                             "report: only the uploads of the carried version "
                             "VERSION (3.1).")),
        "VERSION");
    const QCommandLineOption since(
        "since",
        Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                             "report: only the uploads that ended at or after TIME (a "
                             "day, 2026-12-21, or a time, 2026-12-21T08:30; UTC unless "
                             "it says +HH:MM).")),
        "TIME");
    const QCommandLineOption until(
        "until",
        Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                             "report: only the uploads that ended before TIME (a day "
                             "given is included whole).")),
        "TIME");
    const QCommandLineOption csv(
        "csv", Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                                    "report: comma-separated values (RFC 4180) with a header "
                                    "line, for a spreadsheet.")));
    const QCommandLineOption summary(
        "summary", Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                                        "report: the totals per day, station, carried version "
                                        "and result, and the failed blocks per station.")));
    parser.addOption(all);
    parser.addOption(log);
    parser.addOption(db);
    parser.addOption(stationName);
    parser.addOption(station);
    parser.addOption(result);
    parser.addOption(carried);
    parser.addOption(since);
    parser.addOption(until);
    parser.addOption(csv);
    parser.addOption(summary);

    if (!parser.parse(NormaliseArguments(arguments))) {
        return Usage(parser.errorText());
    }
    if (parser.isSet(help)) {
        QString text = parser.helpText();
        // The usage line names the program, not the path it was started by.
        text.replace("Usage: " + arguments.value(0), QString("Usage: ") + kProgram);
        return Answer(text + Tr(kHelpCommands) + ExitCodesHelp() + Tr(kHelpOutput) + "\n" +
                          DriverInUseLine(parser, release) + "\n\n" + FaultPlanHelp() + "\n",
                      true, ExitCode::Success);
    }
    QString optionError;
    if (!CheckLinkOptions(parser, &optionError)) return Usage(optionError);
    if (!CheckValuesGivenOnce(parser,
                              {wait, log, db, stationName, station, result, carried, since, until},
                              &optionError)) {
        return Usage(optionError);
    }
    if (parser.isSet(quiet) && Verbosity(parser) > 0) {
        return Usage(
            Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                                 "-q asks for less output and -v for more: give one of them.")));
    }
    if (parser.isSet(version)) {
        return Answer(VersionLine(kProgram, release) + "\n", true, ExitCode::Success);
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return Usage(Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                                          "No command given: use info, upload, list, station or "
                                          "report.")));
    if (positional.size() > 1) {
        return Usage(Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                                          "One command at a time; \"%1\" is one too many."))
                         .arg(positional.at(1)));
    }
    const std::optional<Command> command = ParseCommand(positional.front());
    if (!command) {
        return Usage(Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                                          "Unknown command \"%1\": use info, upload, list, "
                                          "station or report."))
                         .arg(positional.front()));
    }
    const unsigned form = *command == Command::Info      ? kInfo
                          : *command == Command::List    ? kList
                          : *command == Command::Station ? kStation
                          : *command == Command::Report  ? kReport
                          : parser.isSet(all)            ? kUploadAll
                                                         : kUpload;
    if (const QString problem = OptionNotForForm(parser, form); !problem.isEmpty()) {
        return Usage(problem);
    }
    if (parser.isSet(log) && parser.value(log).isEmpty()) {
        return Usage(Tr(QT_TRANSLATE_NOOP(
            "qrt::cli::CommandLine", "--log needs the name of a file; an empty name is none.")));
    }

    RunRequest run;
    run.command = *command;
    if (parser.isSet(db)) {
        Text error;
        run.db = ParseRecordTarget(QFile::encodeName(parser.value(db)).toStdString(), &error);
        if (!run.db) return Usage(QString::fromStdString(Shown(error)));
    }
    if (parser.isSet(stationName)) {
        run.stationName = parser.value(stationName).toStdString();
        if (run.stationName.empty()) {
            return Usage(Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                                              "--station-name needs a name; an empty one is "
                                              "none.")));
        }
    }
    if (form == kReport) {
        if (parser.isSet(json) + parser.isSet(csv) > 1) {
            return Usage(Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                                              "--json and --csv are two forms of one report: "
                                              "give one of them.")));
        }
        run.csv = parser.isSet(csv);
        run.summary = parser.isSet(summary);
        if (parser.isSet("serial")) run.filter.serial = parser.value("serial").toStdString();
        if (parser.isSet(station)) run.filter.station = parser.value(station).toStdString();
        if (parser.isSet(carried)) run.filter.carriedVersion = parser.value(carried).toStdString();
        if (parser.isSet(result)) {
            const QString value = parser.value(result);
            if (value != kResultOk && value != kResultFailed) {
                return Usage(Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                                                  "--result takes ok or failed, not \"%1\"."))
                                 .arg(value));
            }
            run.filter.result = value.toStdString();
        }
        for (const auto& [option, isUntil, field] : {std::tuple{&since, false, &run.filter.since},
                                                     std::tuple{&until, true, &run.filter.until}}) {
            if (!parser.isSet(*option)) continue;
            *field = ParseReportTime(parser.value(*option), isUntil);
            if (!*field) {
                return Usage(Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                                                  "--%1 takes a day (2026-12-21) or a time "
                                                  "(2026-12-21T08:30), not \"%2\"."))
                                 .arg(option->names().front(), parser.value(*option)));
            }
        }
    }
    if (parser.isSet(wait)) {
        bool ok = false;
        const double seconds = parser.value(wait).toDouble(&ok);
        if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > kMaxWaitSeconds) {
            return Usage(Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                                              "--wait takes a number of seconds from 0 to %1, not "
                                              "\"%2\"."))
                             .arg(kMaxWaitSeconds)
                             .arg(parser.value(wait)));
        }
        run.wait = std::chrono::milliseconds(std::llround(seconds * 1000.0));
    }
    run.json = parser.isSet(json);
    run.quiet = parser.isSet(quiet);
    run.verbosity = Verbosity(parser);
    run.all = parser.isSet(all);
    run.logFile = QFile::encodeName(parser.value(log)).toStdString();
    run.link = ReadLinkOptions(parser, argc, argv);
    // info and upload of one device: without --serial only the one QRT USB Interface attached
    // is opened, so a bench with several never has the wrong one written.
    if ((form == kInfo || form == kUpload) && run.link.serialNumber.empty()) {
        run.link.pick = DevicePick::Only;
    }
    CommandLine line;
    line.run = run;
    return line;
}

}  // namespace qrt::cli
