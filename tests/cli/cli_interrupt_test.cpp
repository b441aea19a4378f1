// qrt-loader-cli interrupted (SIGINT, SIGTERM, SIGHUP) in each phase: the flow stops, the trace
// keeps every frame up to the stop, --json ends with a result line carrying exit 130, the
// state reached and the last acknowledged block, and the sentence says what the device holds.
// A program that cannot stop by itself is ended after a bound, with its last words.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include "tests/cli/cli_runner.h"
#include "tests/programs/test_release.h"

namespace qrt::test {
namespace {

struct InterruptCase {
    const char* name;
    QStringList arguments;
    const char* plan;  // the device's fault plan
    // The interrupt comes once the device has received this request (its wire log line starts
    // with it) this many times.
    const char* request;
    int times;
    int signal;
    const char* state;     // the JSON result's state
    const char* sentence;  // the start of the error sentence
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }

int CountLines(const QString& path, const QString& start) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    int n = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (QString::fromUtf8(line).startsWith(start)) ++n;
    }
    return n;
}

class Interrupted : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(Interrupted, StopsTheFlowAndSaysWhatTheDeviceHolds) {
    const InterruptCase& c = GetParam();
    const QString dir = ScratchDir(QString("interrupt_") + c.name);
    const QString trace = dir + "/trace.txt", wireLog = dir + "/device.log";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_LIBRARY_PATH", DropInDir());
    // The path through a driver needs the firmware-kind build, and the device its loader bytes.
    env.insert("QRT_SIM_GREETING", firmware_release::kGreetingHex);
    env.insert("QRT_SIM_MARKER", firmware_release::kMarkerHex);
    env.insert("QRT_SIM_LOG", wireLog);
    env.insert("QRT_SIM_PLAN", c.plan);
    child.setProcessEnvironment(env);
    child.setProgram(CliPath(Build::Firmware));
    child.setArguments(c.arguments + QStringList{"--json", "--trace", trace});
    child.start();
    ASSERT_TRUE(child.waitForStarted(10000));
    QElapsedTimer timer;
    timer.start();
    while (CountLines(wireLog, c.request) < c.times) {
        ASSERT_LT(timer.elapsed(), 30000) << "the device never got " << c.request;
        ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
        QThread::msleep(2);
    }
    ASSERT_EQ(kill(static_cast<pid_t>(child.processId()), c.signal), 0);
    timer.restart();
    ASSERT_TRUE(child.waitForFinished(30000));
    // The flow stops at once: well before a reply time-out and the fallback's bound.
    EXPECT_LT(timer.elapsed(), 4000);
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 130);
    const QString err = QString::fromUtf8(child.readAllStandardError());
    EXPECT_TRUE(err.contains(QString("error: ") + c.sentence)) << err.toStdString();
    EXPECT_FALSE(err.contains("did not stop by itself")) << err.toStdString();

    QList<QByteArray> out = child.readAllStandardOutput().split('\n');
    while (!out.isEmpty() && out.back().isEmpty()) out.pop_back();
    ASSERT_FALSE(out.isEmpty());
    int blocks = 0;
    for (const QByteArray& line : out) {
        if (line.contains("\"event\":\"block\"")) ++blocks;
    }
    const QJsonObject result = JsonLine(out.back());
    EXPECT_EQ(result["event"].toString(), "result");
    EXPECT_EQ(result["exit"].toInt(-1), 130);
    EXPECT_EQ(result["state"].toString(), QString(c.state));
    EXPECT_TRUE(result["error"].toString().startsWith(c.sentence));
    if (c.arguments.front() == "upload") {
        if (blocks > 0) {
            EXPECT_EQ(result["lastAcknowledgedBlock"].toInt(-2), blocks - 1);
        } else {
            EXPECT_TRUE(result["lastAcknowledgedBlock"].isNull());
        }
    }
    // The trace lost nothing: every request the device received is in it, in order.
    QStringList written;
    for (const QString& line : ReadLines(trace)) {
        if (line.contains(" TX ")) written << line.section(" | ", 2);
    }
    QStringList received;
    for (const QString& line : ReadLines(wireLog)) received << line.section(" | ", 0, 0);
    ASSERT_GE(written.size(), received.size());
    for (qsizetype i = 0; i < received.size(); ++i) {
        EXPECT_TRUE(written[i].startsWith(received[i])) << i << ": " << written[i].toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cli, Interrupted,
    ::testing::Values(
        InterruptCase{"sigint_during_the_blocks",
                      {"upload"},
                      "latency:5",
                      "WriteMem",
                      40,
                      SIGINT,
                      "uploading",
                      "Interrupted during the upload: the device is left in its loader with part "
                      "of the image ("},
        InterruptCase{"sigterm_during_the_blocks",
                      {"upload"},
                      "latency:5",
                      "WriteMem",
                      40,
                      SIGTERM,
                      "uploading",
                      "Interrupted during the upload: the device is left in its loader with part "
                      "of the image ("},
        // A closed terminal or SSH session: as SIGTERM.
        InterruptCase{"sighup_during_the_blocks",
                      {"upload"},
                      "latency:5",
                      "WriteMem",
                      40,
                      SIGHUP,
                      "uploading",
                      "Interrupted during the upload: the device is left in its loader with part "
                      "of the image ("},
        // The query after the record goes unanswered, so the flow waits there: the record has
        // been sent, and the sentence says so.
        InterruptCase{"after_the_record",
                      {"upload"},
                      "noreply-vers:2",
                      "WriteVers",
                      1,
                      SIGINT,
                      "recording",
                      "Interrupted while the version record was written: the image is written "
                      "and checked"},
        InterruptCase{"info_while_the_record_is_rewritten",
                      {"info"},
                      "noreply-record:1",
                      "WriteVers",
                      1,
                      SIGINT,
                      "ready",
                      "Interrupted while the device's version record was rewritten with the "
                      "version it reported (2.3)"},
        InterruptCase{"info_before_anything_was_written",
                      {"info"},
                      "noreply-vers:1",
                      "ReadVers",
                      1,
                      SIGINT,
                      "starting",
                      "Interrupted before anything was written: the device is as it was"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliInterrupt, AProgramThatCannotStopIsEndedAfterTheBoundWithItsLastWords) {
    // Standard output is a pipe that nobody reads, made small: the --json lines fill it and
    // the flow blocks in a write, where no interrupt can stop it.
    QProcess child;
    child.setProgram(CliPath());
    child.setArguments({"upload", "--simulate", "--json"});
    child.setChildProcessModifier([] {
        int fds[2];
        if (pipe(fds) != 0) return;
        fcntl(fds[1], F_SETPIPE_SZ, 4096);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);  // the read end stays open in the child and is never read
    });
    child.start();
    ASSERT_TRUE(child.waitForStarted(10000));
    QThread::msleep(2500);
    ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
    ASSERT_EQ(kill(static_cast<pid_t>(child.processId()), SIGINT), 0);
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_GE(timer.elapsed(), 4000);  // it was given its bound
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 130);
    const QString err = QString::fromUtf8(child.readAllStandardError());
    EXPECT_TRUE(
        err.contains("qrt-loader-cli: the program did not stop by itself after the "
                     "interrupt. Interrupted during the upload: the device is left in "
                     "its loader with part of the image ("))
        << err.toStdString();
}

}  // namespace
}  // namespace qrt::test
