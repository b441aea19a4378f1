// The loader program: the window on the real device, or with --simulate on the built-in
// simulated device; with --station the station window, which flashes every attached device and
// records each unit's upload in the production record.
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QList>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/device_link.h"
#include "app/exit_codes.h"
#include "app/log_categories.h"
#include "app/program_options.h"
#include "app/qt_event_pump.h"
#include "app/record/record_target.h"
#include "app/run_record.h"
#include "app/translations.h"
#include "app/unit_record.h"
#include "sim/fault_plan.h"
#include "ui/station_window.h"
#include "ui/tform1.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("qrt::WindowMain", text); }

int PrintAndExit(const QString& text, int code) {
    std::fputs(qPrintable(text), code == 0 ? stdout : stderr);
    return code;
}

// Qt's own options (QGuiApplication's and QApplication's documented ones): the parser knows them
// only so it accepts them; QApplication takes them out of argv itself.
void AddQtOptions(QCommandLineParser& parser) {
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger",
          "qwindowgeometry", "qwindowicon", "qwindowtitle", "session", "display", "geometry",
          "style", "stylesheet", "dialogs", "fontengine"}) {
        QCommandLineOption option(name, "Qt's own option.", "VALUE");
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : {"reverse", "widgetcount"}) {
        QCommandLineOption option(name, "Qt's own option.");
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

// While QApplication starts its window system, Qt's messages are held back: when the platform
// cannot start (no display) Qt ends the program with a fatal message, abort() and advice to
// reinstall it. That becomes one sentence and exit code 1; what Qt said before it follows as
// the detail.
struct HeldMessage {
    QString category, text;
};
// Qt's message handler is a plain function for the whole process, so what it holds is too; it is
// set only while the one QApplication starts, before any session exists.
QList<HeldMessage>* g_held = nullptr;
QtMessageHandler g_qtHandler = nullptr;
// The sentence for a platform that cannot start, made while the translation of the options is
// still installed: none is while the window's application starts.
QByteArray g_noDisplay;

void WhilePlatformStarts(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        g_held->push_back({QString::fromUtf8(context.category ? context.category : ""), text});
        return;
    }
    std::fprintf(stderr, "qrt-loader: %s\n", g_noDisplay.constData());
    for (const HeldMessage& held : *g_held) {
        // Qt's own advice about its plugins does not help here.
        if (held.category == "qt.qpa.plugin") continue;
        std::fprintf(stderr, "  %s\n", qPrintable(held.text));
    }
    std::fflush(stderr);
    std::_Exit(1);
}

// With QRT_REPORT_FIRST_PAINT set, the window's first paint writes one line
// "first-paint-steady-ms <steady-clock ms>" to standard error, so a benchmark can time the start
// from outside. Without the variable nothing is installed.
class FirstPaintReport final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const std::chrono::duration<double, std::milli> now =
                std::chrono::steady_clock::now().time_since_epoch();
            std::fprintf(stderr, "first-paint-steady-ms %.3f\n", now.count());
            std::fflush(stderr);
            watched->removeEventFilter(this);
        }
        return false;
    }
};

// One line on standard error, after the program's name.
void SayOnStderr(const qrt::Text& text) {
    std::fprintf(stderr, "qrt-loader: %s\n", qrt::Shown(text).c_str());
}

