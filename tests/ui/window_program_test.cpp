// The built window program started as a user starts it: Qt's own options taken, no display
// turned into a sentence and exit code 1 (not Qt's abort), repeated and empty options refused,
// the production record's options only with the station and never repeating a password, and
// --help naming the drivers as the program uses them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

namespace {

// The caller's environment without any display, so only the arguments decide the platform; the
// user's data folder, where a station records by default, is the tests' own.
QProcessEnvironment NoDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* key : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(key);
    env.insert("XDG_DATA_HOME", QStringLiteral(QRT_WINDOW_DATA_DIR));
    return env;
}

struct Ran {
    int exitCode = -1;
    bool crashed = false;
    QString out, err;
};

Ran Start(const QStringList& arguments, QProcessEnvironment env = NoDisplay()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QRT_WINDOW_PATH), arguments);
    Ran run;
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        run.crashed = true;
    }
    run.crashed = run.crashed || process.exitStatus() != QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

struct RefusalCase {
    const char* name;
    QStringList arguments;
    const char* problem;
    const char* never = nullptr;  // what the refusal must not repeat
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class WindowRefuses : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(WindowRefuses, WithOneSentenceAndExitOne) {
    const Ran r = Start(GetParam().arguments);
    ASSERT_FALSE(r.crashed) << r.err.toStdString();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(GetParam().problem)) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("Reinstalling")) << r.err.toStdString();
    if (GetParam().never) {
        EXPECT_FALSE(r.err.contains(GetParam().never)) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains(GetParam().never)) << r.out.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Window, WindowRefuses,
    ::testing::Values(
        // No display: Qt's platform cannot start, and Qt would abort with its advice to reinstall.
        RefusalCase{"no_display",
                    {"--simulate"},
                    "qrt-loader: the window cannot be opened: no display could be reached."},
        RefusalCase{"no_display_for_xcb",
                    {"-platform", "xcb", "--simulate"},
                    "qrt-loader: the window cannot be opened: no display could be reached."},
        RefusalCase{"trace_twice",
                    {"--simulate", "--trace", "a", "--trace", "b"},
                    "--trace is given more than once"},
        RefusalCase{"driver_twice",
                    {"--driver", "auto", "--driver=libftdi"},
                    "--driver is given more than once"},
        RefusalCase{"trace_empty", {"--simulate", "--trace="}, "--trace needs the name of a file"},
        RefusalCase{"unknown_option", {"--bogus"}, "Unknown option 'bogus'"},
        // The station writes to several wires; a trace is of one.
        RefusalCase{"station_with_trace",
                    {"--station", "--simulate", "--trace", "wire.txt"},
                    "--trace does not go with --station"},
        RefusalCase{"station_bad_plan",
                    {"-platform", "offscreen", "--station", "--simulate=bogus"},
                    "The fault plan \"bogus\" is not valid"},
        // The production record is the station's; the one-device window keeps none.
        RefusalCase{
            "db_without_station", {"--simulate", "--db", "none"}, "--db goes only with --station"},
        RefusalCase{"station_name_without_station",
                    {"--simulate", "--station-name", "bench-2"},
                    "--station-name goes only with --station"},
        RefusalCase{
            "db_with_password",
            {"--station", "--simulate", "--db", "postgresql://tech:pw-s3cret@db.example/line"},
            "The record's address carries a password",
            "pw-s3cret"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Window, QtsOwnOptionsAreTakenByQt) {
    // -platform offscreen needs no display: the window starts and paints. Without Qt taking
    // its options the parser would refuse them, and without -platform there is no display.
    QProcessEnvironment env = NoDisplay();
    env.insert("QRT_REPORT_FIRST_PAINT", "1");
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QRT_WINDOW_PATH),
                  {"-platform", "offscreen", "-style", "Fusion", "-reverse", "--simulate"});
    ASSERT_TRUE(process.waitForStarted(10000));
    QByteArray err;
    QElapsedTimer timer;
    timer.start();
    while (!err.contains("first-paint-steady-ms") && timer.elapsed() < 30000 &&
           process.state() == QProcess::Running) {
        process.waitForReadyRead(100);
        err += process.readAllStandardError();
    }
    const bool painted = err.contains("first-paint-steady-ms");
    process.kill();
    process.waitForFinished(5000);
    EXPECT_TRUE(painted) << err.toStdString();
    EXPECT_FALSE(err.contains("Unknown option")) << err.toStdString();

    // Taken without a display too where nothing graphical is asked for.
    const Ran version = Start({"-platform", "offscreen", "--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
    EXPECT_TRUE(version.out.startsWith("qrt-loader ")) << version.out.toStdString();
}

TEST(Window, EnglishHelpIsTheHelpAsWritten) {
    // The options are read under a translation before the window's application exists; the
    // usage line still names the program, and English changes none of the help's words.
    const Ran written = Start({"--help"});
    ASSERT_EQ(written.exitCode, 0) << written.err.toStdString();
    EXPECT_TRUE(written.out.startsWith("Usage: qrt-loader [options]\n"))
        << written.out.toStdString();
    QProcessEnvironment english = NoDisplay();
    english.insert("LANGUAGE", "en");
    for (const Ran& run : {Start({"--help", "--lang", "en"}), Start({"--help"}, english)}) {
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out.toStdString(), written.out.toStdString());
    }
}

TEST(Window, HelpNamesTheDriversAsTheProgramUsesThem) {
    const Ran r = Start({"--help"});
    ASSERT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(
        r.out.contains("through FTDI's D2XX library when that library loads, otherwise "
                       "through the libftdi1 driver"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Driver in use for a real device: ")) << r.out.toStdString();
    // Qt's options are taken, not listed as the program's own.
    EXPECT_FALSE(r.out.contains("-platform <")) << r.out.toStdString();
}

// The window has no list command: its help says where serial numbers are found instead of
// sending its reader to one.
TEST(Window, HelpSaysWhereSerialNumbersAreFound) {
    const Ran r = Start({"--help"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString help = r.out.simplified();
    EXPECT_FALSE(help.contains("list command")) << r.out.toStdString();
    EXPECT_TRUE(
        help.contains("--serial <SN> Open the QRT USB Interface with this USB serial "
                      "number, not the first one found: as qrt-loader-cli list shows it, "
                      "or as printed on the device's label."))
        << r.out.toStdString();
    EXPECT_TRUE(help.contains("written as qrt-loader-cli list shows it")) << r.out.toStdString();
}

}  // namespace
