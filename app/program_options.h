// Command-line options both programs share: the simulated device and its fault plan, the wire
// trace, the driver, the chip's latency timer, the texts' language, and the program's version
// line.
#pragma once

#include <QCommandLineParser>
#include <QStringList>

#include "app/device_link.h"
#include "loader/release.h"

namespace qrt {

// "--simulate=PLAN" is the user's spelling of the simulated device with a fault plan; the parser
// has no optional values, so it becomes "--simulate --simulate-plan=PLAN" first.
QStringList NormaliseArguments(const QStringList& arguments);

// Whose help describes the shared options: the command line's may send its reader to its list
// command, the window's names where serial numbers are found instead, as it has no such command.
enum class OptionsFor { CommandLine, Window };
void AddLinkOptions(QCommandLineParser& parser, OptionsFor program = OptionsFor::CommandLine);
// False with one sentence in `error` when an option's value is not one the programs know, when
// --trace names no file, when --simulate is given more than once, or when an option with a
// value is (CheckValuesGivenOnce).
bool CheckLinkOptions(const QCommandLineParser& parser, QString* error);
// False with one sentence in `error` when one of `names` was given more than once.
bool CheckGivenOnce(const QCommandLineParser& parser, const QStringList& names, QString* error);
// The one rule for options that take a value: each is given at most once, as a second value
// would silently replace the first. Only an option given once per item (--simulate-device, once
// per device) may come again. False with one sentence in `error` for the first that came twice.
bool CheckValuesGivenOnce(const QCommandLineParser& parser,
                          const QList<QCommandLineOption>& options, QString* error);
// With the program's own argv, the trace file's name and the serial number are taken from the
// arguments' bytes as given, so a name that is not valid UTF-8 reaches the file system
// unchanged and a serial number is matched against the device's own bytes. With -v the link
// names the device it opens (DevicePick::FirstNamed); the caller may pick otherwise.
LinkOptions ReadLinkOptions(const QCommandLineParser& parser, int argc = 0, char** argv = nullptr);
// The serial number a --serial value names: the value read as the programs show device strings
// (base/device_text.h: "\xNN" a byte, "\\" a backslash), so what `list` prints can be copied; a
// value without a backslash is its own bytes, and one whose backslash starts no escape is taken
// as it is. A value that reads both ways names the shown form's bytes: a serial number that
// itself holds a backslash is given with the backslash doubled, as `list` shows it.
std::string SerialNumberArgument(const std::string& argument);
// -v/--verbose, repeatable: -v shows the driver chosen and each open and close of the device,
// -vv also the time-outs and new attempts (log lines on standard error, see log_categories.h).
void AddVerbosityOption(QCommandLineParser& parser);
// How many times -v was given (-vv counts twice).
int Verbosity(const QCommandLineParser& parser);

// The --lang value (empty: the system's languages decide), for InstallTranslations.
QString LanguageValue(const QCommandLineParser& parser);
// The --lang value of `arguments` (the program's name first) read before the parser is made, so
// its texts can be made in that language: the word after --lang or -lang, or after "=", up to a
// "--"; empty when none is given. The parser checks the value itself later.
QString LanguageArgument(const QStringList& arguments);
// Which back-end a real device would be reached through now, for --help. A demonstration build
// reaches none, and loads no driver library to say so.
QString DriverInUseLine(const QCommandLineParser& parser, const Release& release);

// The mark after a demonstration build's names: its window title, its --version line.
inline constexpr const char* kDemoMark = QT_TRANSLATE_NOOP("qrt::ProgramOptions", "(demo)");
// kDemoMark through the loaded translation.
QString DemoMark();

// The simulated device's fault plans, for --help, through the loaded translation.
QString FaultPlanHelp();

// One line: "qrt-loader 1.0.0, carrying firmware 3.1 (16640 bytes, 260 blocks, SHA-256 <64 hex
// digits>)"; for a demonstration build "qrt-loader 1.0.0 (demo), carrying demonstration image 2.10
// (16640 bytes, ...), not firmware: ...". The image's facts are ReleaseImageFacts'.
QString VersionLine(const QString& program, const Release& release);
// A paragraph for the head of --help: empty for a firmware build; for a demonstration build, what
// it carries and that it works only with the simulated device.
QString DemoHelpNotice(const Release& release);

}  // namespace qrt
