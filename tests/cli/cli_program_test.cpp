// The built qrt-loader-cli against the simulated device: its exit codes and failure sentences,
// its JSON lines read back, its progress on a terminal and in a log, its wire trace against
// the frames the device received, info leaving the device as it was, and what each build
// (demonstration or firmware) says it is and does with a device reached through a driver.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <thread>

#include "link/frame_codec.h"
#include "tests/cli/cli_runner.h"
#include "tests/programs/test_release.h"

namespace qrt::test {
namespace {

constexpr int kBlocks = 260;

std::vector<std::uint8_t> FromHex(const QString& text) {
    std::vector<std::uint8_t> bytes;
    if (text == "(empty)") return bytes;
    for (const QString& part : text.split(' ', Qt::SkipEmptyParts)) {
        bool ok = false;
        bytes.push_back(static_cast<std::uint8_t>(part.toUInt(&ok, 16)));
        EXPECT_TRUE(ok) << part.toStdString();
    }
    return bytes;
}

// One line of a wire trace, split into its fields.
struct TraceLine {
    double ms = 0;
    QString direction;
    std::vector<std::uint8_t> raw, payload;
    QString payloadHex, meaning;
};

std::vector<TraceLine> ReadTrace(const QString& path) {
    static const QRegularExpression kLine(
        R"(^ *(\d+\.\d{3}) (TX|RX) ([0-9A-F ]+) \| ([0-9A-F ]+|\(empty\)) \| (.+)$)");
    std::vector<TraceLine> out;
    for (const QString& text : ReadLines(path)) {
        const auto m = kLine.match(text);
        EXPECT_TRUE(m.hasMatch()) << "not a trace line: " << text.toStdString();
        if (!m.hasMatch()) continue;
        out.push_back({m.captured(1).toDouble(), m.captured(2), FromHex(m.captured(3)),
                       FromHex(m.captured(4)), m.captured(4), m.captured(5)});
    }
    return out;
}

// --- exit codes ---

struct ExitCase {
    const char* name;
    QStringList arguments;
    int exitCode;
    const char* sentence;  // part of the failure sentence on standard error; "" on success
    const char* status;    // the window's status text at the end; "" for none
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class ExitCodes : public ::testing::TestWithParam<ExitCase> {};

// Each run also carries --json: the result line must give the same exit code as the process,
// while the sentence and the status still reach standard error.
TEST_P(ExitCodes, FromItsFault) {
    const ExitCase& c = GetParam();
    const CliResult r = RunCli(c.arguments + QStringList{"--json"});
    ASSERT_FALSE(r.crashed) << r.err.toStdString();
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
    const QString err = r.ErrText();
    if (*c.sentence) {
        EXPECT_TRUE(err.contains(QString("error: ") + c.sentence)) << err.toStdString();
    } else {
        EXPECT_FALSE(err.contains("error:")) << err.toStdString();
    }
    if (*c.sentence && *c.status) {
        // A failure's sentence is followed by the window's text, on the next line.
        const QStringList lines = err.split('\n');
        const qsizetype at = lines.indexOf(QRegularExpression("^error: .*"));
        ASSERT_GE(at, 0);
        EXPECT_EQ(lines.value(at + 1), QString("status: ") + c.status) << err.toStdString();
    }
    const auto lines = r.OutLines();
    ASSERT_FALSE(lines.isEmpty()) << err.toStdString();
    const QJsonObject result = JsonLine(lines.back());
    EXPECT_EQ(result["event"].toString(), "result");
    EXPECT_EQ(result["exit"].toInt(-1), c.exitCode);
    EXPECT_EQ(result["status"].toString(), QString(c.status));
    if (*c.sentence) {
        EXPECT_TRUE(result["error"].toString().contains(c.sentence));
    } else {
        EXPECT_TRUE(result["error"].isNull());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cli, ExitCodes,
    ::testing::Values(
        ExitCase{"upload_healthy", {"upload", "--simulate"}, 0, "", "ЗАГРУЗКА ЗАВЕРШЕНА"},
        ExitCase{"info_healthy", {"info", "--simulate"}, 0, "", ""},
        // The chip's own 16 ms, and the longest timer: slower, but the same flow.
        ExitCase{
            "info_chip_latency_timer", {"info", "--simulate", "--latency-timer", "0"}, 0, "", ""},
        ExitCase{"info_longest_latency_timer",
                 {"info", "--simulate", "--latency-timer", "255"},
                 0,
                 "",
                 ""},
        ExitCase{"no_device",
                 {"info", "--simulate=absent"},
                 2,
                 "No QRT USB Interface device was opened within 500 ms (looking through the "
                 "simulated device): check that it is "
                 "plugged in",
                 "НЕТ УСТРОЙСТВА"},
        ExitCase{"device_late_for_the_wait",
                 {"info", "--simulate=appear-after:1500"},
                 2,
                 "No QRT USB Interface device was opened within 500 ms",
                 "НЕТ УСТРОЙСТВА"},
        ExitCase{"silent_device",
                 {"upload", "--simulate=silence"},
                 3,
                 "The device was opened but did not answer the version query",
                 "НЕТ СВЯЗИ"},
        ExitCase{"bad_reply_frame_at_start",
                 {"info", "--simulate=badsum-vers:1"},
                 3,
                 "The device was opened but did not answer the version query",
                 "НЕТ СВЯЗИ"},
        ExitCase{"info_second_query_unanswered",
                 {"info", "--simulate=noreply-vers:2"},
                 3,
                 "The device did not answer the version query taken before rewriting",
                 "Нет связи"},
        ExitCase{"block_not_acknowledged",
                 {"upload", "--simulate=noreply-block:3"},
                 4,
                 "Block 3 of 260 (device address 0x00C0) was not acknowledged",
                 ""},
        ExitCase{"block_wrong_ack",
                 {"upload", "--simulate=badack-block:0"},
                 4,
                 "Block 0 of 260 (device address 0x0000) was not acknowledged",
                 ""},
        ExitCase{"check_mismatch",
                 {"upload", "--simulate=badcheck"},
                 5,
                 "The device did not confirm the check value of the 16640 bytes",
                 "Ошибка CRC"},
        ExitCase{"no_answer_after_record",
                 {"upload", "--simulate=noreply-vers:2"},
                 6,
                 "The image was written and checked and the version record sent, but the "
                 "device did not answer the version query after it",
                 "Нет связи"},
        // --- hostile devices: nothing is reported as done that was not ---
        // The record's frame is lost (writes: greeting, query, 260 blocks, check, record) and
        // the device comes back: the query after it reads the image's bytes at 0xFD, 0xFE.
        ExitCase{"upload_record_frame_lost",
                 {"upload", "--simulate=unplug-write:264/300"},
                 10,
                 "The image was written and checked, but after the version record the device "
                 "reports version 78.166, not the carried 2.10",
                 "Ошибка версии"},
        ExitCase{"upload_restart_write_fails",
                 {"upload", "--simulate=unplug-write:266/5000"},
                 6,
                 "The image was written and checked and the device reports the carried version "
                 "2.10, but the restart request could not be sent",
                 "ЗАГРУЗКА ЗАВЕРШЕНА"},
        // info's writes: greeting, query, query, record, restart.
        ExitCase{"info_device_gone_at_record",
                 {"info", "--simulate=unplug-write:4/5000"},
                 6,
                 "The device did not acknowledge its version record, rewritten with the version "
                 "it reported (2.3), within 1 s, and the restart request could not be sent",
                 ""},
        ExitCase{"info_record_lost_device_back",
                 {"info", "--simulate=unplug-write:4/100"},
                 6,
                 "The device did not acknowledge its version record, rewritten with the version "
                 "it reported (2.3), within 1 s; the restart request was sent",
                 ""},
        ExitCase{"info_restart_write_fails",
                 {"info", "--simulate=unplug-write:5/5000"},
                 6,
                 "The device's version record was rewritten with the version it reported (2.3), "
                 "but the restart request could not be sent",
                 ""},
        // Late replies come after their command gave up: the flow fails where it waited.
        ExitCase{"upload_late_check",
                 {"upload", "--simulate=late-check:1"},
                 5,
                 "The device did not confirm the check value",
                 "Ошибка CRC"},
        ExitCase{"upload_late_query_after_record",
                 {"upload", "--simulate=late-vers:2"},
                 6,
                 "The image was written and checked and the version record sent, but the "
                 "device did not answer the version query after it",
                 "Нет связи"},
        ExitCase{"info_duplicate_acknowledgement", {"info", "--simulate=dup-record:1"}, 0, "", ""},
        // A device that never stops sending: the flows still run, and end.
        ExitCase{"upload_under_flood", {"upload", "--simulate=flood"}, 0, "", "ЗАГРУЗКА ЗАВЕРШЕНА"},
        ExitCase{"info_under_flood_and_silence",
                 {"info", "--simulate=flood,silence"},
                 3,
                 "The device was opened but did not answer the version query",
                 "НЕТ СВЯЗИ"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Cli, InfoSaysTheDeviceWasRestartedOnlyWhenItWas) {
    const CliResult healthy = RunCli({"info", "--simulate"});
    ASSERT_EQ(healthy.exitCode, 0) << healthy.err.toStdString();
    EXPECT_TRUE(
        healthy.OutText().endsWith("The device QRT00001 was left at version 2.3 and restarted.\n"));
    // The restart's write fails: no word of a restart on standard output.
    const CliResult gone = RunCli({"info", "--simulate=unplug-write:5/5000"});
    ASSERT_EQ(gone.exitCode, 6) << gone.err.toStdString();
    EXPECT_FALSE(gone.OutText().contains("restarted")) << gone.out.toStdString();
    EXPECT_FALSE(gone.ErrText().contains("warning:")) << gone.err.toStdString();
}

TEST(Cli, AFloodEndsPromptly) {
    // The link stops at the end of the run although the device never stops sending: no wait
    // for a stop that times out (the flows themselves take about 1.5 s here).
    QElapsedTimer timer;
    timer.start();
    const CliResult r = RunCli({"info", "--simulate=flood,silence", "--wait", "0.2"});
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    EXPECT_FALSE(r.ErrText().contains("did not end within")) << r.err.toStdString();
    EXPECT_LT(timer.elapsed(), 30000);
}

struct UsageCase {
    const char* name;
    QStringList arguments;
    const char* problem;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrors, ExitOneWithNothingOnStandardOutput) {
    const UsageCase& c = GetParam();
    const CliResult r = RunCli(c.arguments);
    ASSERT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_TRUE(r.ErrText().contains(c.problem)) << r.err.toStdString();
    EXPECT_TRUE(r.ErrText().contains("See qrt-loader-cli --help.")) << r.err.toStdString();
}

// The parser's own rows are read in-process (command_line_test.cpp); one of them shows what only
// the program shows, and the rest are refused by the run before anything is touched.
INSTANTIATE_TEST_SUITE_P(
    Cli, UsageErrors,
    ::testing::Values(UsageCase{"unknown_option", {"info", "--bogus"}, "bogus"},
                      UsageCase{"bad_plan",
                                {"upload", "--simulate=noreply-blok:3", "--json"},
                                "The fault plan \"noreply-blok:3\" is not valid"},
                      // Several devices share one bus of simulated devices, made before any link:
                      // its plan is checked there.
                      UsageCase{"bad_plan_listing",
                                {"list", "--simulate=noreply-blok:3", "--json"},
                                "The fault plan \"noreply-blok:3\" is not valid"},
                      UsageCase{"bad_plan_upload_all",
                                {"upload", "--all", "--simulate=noreply-blok:3", "--json"},
                                "The fault plan \"noreply-blok:3\" is not valid"},
                      UsageCase{"bad_plan_station",
                                {"station", "--simulate=noreply-blok:3"},
                                "The fault plan \"noreply-blok:3\" is not valid"},
                      UsageCase{
                          "trace_unwritable",
                          {"info", "--simulate", "--trace", "/nonexistent-folder/trace.txt"},
                          "The trace file \"/nonexistent-folder/trace.txt\" cannot be written"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Cli, EnglishForPeopleTextsAsWrittenForScripts) {
    // --lang en translates the lines people read; the JSON keeps every text as written, so a
    // script reads the same words whatever the language. LANGUAGE=en chooses English as well,
    // and --lang C overrides it.
    const CliResult json =
        RunCli({"upload", "--simulate=badcheck", "--lang", "en", "--json", "--wait", "0.2"});
    ASSERT_FALSE(json.crashed);
    EXPECT_EQ(json.exitCode, 5) << json.err.toStdString();
    QStringList statuses;
    QString resultStatus;
    for (const QByteArray& line : json.OutLines()) {
        const QJsonObject event = JsonLine(line);
        if (event["event"] == "status") statuses << event["text"].toString();
        if (event["event"] == "result") resultStatus = event["status"].toString();
    }
    EXPECT_EQ(statuses, QStringList{QString::fromUtf8("Ошибка CRC")});
    EXPECT_EQ(resultStatus, QString::fromUtf8("Ошибка CRC"));
    EXPECT_TRUE(json.ErrText().contains("status: CRC error")) << json.err.toStdString();

    const CliResult people =
        RunCli({"info", "--simulate", "--wait", "0.2"}, Env({{"LANGUAGE", "en"}}));
    ASSERT_FALSE(people.crashed);
    EXPECT_EQ(people.exitCode, 0) << people.err.toStdString();
    EXPECT_TRUE(people.OutText().startsWith("Loader version:  1.5\nCurrent version: 2.3\n"))
        << people.out.toStdString();
    const CliResult written = RunCli({"info", "--simulate=absent", "--wait", "0.2", "--lang", "C"},
                                     Env({{"LANGUAGE", "en"}}));
    EXPECT_EQ(written.exitCode, 2) << written.err.toStdString();
    EXPECT_TRUE(written.ErrText().contains(QString::fromUtf8("status: НЕТ УСТРОЙСТВА")))
        << written.err.toStdString();
    const CliResult english =
        RunCli({"info", "--simulate=absent", "--wait", "0.2"}, Env({{"LANGUAGE", "en"}}));
    EXPECT_EQ(english.exitCode, 2) << english.err.toStdString();
    EXPECT_TRUE(english.ErrText().contains("status: NO DEVICE")) << english.err.toStdString();
}

TEST(Cli, EnglishHelpAndSentencesKeepTheirValues) {
    // The English help is the help as written, chosen by --lang or by the system's languages.
    const CliResult written = RunCli({"--help"});
    ASSERT_EQ(written.exitCode, 0);
    EXPECT_TRUE(written.OutText().startsWith("Usage: qrt-loader-cli [options]"))
        << written.out.toStdString();
    for (const CliResult& english :
         {RunCli({"--help", "--lang", "en"}), RunCli({"--help"}, Env({{"LANGUAGE", "en"}}))}) {
        EXPECT_EQ(english.exitCode, 0);
        EXPECT_EQ(english.OutText(), written.OutText());
    }

    // A composed sentence in English carries its numbers; the box's text is translated after its
    // prefix, and the JSON keeps both as written.
    const CliResult failed =
        RunCli({"upload", "--simulate=noreply-block:5", "--json", "--lang", "en", "--wait", "0.2"});
    ASSERT_FALSE(failed.crashed);
    ASSERT_EQ(failed.exitCode, 4) << failed.err.toStdString();
    const QString sentence =
        "Block 5 of 260 (device address 0x0140) was not acknowledged by the device, so the upload "
        "stopped and the device is left in its loader with part of the image: unplug it, plug it "
        "back in and run the upload again.";
    EXPECT_TRUE(failed.ErrText().contains("\nerror: " + sentence + "\n"))
        << failed.err.toStdString();
    EXPECT_TRUE(failed.ErrText().contains("message: Write error\n")) << failed.err.toStdString();
    QStringList messages;
    QString error;
    for (const QByteArray& line : failed.OutLines()) {
        const QJsonObject event = JsonLine(line);
        if (event["event"] == "message") messages << event["text"].toString();
        if (event["event"] == "result") error = event["error"].toString();
    }
    EXPECT_EQ(messages, (QStringList{"Time out", "Error Write"}));
    EXPECT_EQ(error, sentence);
    // --lang C over an English system: the box's text as written.
    const CliResult asWritten =
        RunCli({"upload", "--simulate=noreply-block:5", "--lang", "C"}, Env({{"LANGUAGE", "en"}}));
    EXPECT_EQ(asWritten.exitCode, 4);
    EXPECT_TRUE(asWritten.ErrText().contains("message: Error Write\nerror: " + sentence + "\n"))
        << asWritten.err.toStdString();
}

TEST(Cli, DriverLibraryMissingIsExitSeven) {
    // The vendor library asked for by name, where none can be found at all.
    if (void* module = dlopen("libftd2xx.so", RTLD_NOW | RTLD_LOCAL)) {
        dlclose(module);
        GTEST_SKIP() << "a libftd2xx.so is installed on this machine";
    }
    const QString empty = ScratchDir("no_driver");
    const CliResult r = RunCli({"info", "--driver", "d2xx", "--wait", "0.2"},
                               Env({{"LD_LIBRARY_PATH", empty}}), false, Build::Firmware);
    ASSERT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 7) << r.err.toStdString();
    EXPECT_TRUE(r.ErrText().contains(
        "error: No device could be opened because the FTDI D2XX driver library could not be "
        "loaded"))
        << r.err.toStdString();
    EXPECT_TRUE(r.ErrText().contains("status: НЕТ УСТРОЙСТВА")) << r.err.toStdString();

    // Left to choose, the program falls back to libftdi1: no library is missing, and a device
    // that is not there is exit code 2.
    const CliResult fallback = RunCli({"info", "--wait", "0.2"}, Env({{"LD_LIBRARY_PATH", empty}}),
                                      false, Build::Firmware);
    ASSERT_FALSE(fallback.crashed);
    EXPECT_EQ(fallback.exitCode, 2) << fallback.err.toStdString();
    // The words say what happened: the driver in use, named the same way everywhere.
    EXPECT_TRUE(fallback.ErrText().contains("using the libftdi1 driver.\n"))
        << fallback.err.toStdString();
    EXPECT_TRUE(fallback.ErrText().contains("(looking through the libftdi1 driver)"))
        << fallback.err.toStdString();
    const CliResult help =
        RunCli({"--help"}, Env({{"LD_LIBRARY_PATH", empty}}), false, Build::Firmware);
    EXPECT_TRUE(help.OutText().contains("Driver in use for a real device: the libftdi1 driver."))
        << help.out.toStdString();
}

TEST(Cli, LoadedLibraryWithoutDeviceIsExitTwo) {
    // The drop-in library loads, so the driver is there: a missing device is exit code 2.
    const CliResult r =
        RunCli({"info", "--wait", "0.2"}, Env({{"QRT_SIM_PLAN", "absent"}}), true, Build::Firmware);
    ASSERT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_TRUE(r.ErrText().contains("within 200 ms")) << r.err.toStdString();
}

TEST(Cli, WaitGivesALateDeviceItsTime) {
    // The device turns up 1.5 s after start: the default 500 ms misses it (see ExitCodes), a
    // 3 s wait finds it.
    const CliResult r = RunCli({"info", "--simulate=appear-after:1500", "--wait", "3"});
    ASSERT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.OutText().contains("Current version: 2.3")) << r.out.toStdString();
}

TEST(Cli, TimeOutIsALineOnStandardErrorBeforeTheFailure) {
    const CliResult r = RunCli({"upload", "--simulate=noreply-block:1"});
    ASSERT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 4);
    const QString err = r.ErrText();
    const qsizetype timeOut = err.indexOf("message: Time out\n");
    const qsizetype errorWrite = err.indexOf("message: Error Write\n");
    const qsizetype sentence = err.indexOf("error: Block 1 of 260");
    ASSERT_GE(timeOut, 0) << err.toStdString();
    EXPECT_LT(timeOut, errorWrite);
    EXPECT_LT(errorWrite, sentence);
    // Human output: the versions, on standard output.
    EXPECT_TRUE(r.OutText().startsWith(
        "Loader version:  1.5\nCurrent version: 2.3\nCarried version: 2.10\n"))
        << r.out.toStdString();
}

// --- help and version ---

TEST(Cli, HelpListsCommandsOptionsAndEveryExitCode) {
    const CliResult r = RunCli({"--help"});
    ASSERT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 0);
    const QString help = r.OutText();
    for (const char* text : {"info", "upload", "--simulate", "--wait <SECONDS>", "--json",
                             "--trace <FILE>", "--latency-timer <MS>", "--help", "-V, --version",
                             "-v, --verbose", "-q, --quiet", "noreply-block"}) {
        EXPECT_TRUE(help.contains(text)) << text;
    }
    for (int code : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 130}) {
        EXPECT_TRUE(help.contains(QRegularExpression(QString("\\n  %1 +\\S").arg(code))))
            << "exit code " << code;
    }
    // The command line has the list command the serial numbers are copied from.
    EXPECT_TRUE(help.simplified().contains("serial number, as the list command shows it"))
        << help.toStdString();
}

// info, the start of an upload of one device and of several, and every --json versions event
// name the carried image by the same size, blocks and SHA-256 as its file, before anything is
// written to a device.
TEST(Cli, InfoUploadAndTheVersionsEventShowTheCarriedImage) {
    QFile imageFile(QRT_DEMO_IMAGE_FILE);
    ASSERT_TRUE(imageFile.open(QIODevice::ReadOnly)) << QRT_DEMO_IMAGE_FILE;
    const QByteArray image = imageFile.readAll();
    const QString sha256 =
        QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex());
    const QString one = QString("Carried image:   %1 bytes, %2 blocks, SHA-256 %3\n")
                            .arg(image.size())
                            .arg(image.size() / 64)
                            .arg(sha256);
    const CliResult info = RunCli({"info", "--simulate"});
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_TRUE(info.OutText().contains("Carried version: 2.10\n" + one)) << info.out.toStdString();
    // An upload that fails at its first block has shown the image already.
    const CliResult upload = RunCli({"upload", "--simulate=noreply-block:0"});
    EXPECT_EQ(upload.exitCode, 4);
    EXPECT_TRUE(upload.OutText().contains(one)) << upload.out.toStdString();
    const CliResult several = RunCli({"upload", "--all", "--simulate-device", "A=noreply-block:0",
                                      "--simulate-device", "B=noreply-block:0"});
    EXPECT_EQ(several.exitCode, 13);
    EXPECT_TRUE(several.ErrText().contains(
        QString("\nCarried version 2.10: %1 bytes, %2 blocks, SHA-256 %3.\n")
            .arg(image.size())
            .arg(image.size() / 64)
            .arg(sha256)))
        << several.err.toStdString();
    for (const QStringList& arguments :
         {QStringList{"upload", "--json", "--simulate=noreply-block:0"},
          QStringList{"upload", "--all", "--json", "--simulate-device", "A=noreply-block:0"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const CliResult run = RunCli(arguments);
        int seen = 0;
        for (const QByteArray& line : run.OutLines()) {
            const QJsonObject event = JsonLine(line);
            if (event.value("event").toString() != "versions") continue;
            const QJsonObject facts = event.value("image").toObject();
            EXPECT_EQ(facts.value("bytes").toInt(), image.size());
            EXPECT_EQ(facts.value("blocks").toInt(), image.size() / 64);
            EXPECT_EQ(facts.value("sha256").toString(), sha256);
            ++seen;
        }
        EXPECT_EQ(seen, 1) << run.out.toStdString();
    }
}

// Both programs of both builds: --version (-V) names the program, the version and the kind of what
// it carries, and the image by its size, its blocks and its SHA-256 (both builds carry the
// demonstration image, here read from its file), in one line; --help says it of a demonstration
// build. Neither needs a display or a device.
TEST(Cli, VersionAndHelpSayWhatTheBuildCarries) {
    struct Row {
        const char* name;
        Build build;
        bool window;
        QString version;
    };
    QFile imageFile(QRT_DEMO_IMAGE_FILE);
    ASSERT_TRUE(imageFile.open(QIODevice::ReadOnly)) << QRT_DEMO_IMAGE_FILE;
    const QByteArray image = imageFile.readAll();
    const QString facts =
        QString("(%1 bytes, %2 blocks, SHA-256 %3)")
            .arg(image.size())
            .arg(image.size() / 64)
            .arg(QString::fromLatin1(
                QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex()));
    const QString demoTail = " (demo), carrying demonstration image 2.10 " + facts +
                             ", not firmware: it works only with the simulated device "
                             "(--simulate)\n";
    const QString firmwareTail =
        QString(", carrying firmware %1 %2\n").arg(firmware_release::kVersion, facts);
    const Row rows[] = {
        {"command line, demonstration", Build::Demo, false,
         "qrt-loader-cli " QRT_PROGRAM_VERSION + demoTail},
        {"window, demonstration", Build::Demo, true, "qrt-loader " QRT_PROGRAM_VERSION + demoTail},
        {"command line, firmware", Build::Firmware, false,
         "qrt-loader-cli " QRT_PROGRAM_VERSION + firmwareTail},
        {"window, firmware", Build::Firmware, true,
         "qrt-loader " QRT_PROGRAM_VERSION + firmwareTail},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CliRun run;
        run.build = row.build;
        if (row.window) run.program = WindowPath(row.build);
        // -vv is taken by both parsers: the window reads single-dash words as long options.
        for (const QStringList& spelling :
             {QStringList{"--version"}, QStringList{"-V"}, QStringList{"-vv", "-V"}}) {
            SCOPED_TRACE(spelling.join(' ').toStdString());
            run.arguments = spelling;
            const CliResult version = RunCli(run);
            ASSERT_FALSE(version.crashed);
            EXPECT_EQ(version.exitCode, 0);
            EXPECT_EQ(version.OutText(), row.version);
        }

        run.arguments = {"--help"};
        const CliResult help = RunCli(run);
        ASSERT_FALSE(help.crashed);
        EXPECT_EQ(help.exitCode, 0);
        const bool demo = row.build == Build::Demo;
        EXPECT_EQ(help.OutText().contains("This is a demonstration build: it carries a "
                                          "demonstration image, not the device's firmware"),
                  demo)
            << help.out.toStdString();
        EXPECT_EQ(help.OutText().contains("Driver in use for a real device: none; this "
                                          "demonstration build works only with the simulated "
                                          "device (--simulate)."),
                  demo)
            << help.out.toStdString();
    }
}

// --- a demonstration build and a device reached through a driver ---

// The drop-in stands for the vendor library: it counts as a real driver, so the demonstration
// build stops before anything is loaded or opened. The drop-in creates its wire log at its first
// call, so a log that does not exist shows that it was never even called.
TEST(Cli, ADemonstrationBuildWritesNothingThroughADriverAndSaysWhy) {
    struct Row {
        const char* name;
        QStringList arguments;
    };
    const Row rows[] = {
        {"info, driver left to choose", {"info"}},
        {"upload through the vendor library", {"upload", "--driver", "d2xx", "--wait", "3"}},
        {"upload through libftdi1, traced", {"upload", "--driver", "libftdi", "--trace", ""}},
    };
    const QString dir = ScratchDir("demo_refuses");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString log = dir + "/device.log";
        QFile::remove(log);
        QStringList arguments = row.arguments;
        const qsizetype trace = arguments.indexOf("");
        if (trace >= 0) arguments[trace] = dir + "/trace.txt";
        const CliResult r = RunCli(arguments + QStringList{"--json"}, Env({{"QRT_SIM_LOG", log}}),
                                   true, Build::Demo);
        ASSERT_FALSE(r.crashed) << r.err.toStdString();
        EXPECT_EQ(r.exitCode, 9) << r.err.toStdString();
        EXPECT_TRUE(r.ErrText().contains(
            "error: This build carries a demonstration image, not the device's firmware, so it "
            "writes only to the simulated device and nothing was sent to the device: run it with "
            "--simulate, or build the loader from a firmware release"))
            << r.err.toStdString();
        const auto lines = r.OutLines();
        ASSERT_EQ(lines.size(), 1) << r.out.toStdString();
        const QJsonObject result = JsonLine(lines.front());
        EXPECT_EQ(result["event"].toString(), "result");
        EXPECT_EQ(result["exit"].toInt(-1), 9);
        EXPECT_EQ(result["state"].toString(), "demo-refused");
        EXPECT_FALSE(QFile::exists(log)) << "the drop-in was called";
        EXPECT_FALSE(QFile::exists(dir + "/trace.txt"));
    }
    // The same build with its simulated device runs as ever.
    const CliResult simulated = RunCli({"info", "--simulate"});
    EXPECT_EQ(simulated.exitCode, 0) << simulated.err.toStdString();
}

// --- a firmware build's release on the wire ---

// The firmware-kind test release through the drop-in, told the release's greeting and marker:
// exactly the release's greeting, marker and version on the wire, and the new version read back.
TEST(Cli, AFirmwareBuildPutsItsReleaseOnTheWire) {
    const QString log = ScratchDir("firmware_wire") + "/device.log";
    const CliResult r =
        RunCli({"upload", "--json"}, Env({{"QRT_SIM_LOG", log}}), true, Build::Firmware);
    ASSERT_FALSE(r.crashed) << r.err.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList received = ReadLines(log);
    ASSERT_EQ(received.size(), 2 + kBlocks + 4);
    EXPECT_EQ(received.front(), "Greeting | C3 0F 3C");
    EXPECT_EQ(received[2 + kBlocks + 1], "WriteVers 3.1 | 03 03 FD 00 03 01 05");
    EXPECT_EQ(received.back(), "Reset | 00 00");
    QStringList current;
    for (const QByteArray& line : r.OutLines()) {
        const QJsonObject e = JsonLine(line);
        if (e["event"] == "versions") {
            current << e["current"].toString();
            EXPECT_EQ(e["carried"].toString(), "3.1");
        }
    }
    EXPECT_EQ(current, (QStringList{"2.3", "3.1"}));
}

// The same build against a device whose loader expects other bytes (the simulated device's
// defaults): the device takes the greeting for an unknown request and refuses the record, and
// the version read back after it is not the carried one: the upload fails with exit code 10.
TEST(Cli, ADeviceExpectingOtherLoaderBytesShowsTheMismatch) {
    const QString log = ScratchDir("firmware_mismatch") + "/device.log";
    const CliResult r = RunCli(
        {"upload"},
        Env({{"QRT_SIM_LOG", log}, {"QRT_SIM_GREETING", "51 52 54"}, {"QRT_SIM_MARKER", "A5"}}),
        true, Build::Firmware);
    ASSERT_FALSE(r.crashed) << r.err.toStdString();
    const QStringList received = ReadLines(log);
    ASSERT_EQ(received.size(), 2 + kBlocks + 4);
    EXPECT_EQ(received.front(), "Unknown C3 0F 3C | C3 0F 3C");
    EXPECT_EQ(received[2 + kBlocks + 1], "WriteVers 3.1 marker 0x05 | 03 03 FD 00 03 01 05");
    EXPECT_EQ(r.exitCode, 10) << r.err.toStdString();
    EXPECT_TRUE(
        r.ErrText().contains("error: The image was written and checked, but after the "
                             "version record the device reports version 78.166, not the "
                             "carried 3.1"))
        << r.err.toStdString();
    EXPECT_TRUE(r.ErrText().contains("status: Ошибка версии")) << r.err.toStdString();
}

// --- JSON lines ---

TEST(Cli, JsonLinesOfAnUploadParseBack) {
    const CliResult r = RunCli({"upload", "--simulate", "--json"});
    ASSERT_FALSE(r.crashed);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    std::vector<QJsonObject> events;
    for (const QByteArray& line : r.OutLines()) events.push_back(JsonLine(line));
    ASSERT_GE(events.size(), 4u);

    std::vector<QJsonObject> versions, blocks, statuses, others;
    int announced = -1;
    for (const QJsonObject& e : events) {
        const QString kind = e["event"].toString();
        if (kind == "versions") {
            versions.push_back(e);
        } else if (kind == "block") {
            blocks.push_back(e);
        } else if (kind == "status") {
            statuses.push_back(e);
        } else if (kind == "blocks") {
            announced = e["count"].toInt();
            EXPECT_EQ(e["size"].toInt(), 64);
        } else if (kind != "result") {
            others.push_back(e);
        }
    }
    EXPECT_TRUE(others.empty()) << QJsonDocument(others.front()).toJson().toStdString();
    EXPECT_EQ(announced, kBlocks);
    ASSERT_EQ(blocks.size(), static_cast<std::size_t>(kBlocks));
    for (int i = 0; i < kBlocks; ++i) {
        EXPECT_EQ(blocks[i]["index"].toInt(), i);
        EXPECT_EQ(blocks[i]["address"].toInt(), i * 64);
        EXPECT_EQ(blocks[i]["done"].toInt(), i + 1);
        EXPECT_EQ(blocks[i]["total"].toInt(), kBlocks);
    }
    // Before the upload and after the record: the device's versions, then its new one.
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0]["loader"].toString(), "1.5");
    EXPECT_EQ(versions[0]["current"].toString(), "2.3");
    EXPECT_EQ(versions[0]["carried"].toString(), "2.10");
    EXPECT_EQ(versions[1]["current"].toString(), "2.10");
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0]["text"].toString(), "ЗАГРУЗКА ЗАВЕРШЕНА");

    // Order: versions, blocks announced, the blocks, status, versions, result last.
    EXPECT_EQ(events.front()["event"].toString(), "versions");
    EXPECT_EQ(events[1]["event"].toString(), "blocks");
    const QJsonObject& result = events.back();
    EXPECT_EQ(result["event"].toString(), "result");
    EXPECT_EQ(result["command"].toString(), "upload");
    EXPECT_EQ(result["exit"].toInt(-1), 0);
    EXPECT_EQ(result["state"].toString(), "finished");
    EXPECT_EQ(result["status"].toString(), "ЗАГРУЗКА ЗАВЕРШЕНА");
    EXPECT_TRUE(result["error"].isNull());
    // Nothing but failures goes to standard error in JSON mode; this run had none.
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
}