// The station window's run: a problem with its listing other than a usage error is said in the
// window (a demonstration build's refusal among them) and on standard error, and the program
// then ends with 1 once the window is closed. Once the devices can be listed, and before any is
// touched, the record is opened (`db`, or the station's own file): one it cannot write, or one
// that can keep no result, is a usage error. When the window has closed, what of the session's
// uploads waits in the spool is said, and an upload neither the record nor the spool took makes
// the exit code 11.
int RunStation(const qrt::Release& release, const qrt::LinkOptions& options,
               const std::optional<qrt::RecordTarget>& db, const std::string& stationName) {
    // Made before the window and ended after it: the pool's workers commit to it until the
    // window's last unit has ended.
    qrt::RunRecord record;
    auto window = std::make_unique<qrt::StationWindow>(release, options);
    std::string usage;
    if (!window->Open(&usage)) return PrintAndExit(QString::fromStdString(usage) + "\n", 1);
    if (!window->Problem().isEmpty()) {
        std::fprintf(stderr, "qrt-loader: %s\n", qPrintable(window->Problem()));
    } else {
        qrt::Text refusal;
        if (!qrt::OpenRunRecord(db, true, stationName, &record, &refusal)) {
            return PrintAndExit(qrt::ShownText(refusal) + "\n", 1);
        }
        if (record.Keeper()) {
            const qrt::RunRecordStart start = qrt::StartRunRecord(record);
            if (!start.unreachable.Empty()) SayOnStderr(start.unreachable);
            if (!start.canKeep) {
                return PrintAndExit(qrt::ShownText(start.cannotKeep) + "\n", 1);
            }
            if (start.written > 0) SayOnStderr(qrt::WrittenFromSpoolText(start.written));
            window->KeepRecord(record);
        }
    }
    FirstPaintReport firstPaint;
    if (qEnvironmentVariableIsSet("QRT_REPORT_FIRST_PAINT")) {
        window->installEventFilter(&firstPaint);
    }
    window->show();
    window->Begin();
    int code = QApplication::exec();
    if (code == 0 && !window->Problem().isEmpty()) code = 1;
    // Every unit's upload has been handed to the record once the window (and its pool) is gone.
    window.reset();
    const qrt::RunRecordEnd ended = qrt::EndRunRecord(record);
    if (ended.written > 0) SayOnStderr(qrt::WrittenFromSpoolText(ended.written));
    if (!ended.spooled.Empty()) SayOnStderr(ended.spooled);
    if (!ended.lost.Empty()) {
        SayOnStderr(ended.lost);
        if (code == 0) code = static_cast<int>(qrt::ExitCode::OutputIncomplete);
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    // Options are read before the window system is touched, so --help and --version work
    // without a display. Qt's options are single-dash words (-platform offscreen), so every
    // option is read as a word.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const qrt::Release& release = qrt::CarriedRelease();
    // The window's application needs a display, so the options are read under an application
    // object of their own, with the translation installed first: the help and the usage errors
    // are made in its language. It goes before the window's application is made.
    auto early = std::make_unique<QCoreApplication>(argc, argv);
    qrt::InstallTranslations(qrt::LanguageArgument(arguments));
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    QString description = Tr(
        QT_TRANSLATE_NOOP("qrt::WindowMain",
                          "QRT USB Interface loader: writes the carried firmware into a QRT USB "
                          "Interface device.\nWithout options it looks for the real device through "
                          "FTDI's D2XX library when that library loads, otherwise through the "
                          "libftdi1 driver; --driver chooses one.\nQt's own options (-platform, "
                          "-style, ...) are taken as well."));
    if (release.IsDemo()) description += "\n\n" + qrt::DemoHelpNotice(release);
    parser.setApplicationDescription(description);
    const QCommandLineOption help({"h", "help"},
                                  Tr(QT_TRANSLATE_NOOP("qrt::WindowMain", "Show this help.")));
    const QCommandLineOption version(
        {"V", "version"},
        Tr(QT_TRANSLATE_NOOP("qrt::WindowMain", "Show the program and firmware versions.")));
    const QCommandLineOption station(
        "station",
        Tr(QT_TRANSLATE_NOOP("qrt::WindowMain",
                             "Open the station window: every attached QRT USB Interface is "
                             "flashed as soon as it appears, each on a tile of its own, and then "
                             "left alone until it is unplugged.")));
    const QCommandLineOption db(
        "db",
        Tr(QT_TRANSLATE_NOOP("qrt::WindowMain",
                             "With --station: the production record, an SQLite file or a "
                             "postgresql:// URI (no password in it); none records nothing. "
                             "Without it the station records into its own file in the user's "
                             "data folder.")),
        "TARGET");
    const QCommandLineOption stationName(
        "station-name",
        Tr(QT_TRANSLATE_NOOP("qrt::WindowMain",
                             "With --station: the station's name in the production record "
                             "(default: this machine's host name).")),
        "NAME");
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(station);
    parser.addOption(db);
    parser.addOption(stationName);
    qrt::AddVerbosityOption(parser);
    qrt::AddLinkOptions(parser, qrt::OptionsFor::Window);
    AddQtOptions(parser);
    if (!parser.parse(qrt::NormaliseArguments(arguments))) {
        return PrintAndExit(parser.errorText() + "\n", 1);
    }
    if (parser.isSet(help)) {
        QString text = parser.helpText();
        // The usage line names the program, not the path it was started by.
        const qsizetype lineEnd = text.indexOf('\n');
        text.replace(
            0, lineEnd,
            text.left(lineEnd).replace(QCoreApplication::arguments().value(0), "qrt-loader"));
        text += "\n" + qrt::DriverInUseLine(parser, release) + "\n";
        text += "\n" + qrt::FaultPlanHelp() + "\n";
        return PrintAndExit(text, 0);
    }
    QString optionError;
    if (!qrt::CheckLinkOptions(parser, &optionError) ||
        !qrt::CheckValuesGivenOnce(parser, {db, stationName}, &optionError)) {
        return PrintAndExit(optionError + "\n", 1);
    }
    if (parser.isSet(version)) {
        return PrintAndExit(qrt::VersionLine("qrt-loader", release) + "\n", 0);
    }
    if (!parser.positionalArguments().isEmpty()) {
        return PrintAndExit(
            Tr(QT_TRANSLATE_NOOP("qrt::WindowMain", "qrt-loader takes no arguments; see --help.")) +
                "\n",
            1);
    }

    if (parser.isSet(station) && parser.isSet("trace")) {
        // One wire is traced: the station writes to several.
        return PrintAndExit(Tr(QT_TRANSLATE_NOOP("qrt::WindowMain",
                                                 "--trace does not go with --station: a trace "
                                                 "is of one device's wire; see --help.")) +
                                "\n",
                            1);
    }

    // The production record is the station's: the one-device window keeps none.
    for (const QCommandLineOption* option : {&db, &stationName}) {
        if (parser.isSet(*option) && !parser.isSet(station)) {
            return PrintAndExit(Tr(QT_TRANSLATE_NOOP("qrt::WindowMain",
                                                     "--%1 goes only with --station: the "
                                                     "production record is the station "
                                                     "window's; see --help."))
                                        .arg(option->names().constFirst()) +
                                    "\n",
                                1);
        }
    }
    std::optional<qrt::RecordTarget> record;
    if (parser.isSet(db)) {
        // The value's bytes as given, so a file name that is not valid UTF-8 is refused as such;
        // the sentence for a refused target never repeats a password it carried.
        qrt::Text error;
        record = qrt::ParseRecordTarget(QFile::encodeName(parser.value(db)).toStdString(), &error);
        if (!record) return PrintAndExit(qrt::ShownText(error) + "\n", 1);
    }
    const std::string stationNameValue = parser.value(stationName).toStdString();
    if (parser.isSet(stationName) && stationNameValue.empty()) {
        return PrintAndExit(Tr(QT_TRANSLATE_NOOP("qrt::WindowMain",
                                                 "--station-name needs a name; an empty one is "
                                                 "none.")) +
                                "\n",
                            1);
    }

    qrt::SetVerbosity(qrt::Verbosity(parser));
    // Read from argv before QApplication takes its own options out of it.
    const qrt::LinkOptions linkOptions = qrt::ReadLinkOptions(parser, argc, argv);
    const QString language = qrt::LanguageValue(parser);
    g_noDisplay = Tr(QT_TRANSLATE_NOOP("qrt::WindowMain",
                                       "the window cannot be opened: no display could be reached. "
                                       "Start it in a desktop session (DISPLAY or WAYLAND_DISPLAY "
                                       "set), under a virtual display (xvfb-run -a qrt-loader), or "
                                       "use qrt-loader-cli, which needs no display."))
                      .toUtf8();
    early.reset();

    QList<HeldMessage> held;
    g_held = &held;
    g_qtHandler = qInstallMessageHandler(WhilePlatformStarts);
    QApplication app(argc, argv);
    qInstallMessageHandler(g_qtHandler);
    g_held = nullptr;
    qrt::InstallTranslations(language);
    for (const HeldMessage& message : held) std::fprintf(stderr, "%s\n", qPrintable(message.text));

    QApplication::setApplicationName("qrt-loader");
    QApplication::setApplicationVersion(QRT_PROGRAM_VERSION);
    QApplication::setWindowIcon(QIcon(":/icons/qrt-loader.png"));
    qrt::InstallFontSubstitutes();
    if (parser.isSet(station)) return RunStation(release, linkOptions, record, stationNameValue);

    qrt::DeviceLink device(linkOptions, release);
    if (device.Refused()) {
        // Decided before anything is loaded or opened; the window says it once more, in a box.
        std::fprintf(stderr, "qrt-loader: %s\n",
                     qPrintable(qrt::FaceText(qrt::DeviceLink::kDemoRefusal)));
    } else {
        std::string error;
        if (!device.Open(&error)) return PrintAndExit(QString::fromStdString(error) + "\n", 1);
        if (!device.DriverProblem().Empty()) {
            std::fprintf(stderr, "%s\n", qrt::Shown(device.DriverProblem()).c_str());
        }
    }

    qrt::QtEventPump pump;
    qrt::TForm1 form(device, qrt::SystemPacer(), pump, release);
    form.SetAccessProblem([&device] { return device.AccessProblem(); });
    form.FormCreate();
    FirstPaintReport firstPaint;
    if (qEnvironmentVariableIsSet("QRT_REPORT_FIRST_PAINT")) form.installEventFilter(&firstPaint);
    form.show();
    int code = app.exec();
    const qrt::LinkFinish finish = device.Finish();
    if (!finish.traceComplete) {
        const qrt::Text problem(
            "qrt::WindowMain",
            QT_TRANSLATE_NOOP("qrt::WindowMain",
                              "the trace file \"%1\" could not be written in full: %2."),
            {qrt::Text::Value(finish.tracePath), qrt::Text::Value(finish.traceProblem)});
        std::fprintf(stderr, "qrt-loader: %s\n", qrt::Shown(problem).c_str());
        if (code == 0) code = 1;
    }
    return code;
}
