// The upload log (--log FILE) of the built qrt-loader-cli: a single upload writes its device's
// line as upload --all does; a line is written whole or not at all, under a file size limit
// (RLIMIT_FSIZE, which also must not end the program) and after an earlier run's torn line; and
// a log that fails is a failure wherever the run reports, its last JSON line giving the exit
// code the program ends with.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <algorithm>

#include "tests/cli/cli_runner.h"
#include "tests/programs/test_release.h"

namespace qrt::test {
namespace {

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The JSON events on standard output of the kind `event`.
std::vector<QJsonObject> Events(const CliResult& r, const QString& event) {
    std::vector<QJsonObject> events;
    for (const QByteArray& line : r.OutLines()) {
        const QJsonObject object = JsonLine(line);
        if (object["event"].toString() == event) events.push_back(object);
    }
    return events;
}

QStringList Keys(const QJsonObject& object) {
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

CliResult ThroughDropIn(const QStringList& arguments, const QString& devices, const QString& wire) {
    CliRun run;
    run.arguments = arguments;
    run.build = Build::Firmware;
    run.dropIn = true;
    run.extra = Env({{"QRT_SIM_DEVICES", devices}, {"QRT_SIM_LOG", wire}});
    return RunCli(run);
}

// A child whose files may grow to `bytes` at most, as under `ulimit -f`.
std::function<void()> FileSizeLimit(rlim_t bytes) {
    return [bytes] {
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
}

TEST(UploadLog, ASingleUploadWritesItsDevicesLineAsUploadAllDoes) {
    const QString dir = ScratchDir("log_single");
    const QString wire = dir + "/wire.log", single = dir + "/single.log", all = dir + "/all.log";
    CliResult r = ThroughDropIn({"upload", "--log", single}, "L1", wire);
    ASSERT_EQ(r.exitCode, 0) << r.ErrText().toStdString();
    r = ThroughDropIn({"upload", "--all", "--log", all}, "L1", wire);
    ASSERT_EQ(r.exitCode, 0) << r.ErrText().toStdString();
    const QStringList singleLines = ReadLines(single), allLines = ReadLines(all);
    ASSERT_EQ(singleLines.size(), 1);
    ASSERT_EQ(allLines.size(), 1);
    const QJsonObject one = JsonLine(singleLines[0].toUtf8()),
                      many = JsonLine(allLines[0].toUtf8());
    EXPECT_EQ(Keys(one), Keys(many));
    for (const char* key : {"serial", "location", "loader", "before", "after", "carried", "sha256",
                            "result", "exit", "state", "failedBlock"}) {
        EXPECT_EQ(one[key], many[key]) << key;
    }
    EXPECT_EQ(one["serial"].toString(), "L1");
    EXPECT_EQ(one["after"].toString(), firmware_release::kVersion);
    EXPECT_GT(one["durationMs"].toInt(), 0);

    // Picked by its serial number among others; a failed upload's line says how it failed.
    r = ThroughDropIn({"upload", "--serial", "L2", "--log", single}, "L1 L2=noreply-block:4", wire);
    EXPECT_EQ(r.exitCode, 4) << r.ErrText().toStdString();
    const QStringList lines = ReadLines(single);
    ASSERT_EQ(lines.size(), 2);
    const QJsonObject failed = JsonLine(lines[1].toUtf8());
    EXPECT_EQ(failed["serial"].toString(), "L2");
    EXPECT_EQ(failed["exit"].toInt(), 4);
    EXPECT_EQ(failed["failedBlock"].toInt(), 4);
    EXPECT_TRUE(failed["error"].toString().startsWith("Block 4 of 260")) << lines[1].toStdString();

    // A log that cannot be appended to is refused before the device is touched.
    QFile::remove(wire);
    r = ThroughDropIn({"upload", "--log", dir}, "L1", wire);
    EXPECT_EQ(r.exitCode, 1) << r.ErrText().toStdString();
    EXPECT_TRUE(r.ErrText().contains("cannot be opened for appending"))
        << r.ErrText().toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(ReadLines(wire).isEmpty());
    // One that opens (for root) but takes no line is no success either.
    r = RunCli({"upload", "--simulate", "--wait", "0.2", "--log", "/proc/version"});
    EXPECT_TRUE(r.exitCode == 1 || r.exitCode == 11) << r.exitCode;
    EXPECT_TRUE(r.ErrText().contains("\"/proc/version\"")) << r.ErrText().toStdString();
}

TEST(UploadLog, ALineIsWrittenWholeOrNotAtAll) {
    const QString dir = ScratchDir("log_whole");
    const QString log = dir + "/uploads.log";
    const QByteArray earlier = "{\"earlier\":true}\n";
    WriteFile(log, earlier);

    // Room for a part of the line only: what went out is cut back off, the program lives on
    // and says so; the failed upload keeps its own exit code.
    CliRun limited;
    limited.arguments = {"upload", "--simulate=noreply-block:1", "--wait", "0.2", "--json", "--log",
                         log};
    limited.childSetup = FileSizeLimit(static_cast<rlim_t>(earlier.size()) + 60);
    CliResult r = RunCli(limited);
    ASSERT_FALSE(r.crashed) << r.ErrText().toStdString();
    EXPECT_EQ(r.exitCode, 4) << r.ErrText().toStdString();
    EXPECT_EQ(FileBytes(log), earlier);
    const std::vector<QJsonObject> warnings = Events(r, "warning");
    ASSERT_EQ(warnings.size(), 1u) << r.OutText().toStdString();
    EXPECT_TRUE(warnings[0]["text"].toString().contains("(File too large)"))
        << warnings[0]["text"].toString().toStdString();

    // An earlier run that ended in the middle of its line: the next line starts on its own.
    WriteFile(log, earlier + "{\"torn\":");
    r = RunCli({"upload", "--simulate=noreply-block:1", "--wait", "0.2", "--log", log});
    EXPECT_EQ(r.exitCode, 4) << r.ErrText().toStdString();
    const QList<QByteArray> lines = FileBytes(log).split('\n');
    ASSERT_EQ(lines.size(), 4);  // the last newline leaves an empty piece
    EXPECT_EQ(lines[1], "{\"torn\":");
    EXPECT_EQ(JsonLine(lines[2])["exit"].toInt(), 4);
    EXPECT_TRUE(lines[3].isEmpty());

    // Several devices, room for one more line: the other is missing whole and is named.
    WriteFile(log, earlier);
    const QByteArray line = lines[2] + "\n";
    CliRun all;
    all.arguments = {"upload",
                     "--all",
                     "--simulate=noreply-block:1",
                     "--simulate-device",
                     "A1",
                     "--simulate-device",
                     "A2",
                     "--wait",
                     "0.2",
                     "--json",
                     "--log",
                     log};
    all.childSetup = FileSizeLimit(static_cast<rlim_t>(earlier.size() + line.size() + 40));
    r = RunCli(all);
    ASSERT_FALSE(r.crashed) << r.ErrText().toStdString();
    EXPECT_EQ(r.exitCode, 13) << r.ErrText().toStdString();
    const QList<QByteArray> kept = FileBytes(log).split('\n');
    ASSERT_EQ(kept.size(), 3) << FileBytes(log).toStdString();
    const QString logged = JsonLine(kept[1])["serial"].toString();
    const std::vector<QJsonObject> missing = Events(r, "warning");
    ASSERT_EQ(missing.size(), 1u) << r.OutText().toStdString();
    const QString unlogged = missing[0]["serial"].toString();
    QStringList both{logged, unlogged};
    both.sort();
    EXPECT_EQ(both, (QStringList{"A1", "A2"}));
    const QJsonObject summary = JsonLine(r.OutLines().back());
    EXPECT_EQ(summary["unlogged"].toArray(), QJsonArray({unlogged}));
}

TEST(UploadLog, ALogThatFailsIsAFailureWhereverTheRunReports) {
    struct Case {
        const char* name;
        QStringList arguments;
        int exitCode;
        QStringList unlogged;  // the devices the warnings name
    };
    const QStringList two{"--simulate-device", "F1", "--simulate-device", "F2"};
    const Case cases[] = {
        {"upload", {"upload", "--simulate"}, 11, {"QRT00001"}},
        {"upload_all", QStringList{"upload", "--all"} + two, 11, {"F1", "F2"}},
        {"upload_all_one_failing",
         {"upload", "--all", "--simulate-device", "F1", "--simulate-device", "F2=noreply-block:1"},
         13,
         {"F1", "F2"}},
        {"station", QStringList{"station"} + two, 11, {"F1", "F2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList arguments =
            c.arguments + QStringList{"--wait", "0.2", "--json", "--log", "/dev/full"};
        CliResult r;
        if (c.arguments.front() == "station") {
            // The station runs until it is interrupted: once both devices are done.
            QProcess station;
            station.start(CliPath(), arguments);
            ASSERT_TRUE(station.waitForStarted(10000));
            QByteArray out;
            QElapsedTimer timer;
            timer.start();
            while (out.count("\"event\":\"result\"") < 2 && timer.elapsed() < 30000 &&
                   station.state() == QProcess::Running) {
                station.waitForReadyRead(100);
                out += station.readAllStandardOutput();
            }
            ASSERT_EQ(out.count("\"event\":\"result\""), 2) << out.toStdString();
            kill(static_cast<pid_t>(station.processId()), SIGINT);
            ASSERT_TRUE(station.waitForFinished(30000));
            r.out = out + station.readAllStandardOutput();
            r.err = station.readAllStandardError();
            r.exitCode = station.exitCode();
            r.crashed = station.exitStatus() != QProcess::NormalExit;
        } else {
            r = RunCli(arguments);
        }
        ASSERT_FALSE(r.crashed) << r.ErrText().toStdString();
        EXPECT_EQ(r.exitCode, c.exitCode) << r.ErrText().toStdString();
        // The last line is the run's own word, and it says the code the program ended with.
        const QJsonObject last = JsonLine(r.OutLines().back());
        EXPECT_EQ(last["exit"].toInt(-1), r.exitCode) << r.OutLines().back().toStdString();
        QStringList named;
        for (const QJsonObject& warning : Events(r, "warning")) {
            EXPECT_TRUE(warning["text"].toString().contains("No space left on device"));
            named << (warning.contains("serial") ? warning["serial"].toString() : "QRT00001");
        }
        named.sort();
        EXPECT_EQ(named, c.unlogged);
        for (const QJsonObject& result : Events(r, "result")) {
            if (result.contains("serial") && last["event"].toString() == "summary") {
                EXPECT_FALSE(result["logged"].toBool(true))
                    << result["serial"].toString().toStdString();
            }
        }
        if (last["event"].toString() == "summary") {
            QStringList unlogged;
            for (const QJsonValue& serial : last["unlogged"].toArray()) {
                unlogged << serial.toString();
            }
            unlogged.sort();
            EXPECT_EQ(unlogged, c.unlogged);
        }
        EXPECT_TRUE(r.ErrText().contains("/dev/full")) << r.ErrText().toStdString();
    }
}

}  // namespace
}  // namespace qrt::test