TEST(Cli, JsonLinesOfAFailedUploadStopAtTheFailedBlock) {
    const CliResult r = RunCli({"upload", "--simulate=noreply-block:5", "--json"});
    ASSERT_FALSE(r.crashed);
    ASSERT_EQ(r.exitCode, 4);
    int blocks = 0;
    QStringList messages;
    QJsonObject result;
    for (const QByteArray& line : r.OutLines()) {
        const QJsonObject e = JsonLine(line);
        if (e["event"] == "block") ++blocks;
        if (e["event"] == "message") messages << e["text"].toString();
        if (e["event"] == "result") result = e;
    }
    EXPECT_EQ(blocks, 5);
    EXPECT_EQ(messages, (QStringList{"Time out", "Error Write"}));
    EXPECT_EQ(result["exit"].toInt(-1), 4);
    EXPECT_EQ(result["failedBlock"].toInt(-1), 5);
    EXPECT_EQ(result["state"].toString(), "write-failed");
    EXPECT_TRUE(result["error"].toString().startsWith("Block 5 of 260"));
}

TEST(Cli, AReaderThatGoesAwayDoesNotCutTheUploadShort) {
    // Standard output's reader is gone before the first line: every write fails, but the
    // upload still runs to its end (the trace shows its last request), and the exit code says
    // that what it printed was lost.
    const QString trace = ScratchDir("reader_gone") + "/trace.txt";
    CliRun run;
    run.arguments = {"upload", "--simulate", "--json", "--trace", trace};
    run.childSetup = [] {
        int fds[2];
        if (pipe(fds) == 0) {
            close(fds[0]);
            dup2(fds[1], STDOUT_FILENO);
            close(fds[1]);
        }
    };
    const CliResult r = RunCli(run);
    ASSERT_FALSE(r.crashed) << "killed, exit status " << r.exitCode;
    EXPECT_EQ(r.exitCode, 11) << r.err.toStdString();
    EXPECT_TRUE(r.ErrText().contains(
        "error: The upload succeeded, but standard output could not be written in full (Broken "
        "pipe)"))
        << r.err.toStdString();
    const QStringList lines = ReadLines(trace);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.back().endsWith("| 00 00 | Reset")) << lines.back().toStdString();
}

