// Reading the command line of qrt-loader-cli.
#include "cli/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>
#include <tuple>
#include <vector>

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

// What each command does, for --help's list and its own help (help COMMAND): lines of at most
// 78 columns once indented by 12.
struct CommandHelp {
    const char* name;
    const char* text;
};
constexpr CommandHelp kCommandHelp[] = {
    {"info", QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                               "Connect, greet the device and print the loader's version, the "
                               "version now in\nthe device and the version this program carries; "
                               "then leave the device as it\nwas: rewrite its version record with "
                               "the version it reported, and restart it.")},
    {"upload", QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                                 "Connect, greet, write the carried image in 64-byte blocks, have "
                                 "the device\nconfirm its check value, write the version record, "
                                 "read the versions back and\nrestart the device. With --all: "
                                 "every attached QRT USB Interface at once, each\non its own link, "
                                 "with a table of the results at the end.")},
    {"list", QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                               "Every attached FTDI device, one line each: serial number, "
                               "description,\nlocation, whether it is a QRT USB Interface and "
                               "whether this user may open it.")},
    {"station", QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                                  "A production station: waits for devices and uploads to each "
                                  "QRT USB Interface\nas soon as it appears, prints its result and "
                                  "leaves that unit alone until it has\nbeen unplugged. Runs until "
                                  "Ctrl+C, which lets running uploads finish (a second\nCtrl+C "
                                  "interrupts them), then prints the session's totals.")},
    {"report", QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                                 "Reads the production record (--db, or the station's own file) "
                                 "and prints its\nuploads, oldest first, chosen by --serial, "
                                 "--station, --result, --carried,\n--since and --until: a table, "
                                 "--json (one object per line) or --csv. With\n--summary: the "
                                 "uploads and units per day, station, carried version and result,"
                                 "\nand how many failed at which block. Never writes to the "
                                 "record.")},
    {"help", QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                               "This help; help COMMAND for one command and the options it takes,\n"
                               "help simulate for the simulated device's fault plans, help output\n"
                               "for what the program writes where.")},
};

// help report: how the uploads are recorded, after the report's own entry.
const char* kHelpRecord = QT_TRANSLATE_NOOP("qrt::cli::CommandLine", R"(Production record:
  upload, upload --all and station record each unit's upload with --db TARGET, committed
  before the unit is reported done. TARGET is an SQLite file's path or a PostgreSQL URI
  in libpq's form (postgresql://[user@][host][:port]/dbname[?param=value&...], a Unix
  socket folder as host=); a password never goes in it: PostgreSQL's password file
  (~/.pgpass) or service file gives it. The station records into its own SQLite file
  in the user's data folder unless --db says otherwise; --db none records nothing. A
  result the record cannot take waits in a spool in the user's data folder and is
  written as soon as the record can take it.
)");

// A command's line in a list: its name, then its text, every line of it indented alike.
QString CommandEntry(const CommandHelp& command) {
    const QStringList lines = Tr(command.text).split('\n');
    QString entry = "  " + QString(command.name).leftJustified(10) + lines.front() + "\n";
    for (qsizetype i = 1; i < lines.size(); ++i) entry += QString(12, ' ') + lines.at(i) + "\n";
    return entry;
}

QString CommandsHelp() {
    QString text = "\n" + Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine", "Commands:")) + "\n";
    for (const CommandHelp& command : kCommandHelp) text += CommandEntry(command);
    return text + "\n";
}

// Qt's own texts of its option parser, in Qt's translation: its help's "Usage: %1" and
// "Options:" headings, which the help topics take up. Named here, not written in the calls, so
// the program's translation does not take them for its own.
QString QtParserText(const char* text) {
    constexpr const char* kQtParser = "QCommandLineParser";
    return QCoreApplication::translate(kQtParser, text);
}
constexpr const char* kQtUsage = "Usage: %1";
constexpr const char* kQtOptions = "Options:";
constexpr const char* kQtOptionsMark = "[options]";

// help output: where the versions, the progress, the failures and the JSON events go.
const char* kHelpOutput = QT_TRANSLATE_NOOP("qrt::cli::CommandLine", R"(Output:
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
    kHelp = 1u << 6,  // help [TOPIC]: takes only --lang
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
        case kHelp:
            return "help";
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
    {"lang", "--lang", kEveryForm | kReport | kHelp},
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

// The option entries of Qt's help text ("  -h, --help   Show this help." and the lines that
// continue it) whose long name `keep` takes, under Qt's own heading.
QString OptionsSection(const QString& help, const std::function<bool(const QString&)>& keep) {
    static const QRegularExpression kLongName("--([a-z-]+)");
    QString section;
    bool kept = false;
    for (const QString& line : help.split('\n')) {
        if (line.startsWith("  -")) {
            // The names end where the description's column starts.
            const qsizetype end = line.indexOf("  ", 2);
            const QRegularExpressionMatch name = kLongName.match(line.left(end));
            kept = name.hasMatch() && keep(name.captured(1));
        } else if (!line.startsWith("   ")) {
            kept = false;
        }
        if (kept) section += line + "\n";
    }
    return QtParserText(kQtOptions) + "\n" + section;
}

// The word of `choices` nearest to `word`, when one is near enough to be what was meant.
std::optional<QString> Suggestion(const QString& word, const QStringList& choices) {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(choices.size()));
    for (const QString& choice : choices) names.push_back(choice.toStdString());
    const std::optional<std::string> nearest = NearestWord(word.toStdString(), names);
    if (!nearest) return std::nullopt;
    return QString::fromStdString(*nearest);
}

