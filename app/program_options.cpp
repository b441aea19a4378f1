// Shared command-line options of the window and the command line.
#include "app/program_options.h"

#include <QFile>
#include <cstring>
#include <optional>
#include <set>

#include "app/carried_image.h"
#include "app/translations.h"
#include "base/device_text.h"
#include "link/usb_thread.h"
#include "loader/loader_client.h"
#include "sim/fault_plan.h"
#include "sim/sim_bus.h"

namespace qrt {

namespace {
// The names are written without dashes, as QCommandLineParser takes them; RawOptionValue puts the
// dashes back to search argv. NormaliseArguments and LanguageArgument spell "--simulate=" and
// "--lang" out in full, so a renamed option has to change there too.
const char* kSimulate = "simulate";
const char* kSimulatePlan = "simulate-plan";
const char* kTrace = "trace";
const char* kDriver = "driver";
const char* kLatencyTimer = "latency-timer";
const char* kLanguage = "lang";
const char* kSerial = "serial";
const char* kSimulateDevice = "simulate-device";

// The options' descriptions and the usage errors go through the loaded translation, which is
// installed before the parser is made.
QString Tr(const char* text) { return QCoreApplication::translate("qrt::ProgramOptions", text); }

// The --latency-timer value: 0, or a whole number of milliseconds the chip accepts.
std::optional<int> LatencyTimerMs(const QCommandLineParser& parser) {
    // Base 10 is fixed: "010" is ten and "0x10" is refused. An empty value or trailing text such
    // as "16ms" also clears `ok` and gives no value.
    bool ok = false;
    const int ms = parser.value(kLatencyTimer).trimmed().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    // Zero means "leave the chip's own value", not a length of time, so it is accepted before the
    // range is looked at. Both ends of that range are themselves allowed.
    if (ms == 0) return 0;
    if (ms < USBThread::kMinLatencyTimer.count() || ms > USBThread::kMaxLatencyTimer.count()) {
        return std::nullopt;
    }
    return ms;
}
}  // namespace

// Splits --simulate=PLAN in two before the parser sees it, because --simulate is declared without
// a value and the parser would refuse one. "--simulate=noreply-block:100" becomes "--simulate" and
// "--simulate-plan=noreply-block:100"; a plain --simulate and every other argument pass through
// unchanged, in their order.
QStringList NormaliseArguments(const QStringList& arguments) {
    QStringList out;
    for (const QString& argument : arguments) {
        if (argument.startsWith("--simulate=")) {
            // sizeof counts the literal's closing NUL, 12 in all, so one less is the 11 characters
            // to skip. With nothing after the "=", the plan option is still passed on, with an
            // empty value.
            out << "--simulate"
                << "--simulate-plan=" + argument.mid(int(sizeof("--simulate=")) - 1);
        } else {
            out << argument;
        }
    }
    return out;
}

namespace {

// The options AddLinkOptions adds, with their descriptions in the loaded translation, in the
// words of the program whose help shows them.
QList<QCommandLineOption> LinkOptionList(OptionsFor program = OptionsFor::CommandLine) {
    // Only the wording depends on the program. Names and value names are the same for both, which
    // is why CheckLinkOptions can use the list with its default argument whichever program is
    // running.
    const bool window = program == OptionsFor::Window;
    QList<QCommandLineOption> options;
    // The window's help lists the fault plans after the options; the command line's gives them
    // a help topic of their own.
    options.append(QCommandLineOption(
        kSimulate,
        window ? Tr(QT_TRANSLATE_NOOP("qrt::ProgramOptions",
                                      "Talk to the built-in simulated device instead of a real "
                                      "one. --simulate=PLAN gives it a fault plan, e.g. "
                                      "--simulate=noreply-block:100 (see below)."))
               : Tr(QT_TRANSLATE_NOOP("qrt::ProgramOptions",
                                      "Talk to the built-in simulated device instead of a real "
                                      "one. --simulate=PLAN gives it a fault plan, e.g. "
                                      "--simulate=noreply-block:100 (see qrt-loader-cli help "
                                      "simulate)."))));
    // This option exists to carry the plan NormaliseArguments cut off --simulate=PLAN. It stays
    // out of the help, so its description is not translated.
    QCommandLineOption plan(kSimulatePlan, "The simulated device's fault plan.", "PLAN");
    plan.setFlags(QCommandLineOption::HiddenFromHelp);
    options.append(plan);
    options.append(QCommandLineOption(
        kTrace,
        Tr(QT_TRANSLATE_NOOP("qrt::ProgramOptions",
                             "Write every frame sent and received to FILE, one line each.")),
        "FILE"));
    // With "auto" as the parser's default, value() gives a usable driver name even when --driver
    // is absent, while isSet() stays false. CheckLinkOptions relies on both: it parses the value
    // unconditionally, but refuses --driver beside a simulation only when it was really given.
    options.append(QCommandLineOption(
        kDriver,
        Tr(QT_TRANSLATE_NOOP("qrt::ProgramOptions",
                             "How to reach a real device: d2xx (FTDI's D2XX library), libftdi (the "
                             "open libftdi1 driver) or auto (the D2XX library when it loads, "
                             "otherwise libftdi1; the default).")),
        "DRIVER", "auto"));
    // The limits in this text are the constants LatencyTimerMs checks against, so the help cannot
    // drift from what is accepted. The default is handed over as text because the parser holds
    // every value as a string.
    options.append(QCommandLineOption(
        kLatencyTimer,
        Tr(QT_TRANSLATE_NOOP("qrt::ProgramOptions",
                             "The FTDI chip's latency timer in milliseconds, set after each open: "
                             "%1 to %2, or 0 to leave the chip's own value (16 ms on a freshly "
                             "plugged chip). A short reply waits in the chip until the timer runs "
                             "out; default %3."))
            .arg(USBThread::kMinLatencyTimer.count())
            .arg(USBThread::kMaxLatencyTimer.count())
            .arg(USBThread::kDefaultLatencyTimer.count()),
        "MS", QString::number(USBThread::kDefaultLatencyTimer.count())));
    options.append(QCommandLineOption(
        kLanguage,
        Tr(QT_TRANSLATE_NOOP("qrt::ProgramOptions",
                             "The language of the texts, instead of the system's: en for English, "
                             "ru for Russian, C for the texts as written (Russian in the window, "
                             "English on the command line); another language keeps them as "
                             "written. Output for scripts (--json, the trace, the log) is never "
                             "translated.")),
        "LANG"));
    // The window has no list command: its reader is told where the serial numbers are found.
    options.append(QCommandLineOption(
        kSerial,
        window ? Tr(QT_TRANSLATE_NOOP("qrt::ProgramOptions",
                                      "Open the QRT USB Interface with this USB serial number, not "
                                      "the first one found: as qrt-loader-cli list shows it, or as "
                                      "printed on the device's label."))
               : Tr(QT_TRANSLATE_NOOP("qrt::ProgramOptions",
                                      "Open the QRT USB Interface with this USB serial number, as "
                                      "the list command shows it, not the first one found.")),
        "SN"));
    // The one option with a value that may be repeated: CheckValuesGivenOnce passes over it by
    // name, and its readers take parser.values(), not value(), which would give the last one
    // alone.
    options.append(QCommandLineOption(
        kSimulateDevice,
        window ? Tr(QT_TRANSLATE_NOOP(
                     "qrt::ProgramOptions",
                     "One of several simulated devices, with its serial number and, after "
                     "=, its own fault plan: --simulate-device QRT00001 --simulate-device "
                     "QRT00002=noreply-block:10. Give it once per device; it implies "
                     "--simulate, whose plan the devices without one take. The serial "
                     "number may hold any byte, written as qrt-loader-cli list shows it "
                     "(\\xNN, a backslash as \\\\), a space or = as \\x20 or \\x3d; \"\" is "
                     "an empty one."))
               : Tr(QT_TRANSLATE_NOOP(
                     "qrt::ProgramOptions",
                     "One of several simulated devices, with its serial number and, after "
                     "=, its own fault plan: --simulate-device QRT00001 --simulate-device "
                     "QRT00002=noreply-block:10. Give it once per device; it implies "
                     "--simulate, whose plan the devices without one take. The serial "
                     "number may hold any byte, written as the list command shows it "
                     "(\\xNN, a backslash as \\\\), a space or = as \\x20 or \\x3d; \"\" is "
                     "an empty one.")),
        "SN[=PLAN]"));
    return options;
}

}  // namespace

// Has to run before the parser parses: CheckLinkOptions and ReadLinkOptions look these names up,
// and the parser knows only options that were added to it.
void AddLinkOptions(QCommandLineParser& parser, OptionsFor program) {
    for (const QCommandLineOption& option : LinkOptionList(program)) parser.addOption(option);
}

void AddVerbosityOption(QCommandLineParser& parser) {
    parser.addOption(QCommandLineOption(
        {"v", "verbose"},
        Tr(QT_TRANSLATE_NOOP("qrt::ProgramOptions",
                             "Say on standard error which driver is used and when the device is "
                             "opened and closed; given twice (-vv), also every time-out and every "
                             "new attempt to open the device."))));
    // Where single-dash words are long options (the window, for Qt's own), -vv is one word.
    QCommandLineOption twice("vv", "-v given twice.");
    // Hidden because the help already explains -vv under -v; a second entry would look like a
    // separate option.
    twice.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(twice);
}

// optionNames() holds one entry for each time an option was given, in the spelling used, so the
// spellings are added up. "-v --verbose" gives 2; "-vv" gives 2 whether the parser reads it as one
// word or as two short options; "-vv -v" gives 3.
int Verbosity(const QCommandLineParser& parser) {
    const QStringList given = parser.optionNames();
    return static_cast<int>(given.count("v") + given.count("verbose") + 2 * given.count("vv"));
}

// Counts each name exactly as spelled, so an option with several names is not caught when it is
// given once under each; CheckValuesGivenOnce adds those up. `error` must not be null, and is
// written only when the result is false.
bool CheckGivenOnce(const QCommandLineParser& parser, const QStringList& names, QString* error) {
    const QStringList given = parser.optionNames();
    for (const QString& name : names) {
        // --simulate=PLAN arrives as --simulate and --simulate-plan: counting --simulate counts
        // every spelling.
        if (given.count(name) > 1) {
            *error = Tr(QT_TRANSLATE_NOOP("qrt::ProgramOptions",
                                          "--%1 is given more than once: give it once."))
                         .arg(name);
            return false;
        }
    }
    return true;
}

// The parser's value() returns the last value given, so a repeated option would silently lose the
// earlier ones; this makes it a usage error instead. It takes any option list, so a program can
// pass its own options as well as the link's.
bool CheckValuesGivenOnce(const QCommandLineParser& parser,
                          const QList<QCommandLineOption>& options, QString* error) {
    const QStringList given = parser.optionNames();
    for (const QCommandLineOption& option : options) {
        // An option without a value name is a plain flag: repeating it loses nothing, and for -v
        // the count itself has a meaning.
        if (option.valueName().isEmpty() || option.names().contains(kSimulateDevice)) continue;
        qsizetype times = 0;
        // An option named both "o" and "output", given once under each name, comes to 2 here and
        // is refused.
        for (const QString& name : option.names()) times += given.count(name);
        if (times > 1) {
            *error = Tr(QT_TRANSLATE_NOOP("qrt::ProgramOptions",
                                          "--%1 is given more than once: give it once."))
                         .arg(option.names().constLast());
            return false;
        }
    }
    return true;
}

// Call this after parsing and before ReadLinkOptions, which reports no errors and quietly falls
// back to defaults. It stops at the first problem. Repeats are checked first because the later
// checks read value(), which shows only the last one. Were --simulate not counted ahead of the
// rest, "--simulate=A --simulate=B" would be blamed on --simulate-plan, a name the user never
// typed and the help does not show.
bool CheckLinkOptions(const QCommandLineParser& parser, QString* error) {
    // --simulate=PLAN arrives as --simulate and --simulate-plan: counting --simulate first
    // counts every spelling of it.
    if (!CheckGivenOnce(parser, {kSimulate}, error) ||
        !CheckValuesGivenOnce(parser, LinkOptionList(), error)) {
        return false;
    }
    // The option has no default, so without the isSet() test a run with no --lang would be judged
    // on an empty name.
    if (parser.isSet(kLanguage) && !IsLanguageName(parser.value(kLanguage))) {
        *error = Tr(QT_TRANSLATE_NOOP("qrt::ProgramOptions",
                                      "--lang takes a language such as en, ru or C, not \"%1\"."))
                     .arg(parser.value(kLanguage));
        return false;
    }
    // value() is empty both for "--serial=" and for no --serial at all; only isSet() tells them
    // apart.
    if (parser.isSet(kSerial) && parser.value(kSerial).isEmpty()) {
        *error = Tr(QT_TRANSLATE_NOOP("qrt::ProgramOptions",
                                      "--serial needs a serial number; an empty one names no "
                                      "device."));
        return false;
    }
    // The search runs on the decoded serial number: typed as the four characters \x00, the NUL
    // appears only once SerialNumberArgument has turned the escape into a byte.
    if (parser.isSet(kSerial) &&
        SerialNumberArgument(parser.value(kSerial).toStdString()).find('\0') != std::string::npos) {
        *error = Tr(QT_TRANSLATE_NOOP("qrt::ProgramOptions",
                                      "--serial %1 holds a NUL byte (\\x00): the drivers take a "
                                      "serial number only up to its first NUL, so it would name "
                                      "another device."))
                     .arg(parser.value(kSerial));
        return false;
    }
    // By their bytes: two serial numbers that differ only in bytes outside UTF-8 are two.
    std::set<std::string> serials;
    // Each entry is parsed here for its error text alone and parsed again in ReadLinkOptions,
    // which keeps the result.
    for (const QString& text : parser.values(kSimulateDevice)) {
        std::string why;
        const auto entry = sim::ParseBusDevice(text.toStdString(), &why);
        if (!entry) {
            *error = Tr(QT_TRANSLATE_NOOP("qrt::ProgramOptions", "--simulate-device %1: %2."))
                         .arg(QString::fromStdString(DisplayText(text.toStdString())),
                              QString::fromStdString(why));
            return false;
        }
        // insert() reports false in `second` when the serial number is already in the set. The
        // plan plays no part: "QRT00001" and "QRT00001=noreply-block:10" clash.
        if (!serials.insert(entry->serialNumber).second) {
            *error = Tr(QT_TRANSLATE_NOOP("qrt::ProgramOptions",
                                          "--simulate-device %1: two simulated devices have that "
                                          "serial number."))
                         .arg(QString::fromStdString(DisplayText(entry->serialNumber)));
            return false;
        }
    }
    // ReadLinkOptions leaves traceFile empty when there is no --trace, so an empty name let
    // through here would look the same as no trace, and the user would get no file and no message.
    if (parser.isSet(kTrace) && parser.value(kTrace).isEmpty()) {
        *error = Tr(QT_TRANSLATE_NOOP("qrt::ProgramOptions",
                                      "--trace needs the name of a file; an empty name is none."));
        return false;
    }
    if (!ParseDriverChoice(parser.value(kDriver).toStdString())) {
        *error = Tr(QT_TRANSLATE_NOOP("qrt::ProgramOptions",
                                      "Unknown driver \"%1\": use d2xx, libftdi or auto."))
                     .arg(parser.value(kDriver));
        return false;
    }
    // The simulated devices are reached without a driver: a --driver beside them would be taken
    // and then do nothing, and a run would seem to have gone through the driver it names.
    if (parser.isSet(kDriver) && (parser.isSet(kSimulate) || parser.isSet(kSimulateDevice))) {
        *error = Tr(QT_TRANSLATE_NOOP("qrt::ProgramOptions",
                                      "--driver is for real devices: the simulated ones of "
                                      "--simulate and --simulate-device need no driver."));
        return false;
    }
    // This tests whether there is a value, not what it is: an accepted 0 is a value and passes.
    if (!LatencyTimerMs(parser)) {
        *error = Tr(QT_TRANSLATE_NOOP("qrt::ProgramOptions",
                                      "--latency-timer takes 0 or a number of milliseconds from "
                                      "%1 to %2, not \"%3\"."))
                     .arg(USBThread::kMinLatencyTimer.count())
                     .arg(USBThread::kMaxLatencyTimer.count())
                     .arg(parser.value(kLatencyTimer));
        return false;
    }
    return true;
}

// Describes the driver a real device would be reached through, even when the options ask for a
// simulated one. A demonstration build answers first, without probing for a driver.
QString DriverInUseLine(const QCommandLineParser& parser, const Release& release) {
    if (release.IsDemo()) {
        return Tr(QT_TRANSLATE_NOOP("qrt::ProgramOptions",
                                    "Driver in use for a real device: none; this demonstration "
                                    "build works only with the simulated device (--simulate)."));
    }
    // A name that does not parse counts as auto, since this function has no way to report an
    // error.
    const auto choice = ParseDriverChoice(parser.value(kDriver).toStdString());
    switch (ProbeDriver(choice.value_or(DriverChoice::Auto))) {
        case DriverChoice::D2xx:
            return Tr(QT_TRANSLATE_NOOP("qrt::ProgramOptions",
                                        "Driver in use for a real device: FTDI's D2XX library "
                                        "(%1)."))
                .arg(D2xxLibrary::DefaultLibraryName());
        // The probe can answer libftdi1 in a build that does not contain it, so that is asked
        // separately before the line claims the driver is in use.
        case DriverChoice::Libftdi:
            if (!LibftdiBuiltIn()) {
                return Tr(QT_TRANSLATE_NOOP("qrt::ProgramOptions",
                                            "Driver in use for a real device: none; this build "
                                            "has no libftdi1 driver (use --driver d2xx or auto)."));
            }
            return Tr(QT_TRANSLATE_NOOP("qrt::ProgramOptions",
                                        "Driver in use for a real device: the libftdi1 driver."));
        // Auto names no particular driver, so there is nothing to report and the result is an
        // empty string.
        case DriverChoice::Auto:
            break;
    }
    return {};
}

namespace {

// The bytes of an option's value as the program was given them (--trace FILE, --serial SN).
// The parser's text is decoded from them, and bytes that are not valid UTF-8 do not decode back
// to themselves; the raw argument is the one whose decoding is the parser's value. Without argv,
// the value encoded again.
std::string RawOptionValue(const QCommandLineParser& parser, const char* name, int argc,
                           char** argv) {
    // The parser's own result decides which value counts; argv is searched only for the bytes
    // behind it.
    const QString value = parser.value(name);
    const QByteArray dashes = QByteArray("--") + name;
    const QByteArray dash = QByteArray("-") + name;
    // Starts after the program's name, and does not run at all when argv is null. A bare "--" ends
    // the options: what follows is positional, even if it looks like one.
    for (int i = 1; argv && i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--") break;
        QByteArray raw;
        bool found = false;
        // The value is the next word. The single-dash form is looked for too, because a parser may
        // be set to read single-dash words as long options.
        if ((argument == dashes || argument == dash) && i + 1 < argc) {
            raw = argv[i + 1];
            found = true;
        } else {
            // Only the prefix is cut off, so a value with its own "=" stays whole: "--serial=A=B"
            // gives "A=B".
            for (const QByteArray& prefix : {dashes + "=", dash + "="}) {
                if (argument.startsWith(prefix)) {
                    raw = argument.mid(prefix.size());
                    found = true;
                }
            }
        }
        // The comparison skips a word that merely looks like the option, such as another option's
        // value, unless it decodes to the same text. In a UTF-8 locale a lone byte 0xFF decodes to
        // U+FFFD on both sides, so they match and the original byte is returned; encoding the
        // parser's text again would give the three bytes EF BF BD.
        if (found && QString::fromLocal8Bit(raw) == value) return raw.toStdString();
    }
    return QFile::encodeName(value).toStdString();
}

}  // namespace

// Expects options that CheckLinkOptions has passed; whatever it cannot read becomes a default or
// is left out without a word. argc and argv should be the program's own, since the serial number
// and the trace file's name are taken from their bytes.
LinkOptions ReadLinkOptions(const QCommandLineParser& parser, int argc, char** argv) {
    LinkOptions options;
    // Any of the three is enough, so --simulate-device works without a --simulate beside it.
    options.simulate =
        parser.isSet(kSimulate) || parser.isSet(kSimulatePlan) || parser.isSet(kSimulateDevice);
    for (const QString& text : parser.values(kSimulateDevice)) {
        // No reason is asked for, hence the null: CheckLinkOptions has already refused an entry
        // that does not parse, with its reason.
        if (auto entry = sim::ParseBusDevice(text.toStdString(), nullptr)) {
            options.simDevices.push_back(*entry);
        }
    }
    if (parser.isSet(kSerial)) {
        // Raw bytes first, escapes second: a byte outside UTF-8 typed directly survives, and so
        // does one written as \xNN.
        options.serialNumber = SerialNumberArgument(RawOptionValue(parser, kSerial, argc, argv));
    }
    options.simPlan = parser.value(kSimulatePlan).toStdString();
    // The file name is kept as the bytes given, so a name that is not valid UTF-8 still means the
    // same file.
    options.traceFile =
        parser.isSet(kTrace) ? RawOptionValue(parser, kTrace, argc, argv) : std::string();
    options.driver =
        ParseDriverChoice(parser.value(kDriver).toStdString()).value_or(DriverChoice::Auto);
    // value_or() replaces only a missing value. An explicit 0 is kept and not turned into the
    // default.
    options.latencyTimer = std::chrono::milliseconds(
        LatencyTimerMs(parser).value_or(static_cast<int>(USBThread::kDefaultLatencyTimer.count())));
    // A single -v is enough to change how the device is picked, so verbosity affects more than the
    // messages. Without it, `pick` keeps the value LinkOptions starts with.
    if (Verbosity(parser) > 0) options.pick = DevicePick::FirstNamed;
    return options;
}

// Turns the written form of a serial number into its bytes, so \x20 becomes a space. Text that
// does not parse as that form is taken literally. The check and the reading of --serial both go
// through here, so they judge the same bytes.
std::string SerialNumberArgument(const std::string& argument) {
    return ParseDisplayText(argument).value_or(argument);
}

QString DemoMark() { return Tr(kDemoMark); }

// The entire help text is the translation key, under a context of its own. If no translation
// matches it, translate() returns the text as it stands.
QString FaultPlanHelp() {
    return QCoreApplication::translate("qrt::sim::FaultPlan", sim::FaultPlan::Help().c_str());
}

QString LanguageValue(const QCommandLineParser& parser) { return parser.value(kLanguage); }

// Finds the language in the bare arguments, without a parser: the options' descriptions are
// translated while the parser is being built, so the language has to be known before that. The
// first --lang wins here, and the parser's later check refuses a second one.
QString LanguageArgument(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == "--") break;
        // value() gives an empty string when --lang is the last word, where at() would read past
        // the end of the list.
        if (argument == "--lang" || argument == "-lang") return arguments.value(i + 1);
        for (const char* prefix : {"--lang=", "-lang="}) {
            // "--lang=ru" loses its first 7 characters and leaves "ru".
            if (argument.startsWith(prefix)) return argument.mid(qsizetype(std::strlen(prefix)));
        }
    }
    return {};
}