// --- progress ---

TEST(Cli, ProgressInALogIsPlainLines) {
    const CliResult r = RunCli({"upload", "--simulate"});
    ASSERT_EQ(r.exitCode, 0);
    const QString err = r.ErrText();
    EXPECT_FALSE(err.contains('\r'));
    // One line at every tenth of the way, the last at 260 of 260.
    static const QRegularExpression kProgress(R"(^\[[#.]{30}\] +(\d+)/260 +(\d+)%  \d+:\d\d\.\d$)");
    QList<int> done;
    for (const QString& line : err.split('\n')) {
        const auto m = kProgress.match(line);
        if (m.hasMatch()) {
            done << m.captured(1).toInt();
            EXPECT_EQ(m.captured(2).toInt(), m.captured(1).toInt() * 100 / 260);
        }
    }
    EXPECT_EQ(done, (QList<int>{26, 52, 78, 104, 130, 156, 182, 208, 234, 260}));
}

// -v and -vv: log lines of the categories qrt.link and qrt.loader on standard error, the same
// results on standard output; -q: the result and the failures without any progress.
TEST(Cli, VerboseLogsTheLinkAndQuietDropsTheProgress) {
    struct Row {
        const char* name;
        QStringList arguments;
        bool dropIn;
        int exitCode;
        QStringList errHas, errLacks;
    };
    // info and upload name the one device they open, by the serial number the listing showed.
    const QString opened = "qrt.link: opened \"QRT USB Interface\" QRT00001, latency timer 2 ms\n";
    const QString closed = "qrt.link: closed the device QRT00001: the program is done with it\n";
    const QString readVersTimeOut = "qrt.loader: ReadVers: no reply within 1000 ms (time-out)\n";
    const Row rows[] = {
        {"v",
         {"info", "--simulate", "-v"},
         false,
         0,
         {"qrt.link: using the simulated device\n", opened, closed, "Looking for"},
         {"qrt.loader:"}},
        {"v_driver_chosen",
         {"info", "--driver", "d2xx", "--verbose"},
         true,
         0,
         {"qrt.link: using the D2XX library libftd2xx.so (--driver d2xx)\n", opened, closed},
         {}},
        {"v_no_timeouts",
         {"info", "--simulate=noreply-vers:1", "-v"},
         false,
         3,
         {opened},
         {"qrt.loader:"}},
        {"vv_timeouts",
         {"info", "--simulate=noreply-vers:1", "-vv"},
         false,
         3,
         {opened, readVersTimeOut},
         {}},
        {"v_v_timeouts",
         {"info", "--simulate=noreply-vers:1", "-v", "--verbose"},
         false,
         3,
         {readVersTimeOut},
         {}},
        {"default_no_log", {"info", "--simulate=noreply-vers:1"}, false, 3, {"error: "}, {"qrt."}},
        {"quiet_upload",
         {"upload", "--simulate", "-q"},
         false,
         0,
         {},
         {"Looking for", "Writing", "260/260", "qrt."}},
        {"quiet_failure",
         {"upload", "--simulate=noreply-block:3", "--quiet"},
         false,
         4,
         {"message: Time out\n", "error: Block 3 of 260"},
         {"Looking for", "Writing", "/260"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CliResult r =
            RunCli(row.arguments, {}, row.dropIn, row.dropIn ? Build::Firmware : Build::Demo);
        ASSERT_FALSE(r.crashed);
        EXPECT_EQ(r.exitCode, row.exitCode) << r.err.toStdString();
        for (const QString& text : row.errHas) {
            EXPECT_TRUE(r.ErrText().contains(text)) << text.toStdString() << " in\n"
                                                    << r.err.toStdString();
        }
        for (const QString& text : row.errLacks) {
            EXPECT_FALSE(r.ErrText().contains(text)) << text.toStdString() << " in\n"
                                                     << r.err.toStdString();
        }
        // Log lines never reach standard output, which a script reads.
        EXPECT_FALSE(r.OutText().contains("qrt.")) << r.out.toStdString();
    }
    // Quiet or not, standard output carries the same result.
    const CliResult quiet = RunCli({"info", "--simulate", "-q"});
    const CliResult plain = RunCli({"info", "--simulate"});
    EXPECT_EQ(quiet.OutText(), plain.OutText());
    EXPECT_TRUE(
        quiet.OutText().contains("The device QRT00001 was left at version 2.3 and restarted.\n"));
}

TEST(Cli, ProgressOnATerminalIsOneRedrawnBar) {
    // Standard error of the child goes to a pseudo-terminal whose far side this test reads.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slaveName = ptsname(master);
    const int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);  // no newline translation: the bytes arrive as the program wrote them
    tcsetattr(slave, TCSANOW, &raw);

    std::string screen;
    std::thread reader([&] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;  // EIO once no process holds the terminal any more
            screen.append(buffer, static_cast<std::size_t>(n));
        }
    });
    CliRun run;
    run.arguments = {"upload", "--simulate"};
    run.childSetup = [slave] { dup2(slave, STDERR_FILENO); };
    // The child has its own copy of the slave; this process lets go of its one, so the reader
    // sees the end once the child has exited.
    run.afterStart = [slave] { close(slave); };
    const CliResult r = RunCli(run);
    reader.join();
    close(master);

    ASSERT_EQ(r.exitCode, 0) << screen;
    EXPECT_TRUE(r.err.isEmpty());  // it all went to the terminal
    // Every redraw starts with a carriage return; the bar ends full, then one newline.
    EXPECT_TRUE(screen.find("\r[..............................]   0/260    0%  0:00.") !=
                std::string::npos)
        << screen;
    const std::size_t last = screen.rfind('\r');
    ASSERT_NE(last, std::string::npos);
    const std::string lastDraw = screen.substr(last + 1);
    // It ends with the rate the blocks were written at.
    EXPECT_TRUE(QString::fromStdString(lastDraw).contains(
        QRegularExpression(R"(^\[#{30}\] 260/260  100%  \d+:\d\d\.\d  \d+ blocks/s *\n$)")))
        << lastDraw;
    // No plain progress lines on a terminal.
    EXPECT_EQ(screen.find("26/260   10%  0:00.0\n"), std::string::npos);
}