const QStringList kCommandWords = {"info", "upload", "list", "station", "report", "help"};
const QStringList kHelpTopics = {"info",   "upload",   "list",  "station",
                                 "report", "simulate", "output"};

// help, help COMMAND, help simulate, help output: `topic` the words after help.
CommandLine HelpTopic(const QStringList& topic, const QString& qtHelp, const QString& fullHelp) {
    if (topic.isEmpty()) return Answer(fullHelp, true, ExitCode::Success);
    if (topic.size() > 1) {
        return Usage(Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                                          "help takes one topic; \"%1\" is one too many."))
                         .arg(topic.at(1)));
    }
    const QString& word = topic.front();
    const QString usage = QtParserText(kQtUsage).arg(kProgram);
    if (word == "simulate") {
        return Answer(usage + " " + QtParserText(kQtOptionsMark) +
                          " --simulate[=PLAN] <info|upload|list|station>\n\n" + FaultPlanHelp() +
                          "\n" +
                          OptionsSection(qtHelp,
                                         [](const QString& name) {
                                             return name == "simulate" || name == "simulate-device";
                                         }),
                      true, ExitCode::Success);
    }
    if (word == "output") return Answer(Tr(kHelpOutput), true, ExitCode::Success);
    for (const CommandHelp& command : kCommandHelp) {
        if (word != command.name || word == "help") continue;
        const unsigned forms = word == "info"     ? kInfo
                               : word == "upload" ? kUpload | kUploadAll
                               : word == "list"   ? kList
                               : word == "report" ? kReport
                                                  : kStation;
        const QString options = OptionsSection(qtHelp, [forms](const QString& name) {
            if (name == "help") return true;
            for (const OptionUse& use : kOptionUses) {
                if (name == use.name) return (use.forms & forms) != 0;
            }
            return false;
        });
        const QString record = word == "report" ? Tr(kHelpRecord) + "\n" : QString();
        return Answer(usage + " " + QtParserText(kQtOptionsMark) + " " + word + "\n" +
                          CommandEntry(command) + "\n" + record + options,
                      true, ExitCode::Success);
    }
    if (const auto nearest = Suggestion(word, kHelpTopics)) {
        return Usage(Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                                          "Unknown help topic \"%1\"; did you mean %2?"))
                         .arg(word, *nearest));
    }
    return Usage(Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                                      "Unknown help topic \"%1\": use info, upload, list, "
                                      "station, report, simulate or output."))
                     .arg(word));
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

std::size_t EditDistance(std::string_view a, std::string_view b) {
    // Optimal string alignment: an insertion, a deletion, a change or two neighbours swapped
    // is one edit each, as a typing slip is.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

std::optional<std::string> NearestWord(const std::string& word,
                                       const std::vector<std::string>& choices) {
    // Near enough: one edit in a short word, two from five letters on, never half the word.
    const std::size_t allowed = word.size() < 3 ? 0 : word.size() < 5 ? 1 : 2;
    std::optional<std::string> nearest;
    std::size_t best = allowed + 1;
    bool tie = false;
    for (const std::string& choice : choices) {
        const std::size_t distance = EditDistance(word, choice);
        if (distance == 0) return std::nullopt;  // a word that is known needs no suggestion
        if (distance < best) {
            best = distance;
            nearest = choice;
            tie = false;
        } else if (distance == best) {
            tie = true;
        }
    }
    // Two choices as near as each other: guessing between them would mislead.
    if (tie || best > allowed) return std::nullopt;
    return nearest;
}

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
                             "info, upload, list, station, report or help (see Commands "
                             "below).")),
        "<info|upload|list|station|report|help>");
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
        // A mistyped option gets the one it most likely meant; any other problem Qt's words.
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            QStringList known;
            for (const OptionUse& use : kOptionUses) known << use.name;
            known << "help"
                  << "version";
            if (const auto nearest = Suggestion(unknown.front(), known)) {
                const QString dashes = unknown.front().size() == 1 ? "-" : "--";
                return Usage(Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                                                  "Unknown option %1; did you mean %2?"))
                                 .arg(dashes + unknown.front(), "--" + *nearest));
            }
        }
        return Usage(parser.errorText());
    }
    // Qt's help text with the usage line naming the program, not the path it was started by.
    QString qtHelp = parser.helpText();
    qtHelp.replace(QtParserText(kQtUsage).arg(arguments.value(0)),
                   QtParserText(kQtUsage).arg(kProgram));
    const QString fullHelp =
        qtHelp + CommandsHelp() + ExitCodesHelp() + "\n" + DriverInUseLine(parser, release) + "\n";
    if (parser.isSet(help)) return Answer(fullHelp, true, ExitCode::Success);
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
                                          "No command given: use info, upload, list, station, "
                                          "report or help.")));
    if (positional.front() == "help") {
        if (const QString problem = OptionNotForForm(parser, kHelp); !problem.isEmpty())
            return Usage(problem);
        return HelpTopic(positional.mid(1), qtHelp, fullHelp);
    }
    if (positional.size() > 1) {
        return Usage(Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                                          "One command at a time; \"%1\" is one too many."))
                         .arg(positional.at(1)));
    }
    const std::optional<Command> command = ParseCommand(positional.front());
    if (!command) {
        if (const auto nearest = Suggestion(positional.front(), kCommandWords)) {
            return Usage(Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                                              "Unknown command \"%1\"; did you mean %2?"))
                             .arg(positional.front(), *nearest));
        }
        return Usage(Tr(QT_TRANSLATE_NOOP("qrt::cli::CommandLine",
                                          "Unknown command \"%1\": use info, upload, list, "
                                          "station, report or help."))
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
