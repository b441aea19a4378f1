// The command line of qrt-loader-cli read in this process: every option against every command
// form (info, upload, upload --all, list, station), each either reaching the run it asks for or
// a usage error that names it, every option with a value refused when it is given twice, and the
// usage errors of bad commands and values, each exit code 1 with its sentence.
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <vector>

namespace qrt::cli {
namespace {

using namespace std::chrono_literals;

// The command forms, one column each.
enum Column { kInfo, kUpload, kUploadAll, kList, kStation, kReport, kColumns };
const QStringList kFormWords[kColumns] = {{"info"}, {"upload"},  {"upload", "--all"},
                                          {"list"}, {"station"}, {"report"}};
const char* const kFormNames[kColumns] = {"info", "upload",  "upload --all",
                                          "list", "station", "report"};

CommandLine Parse(const QStringList& words) {
    Release release;  // a demonstration; the kind changes nothing the parse decides
    return ParseCommandLine(QStringList{"qrt-loader-cli"} + words, release);
}

// A usage error: exit code 1, nothing for standard output, one sentence and the pointer to
// --help for standard error.
void ExpectUsage(const CommandLine& line, const QStringList& words, const QString& says) {
    const std::string given = words.join(' ').toStdString();
    ASSERT_FALSE(line.run.has_value()) << given << " was taken";
    EXPECT_EQ(line.code, ExitCode::Usage) << given;
    EXPECT_FALSE(line.toStdout) << given;
    const QStringList lines = QString::fromStdString(line.text).split('\n');
    ASSERT_EQ(lines.size(), 3) << line.text;
    EXPECT_TRUE(lines[0].startsWith("qrt-loader-cli: ") && lines[0].endsWith('.')) << line.text;
    EXPECT_TRUE(lines[0].contains(says)) << given << ": " << line.text;
    EXPECT_EQ(lines[1], "See qrt-loader-cli --help.");
}

struct OptionRow {
    const char* option;
    QStringList words;
    bool works[kColumns];
    // What the run must carry when the option works, so taking it means using it.
    std::function<bool(const RunRequest&)> used;
};

TEST(CommandLineTable, EveryOptionWorksForACommandOrIsAUsageErrorThere) {
    const OptionRow rows[] = {
        {"--wait",
         {"--wait", "1.5"},
         {true, true, true, false, true, false},
         [](const RunRequest& r) { return r.wait == 1500ms; }},
        {"--json",
         {"--json"},
         {true, true, true, true, true, true},
         [](const RunRequest& r) { return r.json; }},
        {"-q",
         {"-q"},
         {true, true, true, false, true, false},
         [](const RunRequest& r) { return r.quiet; }},
        {"-v",
         {"-v"},
         {true, true, true, true, true, true},
         [](const RunRequest& r) { return r.verbosity == 1; }},
        {"--trace",
         {"--trace", "t.txt"},
         {true, true, false, false, false, false},
         [](const RunRequest& r) { return r.link.traceFile == "t.txt"; }},
        {"--driver",
         {"--driver", "libftdi"},
         {true, true, true, true, true, false},
         [](const RunRequest& r) { return r.link.driver == DriverChoice::Libftdi; }},
        {"--latency-timer",
         {"--latency-timer", "7"},
         {true, true, true, false, true, false},
         [](const RunRequest& r) { return r.link.latencyTimer == 7ms; }},
        {"--lang",
         {"--lang", "C"},
         {true, true, true, true, true, true},
         [](const RunRequest&) { return true; }},  // read before the parser, by the program
        {"--serial",
         {"--serial", "S7"},
         {true, true, false, false, false, true},
         [](const RunRequest& r) {
             return r.link.serialNumber == "S7" && r.link.pick == DevicePick::First;
         }},
        {"--simulate",
         {"--simulate"},
         {true, true, true, true, true, false},
         [](const RunRequest& r) { return r.link.simulate && r.link.simPlan.empty(); }},
        {"--simulate",
         {"--simulate=silence"},
         {true, true, true, true, true, false},
         [](const RunRequest& r) { return r.link.simulate && r.link.simPlan == "silence"; }},
        {"--simulate-device",
         {"--simulate-device", "S1", "--simulate-device", "S2=silence"},
         {true, true, true, true, true, false},
         [](const RunRequest& r) { return r.link.simulate && r.link.simDevices.size() == 2; }},
        {"--log",
         {"--log", "line.log"},
         {false, true, true, false, true, false},
         [](const RunRequest& r) { return r.logFile == "line.log"; }},
        {"--db",
         {"--db", "line.sqlite"},
         {false, true, true, false, true, true},
         [](const RunRequest& r) {
             return r.db && r.db->kind == RecordTarget::Kind::Sqlite &&
                    r.db->path.ends_with("/line.sqlite");
         }},
        {"--db",
         {"--db", "none"},
         {false, true, true, false, true, true},
         [](const RunRequest& r) { return r.db && r.db->kind == RecordTarget::Kind::None; }},
        {"--db",
         {"--db", "postgresql://qrt@%2Ftmp%2Fpg:5433/line"},
         {false, true, true, false, true, true},
         [](const RunRequest& r) { return r.db && r.db->kind == RecordTarget::Kind::Postgres; }},
        {"--station-name",
         {"--station-name", "bench-2"},
         {false, true, true, false, true, false},
         [](const RunRequest& r) { return r.stationName == "bench-2"; }},
        {"--station",
         {"--station", "bench-2"},
         {false, false, false, false, false, true},
         [](const RunRequest& r) { return r.filter.station == "bench-2"; }},
        {"--result",
         {"--result", "failed"},
         {false, false, false, false, false, true},
         [](const RunRequest& r) { return r.filter.result == "failed"; }},
        {"--carried",
         {"--carried", "3.1"},
         {false, false, false, false, false, true},
         [](const RunRequest& r) { return r.filter.carriedVersion == "3.1"; }},
        {"--since",
         {"--since", "2026-12-21"},
         {false, false, false, false, false, true},
         [](const RunRequest& r) {
             return r.filter.since == RecordTime(std::chrono::milliseconds(1797811200000));
         }},
        {"--until",
         {"--until", "2026-12-21"},
         {false, false, false, false, false, true},
         [](const RunRequest& r) {
             // A day given to --until is taken whole.
             return r.filter.until == RecordTime(std::chrono::milliseconds(1797897600000));
         }},
        {"--csv",
         {"--csv"},
         {false, false, false, false, false, true},
         [](const RunRequest& r) { return r.csv; }},
        {"--summary",
         {"--summary"},
         {false, false, false, false, false, true},
         [](const RunRequest& r) { return r.summary; }},
    };
    for (const OptionRow& row : rows) {
        for (int column = 0; column < kColumns; ++column) {
            const QStringList words = kFormWords[column] + row.words;
            SCOPED_TRACE(words.join(' ').toStdString());
            const CommandLine line = Parse(words);
            if (row.works[column]) {
                ASSERT_TRUE(line.run.has_value()) << line.text;
                EXPECT_TRUE(row.used(*line.run));
            } else {
                ExpectUsage(line, words,
                            QString("%1 does not go with %2: give it with ")
                                .arg(row.option, kFormNames[column]));
            }
        }
    }
    // --all is what makes upload's second form: with upload it works, with the others not.
    ASSERT_TRUE(Parse({"upload", "--all"}).run.has_value());
    EXPECT_TRUE(Parse({"upload", "--all"}).run->all);
    for (const char* command : {"info", "list", "station", "report"}) {
        ExpectUsage(Parse({command, "--all"}), {command, "--all"},
                    QString("--all does not go with %1: give it with upload.").arg(command));
    }
}

TEST(CommandLineTable, TheRecordsValuesAreCheckedBeforeAnythingRuns) {
    struct Case {
        QStringList words;
        const char* says;
    };
    const Case cases[] = {
        // A password never travels on the command line, and the refusal does not repeat it.
        {{"station", "--db", "postgresql://qrt:hunter2@db/line"}, "password"},
        {{"upload", "--db", "postgresql://db/line?password=hunter2"}, "password"},
        {{"upload", "--db", ""}, ""},
        {{"station", "--station-name", ""}, "--station-name needs a name"},
        {{"report", "--result", "maybe"}, "--result takes ok or failed, not \"maybe\"."},
        {{"report", "--since", "yesterday"}, "--since takes a day (2026-12-21) or a time"},
        {{"report", "--until", "2026-13-01"}, "--until takes a day"},
        {{"report", "--json", "--csv"}, "--json and --csv are two forms of one report"},
        {{"report", "--db", "a.sqlite", "--db", "b.sqlite"}, "--db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.join(' ').toStdString());
        const CommandLine line = Parse(c.words);
        ExpectUsage(line, c.words, c.says);
        EXPECT_FALSE(QString::fromStdString(line.text).contains("hunter2")) << line.text;
    }
    // A time with its offset, and one without (UTC).
    const CommandLine line =
        Parse({"report", "--since", "2026-12-21T08:30:00+03:00", "--until", "2026-12-21T08:30"});
    ASSERT_TRUE(line.run.has_value()) << line.text;
    EXPECT_EQ(line.run->filter.since, RecordTime(std::chrono::milliseconds(1797831000000)));
    EXPECT_EQ(line.run->filter.until, RecordTime(std::chrono::milliseconds(1797841800000)));
}

TEST(CommandLineTable, TheRefusalSaysWhereTheOptionGoes) {
    ExpectUsage(Parse({"upload", "--all", "--trace", "t.txt"}), {},
                "--trace does not go with upload --all: give it with info or upload (without "
                "--all).");
    ExpectUsage(Parse({"list", "--wait", "2"}), {},
                "--wait does not go with list: give it with info, upload or station.");
    ExpectUsage(Parse({"info", "--log", "x.log"}), {},
                "--log does not go with info: give it with upload or station.");
}

TEST(CommandLineTable, OneDeviceWithoutASerialNumberIsOnlyTheOneAttached) {
    // info and upload open a device only when it is the one QRT USB Interface attached; the
    // several-device forms open each by its serial number.
    EXPECT_EQ(Parse({"info"}).run->link.pick, DevicePick::Only);
    EXPECT_EQ(Parse({"upload", "-v"}).run->link.pick, DevicePick::Only);
    EXPECT_EQ(Parse({"upload", "--serial", "S1"}).run->link.pick, DevicePick::First);
    EXPECT_EQ(Parse({"upload", "--all"}).run->link.pick, DevicePick::First);
}

TEST(CommandLineTable, EveryOptionWithAValueIsRefusedWhenRepeated) {
    const QStringList cases[] = {
        {"upload", "--wait", "1", "--wait", "2"},
        {"upload", "--trace", "a.txt", "--trace", "b.txt"},
        {"upload", "--driver", "d2xx", "--driver", "libftdi"},
        {"upload", "--latency-timer", "2", "--latency-timer", "3"},
        {"upload", "--latency-timer=2", "--latency-timer", "2"},
        {"upload", "--lang", "en", "--lang", "C"},
        {"upload", "--serial", "S1", "--serial", "S2"},
        {"upload", "--log", "a.log", "--log", "b.log"},
        {"station", "--log", "a.log", "--log", "a.log"},
    };
    for (const QStringList& words : cases) {
        SCOPED_TRACE(words.join(' ').toStdString());
        ExpectUsage(Parse(words), words, "is given more than once: give it once.");
    }
    // The simulated device's plan, in either spelling, is said as --simulate.
    ExpectUsage(Parse({"info", "--simulate=silence", "--simulate=absent"}), {},
                "--simulate is given more than once");
    ExpectUsage(Parse({"info", "--simulate", "--simulate=absent"}), {},
                "--simulate is given more than once");
    // Given once per device, --simulate-device comes again.
    EXPECT_TRUE(
        Parse({"list", "--simulate-device", "A", "--simulate-device", "B"}).run.has_value());
}

TEST(CommandLineTable, BadCommandsAndValuesAreUsageErrorsThatSayWhy) {
    struct Row {
        QStringList words;
        const char* says;
    };
    const Row rows[] = {
        {{"--simulate"}, "No command given"},
        // -v is no longer the version: alone it is a run without a command.
        {{"-v"}, "No command given"},
        {{"flash", "--simulate"}, "Unknown command \"flash\""},
        {{"info", "upload", "--simulate"}, "one too many"},
        {{"info", "--bogus"}, "bogus"},
        {{"info", "--simulate", "--wait", "-1"}, "--wait takes"},
        {{"info", "--simulate", "--wait", "soon"}, "--wait takes"},
        {{"info", "--simulate", "--wait"}, "wait"},
        {{"info", "--driver", "serial"}, "Unknown driver \"serial\""},
        {{"info", "--simulate", "--lang", "klingon"},
         "--lang takes a language such as en, ru or C, not \"klingon\""},
        // 1 ms is below what the vendor library accepts; 256 does not fit the chip's register.
        {{"info", "--simulate", "--latency-timer", "1"},
         "--latency-timer takes 0 or a number of milliseconds from 2 to 255, not \"1\""},
        {{"info", "--simulate", "--latency-timer", "256"}, "--latency-timer takes"},
        {{"info", "--simulate", "--latency-timer", "2ms"}, "--latency-timer takes"},
        {{"info", "--simulate", "--trace", ""}, "--trace needs the name of a file"},
        {{"info", "--simulate", "--trace="}, "--trace needs the name of a file"},
        {{"info", "--simulate", "-q", "-v"}, "-q asks for less output and -v for more"},
        {{"station", "--log", ""}, "--log needs the name of a file"},
        {{"info", "--serial", ""}, "--serial needs a serial number"},
        {{"info", "--serial", "Q\\x00X", "--simulate-device", "Q"}, "holds a NUL byte"},
        {{"list", "--simulate-device", "A", "--simulate-device", "A=silence"},
         "two simulated devices have that serial number"},
        {{"list", "--simulate-device", "A B"}, "holds a space or a tab; write them \\x20"},
        {{"list", "--simulate-device", "A\\q"}, "has a backslash that starts no escape"},
        {{"list", "--simulate-device", "A=bogus"}, "the fault plan \"bogus\" is not valid"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.words.join(' ').toStdString());
        ExpectUsage(Parse(row.words), row.words, row.says);
    }
}

}  // namespace
}  // namespace qrt::cli