// Runs the program with standard error on a pseudo-terminal of `columns` columns; what reached
// the terminal.
std::string RunOnTerminal(const QStringList& arguments, unsigned short columns, int* exitCode) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave, 0);
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    winsize size{};
    size.ws_col = columns;
    size.ws_row = 24;
    ioctl(slave, TIOCSWINSZ, &size);
    std::string screen;
    // The reader starts once the program has: a thread of the test's own at the fork would stop
    // the ThreadSanitizer build's child before it runs the program.
    std::thread reader;
    CliRun run;
    run.arguments = arguments;
    run.childSetup = [slave] { dup2(slave, STDERR_FILENO); };
    run.afterStart = [&reader, &screen, master, slave] {
        close(slave);
        reader = std::thread([&screen, master] {
            char buffer[4096];
            for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
                screen.append(buffer, static_cast<std::size_t>(n));
        });
    };
    const CliResult r = RunCli(run);
    if (reader.joinable()) reader.join();
    close(master);
    *exitCode = r.exitCode;
    return screen;
}

TEST(Cli, BarsFitANarrowTerminal) {
    // One device: every redraw of its bar (after a carriage return) within 39 columns, so it
    // never wraps on a terminal of 40; it ends with the counts and the rate.
    int exitCode = -1;
    const std::string one = RunOnTerminal({"upload", "--simulate"}, 40, &exitCode);
    EXPECT_EQ(exitCode, 0) << one;
    static const QRegularExpression kRedraw("\r([^\r\n]*)");
    int draws = 0;
    for (auto it = kRedraw.globalMatch(QString::fromStdString(one)); it.hasNext();) {
        const QString draw = it.next().captured(1);
        EXPECT_LE(draw.size(), 39) << draw.toStdString();
        ++draws;
    }
    EXPECT_GT(draws, 2);
    EXPECT_NE(one.find("260/260  100%  "), std::string::npos) << one;
    // Several devices: each bar line drawn below the others within 39 columns too.
    const std::string several = RunOnTerminal({"upload", "--all", "--simulate-device", "QRT00001",
                                               "--simulate-device", "QRT00002=noreply-block:100"},
                                              40, &exitCode);
    EXPECT_EQ(exitCode, 13) << several;
    const QStringList redraws = QString::fromStdString(several).split("\033[J");
    ASSERT_GT(redraws.size(), 2) << several;
    for (qsizetype i = 1; i < redraws.size(); ++i) {
        // The bars, up to the next move back up over them (or to a line written above them).
        const QString bars = redraws[i].section("\033[", 0, 0);
        for (const QString& line : bars.split('\n', Qt::SkipEmptyParts)) {
            if (!line.startsWith("QRT0000")) break;  // a line above the bars: not a bar
            EXPECT_LE(line.size(), 39) << line.toStdString();
            EXPECT_TRUE(line.contains(QRegularExpression("^QRT0000[12] +(\\[|\\d|starting)")))
                << line.toStdString();
        }
    }
}