QString VersionLine(const QString& program, const Release& release) {
    const QString version =
        QString::fromStdString(VersionText(release.versionMajor, release.versionMinor));
    // What identifies the image, so a technician can tell which one a station carries.
    QString facts = Tr(QT_TRANSLATE_NOOP("qrt::ProgramOptions", "(no image in this build)"));
    // The "no image" text set above stays unless the release has image facts to show.
    if (const std::optional<ImageFacts> image = ReleaseImageFacts(release)) {
        facts = Tr(QT_TRANSLATE_NOOP("qrt::ProgramOptions", "(%1 bytes, %2 blocks, SHA-256 %3)"))
                    .arg(static_cast<qulonglong>(image->bytes))
                    .arg(image->blocks)
                    .arg(QString::fromStdString(image->sha256));
    }
    // The demonstration mark goes in twice, beside the program's version and beside the image's,
    // so neither can be read as a firmware release.
    if (release.IsDemo()) {
        return Tr(QT_TRANSLATE_NOOP("qrt::ProgramOptions",
                                    "%1 %2 %3, carrying demonstration image %4 %5, not firmware: "
                                    "it works only with the simulated device (--simulate)"))
            .arg(program, QStringLiteral(QRT_PROGRAM_VERSION), DemoMark(), version, facts);
    }
    // One arg() call with all the values fills the places in a single pass, so a "%2" inside the
    // program's name would not be taken for a place to fill.
    return Tr(QT_TRANSLATE_NOOP("qrt::ProgramOptions", "%1 %2, carrying firmware %3 %4"))
        .arg(program, QStringLiteral(QRT_PROGRAM_VERSION), version, facts);
}

// Returns an empty string for a release that is not a demonstration, so a caller can ask without
// checking first.
QString DemoHelpNotice(const Release& release) {
    if (!release.IsDemo()) return {};
    return Tr(QT_TRANSLATE_NOOP("qrt::ProgramOptions",
                                "This is a demonstration build: it carries a demonstration image, "
                                "not the device's firmware, and works only with the simulated "
                                "device (--simulate). It sends nothing to a device reached through "
                                "a driver."));
}

}  // namespace qrt
