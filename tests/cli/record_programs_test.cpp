// The production record through the built qrt-loader-cli: upload, upload --all and the station
// recording into an SQLite file and into the tests' own PostgreSQL server, read back with report
// (table, --json, --csv, --summary, the filters); four processes recording into one record at
// once; the server stopped and started again in the middle of a station's run; hostile serial
// numbers through the record to the report.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QThread>
#include <map>

#include "tests/cli/cli_runner.h"
#include "tests/record/record_test_support.h"

namespace qrt::test {
namespace {

// The report's upload events of a --json report, by serial number.
std::multimap<QString, QJsonObject> ReportedUploads(const CliResult& report) {
    std::multimap<QString, QJsonObject> uploads;
    for (const QByteArray& line : report.OutLines()) {
        const QJsonObject event = JsonLine(line);
        if (event.value("event") == "upload")
            uploads.emplace(event.value("serial").toString(), event);
    }
    return uploads;
}

CliResult Report(const QString& target, const QStringList& more = {}) {
    return RunCli(QStringList{"report", "--db", target, "--json"} + more);
}

class RecordPrograms : public ::testing::TestWithParam<Kind> {
protected:
    QString NewTarget() { return QString::fromStdString(m_backend.NewTarget()); }
    Backend m_backend{GetParam()};
};

TEST_P(RecordPrograms, UploadsAreRecordedAndReported) {
    const QString target = NewTarget();
    const CliResult all =
        RunCli({"upload", "--all", "--json", "--db", target, "--station-name", "bench-1",
                "--simulate-device", "R1", "--simulate-device", "R2=noreply-block:5"});
    ASSERT_FALSE(all.crashed) << all.ErrText().toStdString();
    EXPECT_EQ(all.exitCode, 13) << all.ErrText().toStdString();
    QJsonObject summary;
    int stored = 0;
    for (const QByteArray& line : all.OutLines()) {
        const QJsonObject event = JsonLine(line);
        if (event.value("event") == "result") stored += event.value("recorded") == "stored";
        if (event.value("event") == "summary") summary = event;
    }
    EXPECT_EQ(stored, 2);
    EXPECT_EQ(summary.value("spooled").toArray(), QJsonArray());
    EXPECT_EQ(summary.value("unrecorded").toArray(), QJsonArray());

    const CliResult one = RunCli({"upload", "--simulate", "-q", "--db", target});
    EXPECT_EQ(one.exitCode, 0) << one.ErrText().toStdString();

    const auto uploads = ReportedUploads(Report(target));
    ASSERT_EQ(uploads.size(), 3u);
    const QJsonObject failed = uploads.find("R2")->second;
    EXPECT_EQ(failed.value("result"), "failed");
    EXPECT_EQ(failed.value("exit"), 4);
    EXPECT_EQ(failed.value("failedBlock"), 5);
    EXPECT_EQ(failed.value("station"), "bench-1");
    EXPECT_EQ(failed.value("before"), "2.3");
    EXPECT_TRUE(failed.value("after").isNull());
    const QJsonObject ok = uploads.find("R1")->second;
    EXPECT_EQ(ok.value("after"), "2.10");
    EXPECT_EQ(ok.value("carried"), "2.10");
    EXPECT_EQ(ok.value("sha256").toString().size(), 64);
    // Without --station-name the station is this machine's host name.
    EXPECT_EQ(uploads.count("QRT00001"), 1u);
    EXPECT_NE(uploads.find("QRT00001")->second.value("station"), "bench-1");

    // The filters, and the forms.
    EXPECT_EQ(ReportedUploads(Report(target, {"--result", "failed"})).size(), 1u);
    EXPECT_EQ(ReportedUploads(Report(target, {"--station", "bench-1"})).size(), 2u);
    EXPECT_EQ(ReportedUploads(Report(target, {"--serial", "R1"})).size(), 1u);
    EXPECT_EQ(ReportedUploads(Report(target, {"--carried", "9.9"})).size(), 0u);
    EXPECT_EQ(ReportedUploads(Report(target, {"--until", "2000-01-01"})).size(), 0u);
    const CliResult csv = RunCli({"report", "--db", target, "--csv", "--result", "failed"});
    ASSERT_EQ(csv.exitCode, 0) << csv.ErrText().toStdString();
    ASSERT_EQ(csv.OutLines().size(), 2);
    EXPECT_TRUE(csv.OutLines()[0].startsWith("time,station,serial,"));
    EXPECT_TRUE(csv.OutLines()[1].contains(",bench-1,R2,")) << csv.out.toStdString();
    EXPECT_TRUE(csv.out.contains("\r\n"));
    const CliResult totals = RunCli({"report", "--db", target, "--summary", "--json"});
    ASSERT_EQ(totals.exitCode, 0) << totals.ErrText().toStdString();
    int failedAtFive = 0, okUploads = 0;
    for (const QByteArray& line : totals.OutLines()) {
        const QJsonObject event = JsonLine(line);
        if (event.value("event") == "failedBlock" && event.value("block") == 5) {
            failedAtFive += event.value("uploads").toInt();
        }
        if (event.value("event") == "total" && event.value("result") == "ok") {
            okUploads += event.value("uploads").toInt();
        }
    }
    EXPECT_EQ(failedAtFive, 1);
    EXPECT_EQ(okUploads, 2);
    const CliResult table = RunCli({"report", "--db", target});
    EXPECT_EQ(table.exitCode, 0);
    EXPECT_EQ(table.OutLines().size(), 4) << table.out.toStdString();
}

TEST(RecordReport, ARecordThatIsNotThereIsSaidAndNotMade) {
    const QString missing = ScratchDir("record_report_missing") + "/none.sqlite";
    const CliResult report = RunCli({"report", "--db", missing, "--json"});
    EXPECT_EQ(report.exitCode, 15) << report.ErrText().toStdString();
    ASSERT_EQ(report.OutLines().size(), 1);
    EXPECT_EQ(JsonLine(report.OutLines()[0]).value("exit"), 15);
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(RunCli({"report", "--db", "none"}).exitCode, 1);
}

TEST_P(RecordPrograms, FourProcessesRecordEachUnitOnce) {
    const QString target = NewTarget();
    std::vector<std::unique_ptr<QProcess>> stations;
    for (int p = 0; p < 4; ++p) {
        QStringList arguments{
            "upload", "--all", "-q", "--db", target, "--station-name", QString("line-%1").arg(p)};
        for (int d = 0; d < 3; ++d) {
            arguments << "--simulate-device" << QString("P%1-%2").arg(p).arg(d);
        }
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", QDir::tempPath() + "/qrt-record-programs-data");
        process->setProcessEnvironment(env);
        process->start(CliPath(), arguments);
        stations.push_back(std::move(process));
    }
    for (const auto& process : stations) {
        ASSERT_TRUE(process->waitForFinished(60000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    }
    const auto uploads = ReportedUploads(Report(target));
    EXPECT_EQ(uploads.size(), 12u);
    for (int p = 0; p < 4; ++p) {
        for (int d = 0; d < 3; ++d) {
            EXPECT_EQ(uploads.count(QString("P%1-%2").arg(p).arg(d)), 1u) << p << "-" << d;
        }
    }
}

TEST_P(RecordPrograms, HostileSerialNumbersGoInAsValuesAndAreShownEscaped) {
    const QString target = NewTarget();
    // A formula's start, a quote, a statement's end, a backslash, an escape sequence, a bell, a
    // byte outside UTF-8 and a comma, as the simulated device's serial number (\xNN escapes).
    const QString hostile = "+1'x\";\\x5c\\x1b[2J\\x07\\xff\\x2c--";
    const CliResult upload =
        RunCli({"upload", "--all", "-q", "--db", target, "--simulate-device", hostile});
    ASSERT_EQ(upload.exitCode, 0) << upload.ErrText().toStdString();
    for (const QStringList& form : {QStringList{}, {"--json"}, {"--csv"}, {"--summary"}}) {
        const CliResult report = RunCli(QStringList{"report", "--db", target} + form);
        ASSERT_EQ(report.exitCode, 0) << report.ErrText().toStdString();
        EXPECT_FALSE(report.out.contains('\x1b')) << report.out.toStdString();
        EXPECT_FALSE(report.out.contains('\a')) << report.out.toStdString();
        EXPECT_FALSE(report.out.contains('\xff')) << report.out.toStdString();
    }
    const auto uploads = ReportedUploads(Report(target));
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_TRUE(uploads.begin()->first.startsWith("+1'x\";\\"))
        << uploads.begin()->first.toStdString();
    // A field a spreadsheet would run as a formula begins with an apostrophe, and the comma
    // keeps the field in quotes.
    const CliResult csv = RunCli({"report", "--db", target, "--csv"});
    EXPECT_TRUE(csv.OutLines().value(1).contains(",\"'+1'x\"\";\\")) << csv.out.toStdString();
    // The record's table still holds one upload: no text went into a statement.
    Inspector inspector(Target(target.toStdString()));
    ASSERT_TRUE(inspector.Open());
    EXPECT_EQ(inspector.Count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, RecordPrograms, ::testing::Values(Kind::Sqlite, Kind::Postgres),
                         [](const auto& info) {
                             return info.param == Kind::Sqlite ? "Sqlite" : "Postgres";
                         });

// How many files wait in the spools under `data`.
int SpooledFiles(const QString& data) {
    int files = 0;
    QDir spool(data + "/qrt-loader/spool");
    for (const QString& folder : spool.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        files += static_cast<int>(
            QDir(spool.filePath(folder)).entryList({"*.json"}, QDir::Files).size());
    }
    return files;
}

TEST(RecordStation, TheServerStoppedMidRunLosesAndDoublesNothing) {
    PgServer& server = SharedServer();
    Backend backend(Kind::Postgres);
    const QString target = QString::fromStdString(backend.NewTarget());
    const QString scratch = ScratchDir("record_station_server_stopped");
    const QString log = scratch + "/uploads.log";
    // One unit at once, one after the other: the second and third come onto the bus later.
    CliRun run;
    run.arguments = {"station",
                     "--json",
                     "--db",
                     target,
                     "--log",
                     log,
                     "--simulate-device",
                     "M1",
                     "--simulate-device",
                     "M2=appear-after:3500",
                     "--simulate-device",
                     "M3=appear-after:7000"};
    run.extra.insert("XDG_DATA_HOME", scratch);
    Inspector inspector(Target(target.toStdString()));
    std::string error;
    bool stopped = false, restarted = false;
    run.whileRunning = [&](qint64 pid) {
        QElapsedTimer timer;
        timer.start();
        const auto waitFor = [&](const std::function<bool()>& done) {
            while (!done() && timer.elapsed() < 60000) QThread::msleep(20);
            return done();
        };
        // The first unit in the record, then the server goes down. Its log line comes before its
        // commit, so the record itself is what says it is there.
        if (!waitFor([&] { return inspector.Count("serial = ?", {"M1"}) >= 1; })) return;
        stopped = server.Stop(&error);
        // The second unit ends while it is down: its upload waits in the spool.
        if (!waitFor([&] { return SpooledFiles(scratch) >= 1; })) return;
        restarted = server.Restart(&error);
        if (!waitFor([&] { return ReadLines(log).size() >= 3; })) return;
        ::kill(static_cast<pid_t>(pid), SIGINT);
    };
    const CliResult result = RunCli(run);
    ASSERT_TRUE(stopped) << error;
    ASSERT_TRUE(restarted) << error;
    ASSERT_FALSE(result.crashed) << result.ErrText().toStdString();
    EXPECT_EQ(result.exitCode, 0) << result.ErrText().toStdString();

    std::map<QString, QString> recorded;
    QJsonObject summary;
    bool spooledSaid = false;
    for (const QByteArray& line : result.OutLines()) {
        const QJsonObject event = JsonLine(line);
        if (event.value("event") == "result") {
            recorded[event.value("serial").toString()] = event.value("recorded").toString();
        }
        if (event.value("event") == "warning" && event.value("serial") == "M2") spooledSaid = true;
        if (event.value("event") == "summary") summary = event;
    }
    EXPECT_EQ(recorded["M1"], "stored");
    EXPECT_EQ(recorded["M2"], "spooled");
    EXPECT_TRUE(spooledSaid) << result.out.toStdString();
    // By the session's end the spool has been written to the record.
    EXPECT_EQ(summary.value("spooled").toArray(), QJsonArray()) << result.out.toStdString();
    EXPECT_EQ(summary.value("unrecorded").toArray(), QJsonArray());
    EXPECT_EQ(SpooledFiles(scratch), 0);

    const auto uploads = ReportedUploads(Report(target));
    EXPECT_EQ(uploads.size(), 3u);
    for (const char* serial : {"M1", "M2", "M3"}) EXPECT_EQ(uploads.count(serial), 1u) << serial;
}

TEST(RecordStation, AnUploadSpooledWhileTheServerIsDownReachesTheRecordOnTheNextRun) {
    PgServer& server = SharedServer();
    Backend backend(Kind::Postgres);
    const QString target = QString::fromStdString(backend.NewTarget());
    const QString scratch = ScratchDir("record_spooled_single_upload");
    const QProcessEnvironment data = Env({{"XDG_DATA_HOME", scratch}});
    std::string error;
    ASSERT_TRUE(server.Stop(&error)) << error;
    const CliResult spooled = RunCli({"upload", "--simulate", "--json", "--db", target}, data);
    const bool restarted = server.Restart(&error);
    ASSERT_TRUE(restarted) << error;
    // Kept in the spool is no failure, but it is said, naming the unit.
    EXPECT_EQ(spooled.exitCode, 0) << spooled.ErrText().toStdString();
    bool said = false;
    for (const QByteArray& line : spooled.OutLines()) {
        const QJsonObject event = JsonLine(line);
        said |=
            event.value("event") == "warning" &&
            event.value("text").toString().contains("The upload of QRT00001 waits in the spool");
    }
    EXPECT_TRUE(said) << spooled.out.toStdString();
    EXPECT_EQ(SpooledFiles(scratch), 1);

    const CliResult next =
        RunCli({"upload", "--all", "--db", target, "--simulate-device", "N1"}, data);
    EXPECT_EQ(next.exitCode, 0) << next.ErrText().toStdString();
    EXPECT_TRUE(next.ErrText().contains("1 upload that waited in the spool is in the record now."))
        << next.ErrText().toStdString();
    EXPECT_EQ(SpooledFiles(scratch), 0);
    const auto uploads = ReportedUploads(Report(target));
    EXPECT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads.count("QRT00001"), 1u);
}

TEST(RecordStation, NoUploadStartsWhenNeitherTheRecordNorItsSpoolCanKeepItsResult) {
    // The server does not answer, and the user's data folder is a file: no spool can be made.
    const QString scratch = ScratchDir("record_nowhere_to_keep");
    QFile blocker(scratch + "/data");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString target =
        QString("postgresql:///line?host=%1&connect_timeout=2").arg(scratch + "/no-server");
    const CliResult all =
        RunCli({"upload", "--all", "--json", "--db", target, "--simulate-device", "K1"},
               Env({{"XDG_DATA_HOME", scratch + "/data"}}));
    EXPECT_EQ(all.exitCode, 1) << all.ErrText().toStdString();
    EXPECT_TRUE(all.ErrText().contains("Neither the record nor its spool can keep a result now"))
        << all.ErrText().toStdString();
    for (const QByteArray& line : all.OutLines()) {
        EXPECT_NE(JsonLine(line).value("event"), "versions") << "a device was started";
    }
}

TEST(RecordStation, AUnitNeitherTheRecordNorTheSpoolTookEndsTheRunWithElevenAndIsNamed) {
    PgServer& server = SharedServer();
    Backend backend(Kind::Postgres);
    const QString target = QString::fromStdString(backend.NewTarget());
    const QString scratch = ScratchDir("record_unit_lost");
    // The spool's folder is a file: nothing can be spooled. The server answers as the run starts
    // (so its units may start) and is stopped while the unit uploads.
    ASSERT_TRUE(QDir().mkpath(scratch + "/qrt-loader"));
    QFile blocker(scratch + "/qrt-loader/spool");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Inspector inspector(Target(target.toStdString()));
    std::string error;
    bool stopped = false;
    CliRun run;
    run.arguments = {"upload", "--all", "--json", "--db", target, "--simulate-device", "L1"};
    run.extra.insert("XDG_DATA_HOME", scratch);
    run.whileRunning = [&](qint64) {
        QElapsedTimer timer;
        timer.start();
        // The record is open (its schema made) before any unit starts.
        while (inspector.Rows("SELECT version FROM qrt_record_schema").empty() &&
               timer.elapsed() < 30000) {
            QThread::msleep(20);
        }
        stopped = server.Stop(&error);
    };
    const CliResult result = RunCli(run);
    const bool restarted = server.Restart(&error);
    ASSERT_TRUE(stopped && restarted) << error;
    EXPECT_EQ(result.exitCode, 11) << result.ErrText().toStdString();
    EXPECT_TRUE(result.ErrText().contains("lacks the uploads of L1"))
        << result.ErrText().toStdString();
    QJsonObject summary, unit;
    for (const QByteArray& line : result.OutLines()) {
        const QJsonObject event = JsonLine(line);
        if (event.value("event") == "summary") summary = event;
        if (event.value("event") == "result") unit = event;
    }
    EXPECT_EQ(unit.value("exit"), 0);
    EXPECT_EQ(unit.value("recorded"), "lost");
    EXPECT_EQ(summary.value("exit"), 11);
    EXPECT_EQ(summary.value("unrecorded").toArray(), QJsonArray({"L1"}));
}

}  // namespace
}  // namespace qrt::test