// --- the wire trace and info ---

TEST(Cli, TraceOfInfoMatchesTheFramesTheDeviceReceived) {
    const QString dir = ScratchDir("trace_info");
    const QString trace = dir + "/trace.txt", wireLog = dir + "/device.log";
    const CliResult r = RunCli({"info", "--trace", trace},
                               Env({{"QRT_SIM_LOG", wireLog},
                                    {"QRT_SIM_LOADER_VERSION", "1.7"},
                                    {"QRT_SIM_CURRENT_VERSION", "3.4"}}),
                               true, Build::Firmware);
    ASSERT_FALSE(r.crashed);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    const std::vector<TraceLine> lines = ReadTrace(trace);
    const QStringList received = ReadLines(wireLog);  // "<description> | <payload hex>"
    std::vector<TraceLine> written, replies;
    for (const TraceLine& line : lines)
        (line.direction == "TX" ? written : replies).push_back(line);

    // Every frame written is one the device received, in the same order, byte for byte.
    ASSERT_EQ(written.size(), static_cast<std::size_t>(received.size()));
    for (std::size_t i = 0; i < written.size(); ++i) {
        const QString deviceLine = received[static_cast<qsizetype>(i)];
        const QString devicePayload = deviceLine.section(" | ", 1);
        EXPECT_EQ(written[i].payloadHex, devicePayload) << i;
        EXPECT_EQ(written[i].raw, EncodeFrame(FromHex(devicePayload))) << i;
        // The trace describes each request as the device does.
        EXPECT_EQ(written[i].meaning, deviceLine.section(" | ", 0, 0)) << i;
    }
    // What the device received: greeting, the start-up query, then the cancel flow's query,
    // the record with the version it reported, and the restart, last.
    // The greeting and the record's marker are the firmware release's.
    EXPECT_EQ(received, (QStringList{"Greeting | C3 0F 3C", "ReadVers | 00 02", "ReadVers | 00 02",
                                     "WriteVers 3.4 | 03 03 FD 00 03 04 05", "Reset | 00 00"}));

    // Each reply line's raw bytes decode to the payload it shows.
    ASSERT_EQ(replies.size(), 3u);  // two version replies, the record's acknowledgement
    for (const TraceLine& reply : replies) {
        FrameDecoder decoder;
        FrameDecoder::Result result = FrameDecoder::Result::NeedMore;
        for (std::uint8_t b : reply.raw) result = decoder.Feed(b);
        ASSERT_EQ(result, FrameDecoder::Result::Good);
        EXPECT_EQ(std::vector<std::uint8_t>(decoder.Area(), decoder.Area() + decoder.Stored() - 1),
                  reply.payload);
    }
    EXPECT_EQ(replies[0].meaning, "versions loader 1.7 current 3.4");
    EXPECT_EQ(replies[2].meaning, "record written");
    // Times run forward from the start.
    for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_GE(lines[i].ms, lines[i - 1].ms);

    // The versions the device reported, the carried image, and the version it was left at.
    EXPECT_TRUE(r.OutText().contains(QRegularExpression(
        "^Loader version:  1\\.7\nCurrent version: 3\\.4\nCarried version: 3\\.1\n"
        "Carried image:   \\d+ bytes, \\d+ blocks, SHA-256 [0-9a-f]{64}\n"
        "The device QRT00001 was left at version 3\\.4 and restarted\\.\n$")))
        << r.out.toStdString();
}

TEST(Cli, InfoLeavesTheDeviceAsItWasAndRestarted) {
    // The in-process device of --simulate; its wire shows in the trace, which the test above
    // ties to what the device received.
    const QString trace = ScratchDir("info_restore") + "/trace.txt";
    const CliResult r = RunCli({"info", "--simulate", "--trace", trace, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList requests;
    for (const TraceLine& line : ReadTrace(trace)) {
        if (line.direction == "TX") requests << line.meaning;
    }
    EXPECT_EQ(requests,
              (QStringList{"Greeting", "ReadVers", "ReadVers", "WriteVers 2.3", "Reset"}));
    const auto out = r.OutLines();
    ASSERT_EQ(out.size(), 2);
    const QJsonObject versions = JsonLine(out[0]);
    EXPECT_EQ(versions["event"].toString(), "versions");
    EXPECT_EQ(versions["current"].toString(), "2.3");
    const QJsonObject result = JsonLine(out[1]);
    EXPECT_EQ(result["state"].toString(), "restored");
}

TEST(Cli, TraceShowsAFrameDroppedForItsChecksum) {
    const QString trace = ScratchDir("trace_bad") + "/trace.txt";
    const CliResult r = RunCli({"info", "--simulate=badsum-vers:1", "--trace", trace});
    ASSERT_EQ(r.exitCode, 3);
    const std::vector<TraceLine> lines = ReadTrace(trace);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].meaning, "Greeting");
    EXPECT_EQ(lines[1].meaning, "ReadVers");
    EXPECT_EQ(lines[2].direction, "RX");
    EXPECT_TRUE(lines[2].meaning.startsWith("bad checksum (sum 0x"))
        << lines[2].meaning.toStdString();
    // The dropped frame shows everything the link stored: payload and the spoilt checksum.
    EXPECT_EQ(lines[2].payload.size(), 7u);
}

}  // namespace
}  // namespace qrt::test
