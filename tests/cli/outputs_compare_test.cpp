// The command line's outputs held against a record of them: for each run of a set (every
// command, human and --json, their main failure cases, the in-process simulated device, the
// drop-in with several devices, the chip model under libftdi1) its exit code, standard output and
// error, its log lines, trace and the device's wire log, compared line by line with the files in
// tests/cli/outputs/. Only what varies between runs is masked (times, durations, a progress line's
// elapsed time); lines of several devices, which interleave as their threads run, are compared
// in each device's own order. QRT_RECORD_OUTPUTS=1 writes the files afresh instead.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <map>
#include <optional>

#include "tests/cli/cli_runner.h"

namespace qrt::test {
namespace {

enum class Via { InProcess, DropIn, ChipModel };

// How lines of several devices are told apart, to be compared in each device's own order.
enum class Key { None, JsonSerial, Tag, FirstWord, StationLine };

struct OutputCase {
    const char* name;
    QStringList arguments = {};
    Build build = Build::Demo;
    Via via = Via::InProcess;
    QString devices = {};  // QRT_SIM_DEVICES for the drop-in and the chip model
    // Files the run writes, given in the arguments as <trace> and <log>.
    bool several = false;  // lines of several devices interleave
    // A station: interrupted (SIGINT) once its log has this many lines.
    int stationUnits = 0;
    QProcessEnvironment extra = {};
};

QString Scratch(const OutputCase& c) { return ScratchDir(QString("outputs_") + c.name); }

// What varies from run to run, masked.
QString Masked(QString line) {
    static const QRegularExpression kDurationMs(R"("durationMs":\d+)");
    static const QRegularExpression kTime(R"("time":"[^"]*")");
    static const QRegularExpression kElapsed(R"((\[[#.]+\] +\d+/\d+ +\d+%  )\d+:\d\d\.\d)");
    // A duration that ends a result line: the table's time, the station's, "done: ... in 3.2 s".
    static const QRegularExpression kTrailingDuration(R"( \d+(\.\d+)? (s|ms)$)");
    static const QRegularExpression kTraceTime(R"(^ *\d+\.\d{3} (TX|RX) )");
    line.replace(kDurationMs, R"("durationMs":#)");
    line.replace(kTime, R"("time":"#")");
    line.replace(kElapsed, R"(\1#)");
    line.replace(kTrailingDuration, " #");
    line.replace(kTraceTime, R"(# \1 )");
    return line;
}

QString KeyOf(Key key, const QString& line) {
    switch (key) {
        case Key::None:
            return {};
        case Key::JsonSerial: {
            const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
            return object.value("serial").isString() ? object.value("serial").toString()
                                                     : QString();
        }
        case Key::Tag: {
            static const QRegularExpression kTag(R"(^\[([^\]]*)\] )");
            return kTag.match(line).captured(1);
        }
        case Key::FirstWord:
            return line.section(' ', 0, 0);
        case Key::StationLine: {
            static const QRegularExpression kUnit(R"(^(\S+) +\S+ +\S+ -> )");
            return kUnit.match(line).captured(1);
        }
    }
    return {};
}

// The lines that name a device (a key) sorted by it, each device's in their order, into the
// places such lines had; the others stay where they were.
QStringList InDeviceOrder(const QStringList& lines, Key key) {
    if (key == Key::None) return lines;
    std::vector<std::pair<QString, QString>> keyed;
    std::vector<qsizetype> places;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString k = KeyOf(key, lines[i]);
        if (k.isEmpty()) continue;
        keyed.emplace_back(k, lines[i]);
        places.push_back(i);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList ordered = lines;
    for (std::size_t i = 0; i < places.size(); ++i) ordered[places[i]] = keyed[i].second;
    return ordered;
}

// A run of block lines (JSON block events, block writes on the wire, their trace lines) as its
// first and last line and a digest of all of them, so the record stays readable.
QStringList Condensed(const QStringList& lines) {
    static const QRegularExpression kBulk(
        R"("event":"block"|WriteMem|\| block acknowledged$|^(\[\S+\] )?\[[#.]+\] )");
    QStringList out;
    for (qsizetype i = 0; i < lines.size();) {
        qsizetype end = i;
        while (end < lines.size() && kBulk.match(lines[end]).hasMatch()) ++end;
        if (end - i < 4) {
            out << lines[i];
            ++i;
            continue;
        }
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (qsizetype j = i; j < end; ++j) hash.addData((lines[j] + "\n").toUtf8());
        out << lines[i]
            << QString("... %1 lines, sha256 %2 ...")
                   .arg(end - i)
                   .arg(QString::fromLatin1(hash.result().toHex().left(16)))
            << lines[end - 1];
        i = end;
    }
    return out;
}

QStringList Lines(const QByteArray& bytes) {
    QStringList lines = QString::fromUtf8(bytes).split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
    return lines;
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Section(QString& text, const char* title, const QStringList& lines, Key key,
             const QString& scratch) {
    text += QString("--- %1\n").arg(title);
    // Ordered by the lines as written (a masked JSON line no longer parses), then masked.
    QStringList shown;
    for (QString line : InDeviceOrder(lines, key))
        shown << Masked(line.replace(scratch, "<scratch>"));
    for (const QString& line : Condensed(shown)) text += line + "\n";
}

QString Record(const OutputCase& c) {
    const QString scratch = Scratch(c);
    const QString trace = scratch + "/trace.txt", log = scratch + "/uploads.log",
                  wire = scratch + "/wire.log";
    CliRun run;
    for (const QString& argument : c.arguments) {
        run.arguments << QString(argument).replace("<trace>", trace).replace("<log>", log);
    }
    run.build = c.build;
    run.dropIn = c.via == Via::DropIn;
    run.usbModel = c.via == Via::ChipModel;
    run.extra = c.extra;
    // A station's own record is in the user's data folder: the scratch folder's, shown masked.
    if (!run.extra.contains("XDG_DATA_HOME")) run.extra.insert("XDG_DATA_HOME", scratch);
    if (c.via != Via::InProcess) {
        run.extra.insert("QRT_SIM_LOG", wire);
        if (!c.devices.isEmpty()) run.extra.insert("QRT_SIM_DEVICES", c.devices);
    }
    if (c.stationUnits > 0) {
        run.whileRunning = [&](qint64 pid) {
            QElapsedTimer timer;
            timer.start();
            while (ReadLines(log).size() < c.stationUnits && timer.elapsed() < 60000) {
                QThread::msleep(10);
            }
            kill(static_cast<pid_t>(pid), SIGINT);
        };
    }
    const CliResult r = RunCli(run);

    QString text = QString("# qrt-loader-cli %1\n").arg(c.arguments.join(' '));
    text += r.crashed ? QString("crashed or did not end\n") : QString("exit %1\n").arg(r.exitCode);
    const bool json = c.arguments.contains("--json");
    Section(text, "stdout", Lines(r.out),
            !c.several           ? Key::None
            : json               ? Key::JsonSerial
            : c.stationUnits > 0 ? Key::StationLine
                                 : Key::None,
            scratch);
    Section(text, "stderr", Lines(r.err), c.several ? Key::Tag : Key::None, scratch);
    if (QFile::exists(log)) {
        Section(text, "log", Lines(FileBytes(log)), c.several ? Key::JsonSerial : Key::None,
                scratch);
    }
    if (QFile::exists(trace)) Section(text, "trace", Lines(FileBytes(trace)), Key::None, scratch);
    if (QFile::exists(wire)) {
        Section(text, "wire", Lines(FileBytes(wire)), c.several ? Key::FirstWord : Key::None,
                scratch);
    }
    return text;
}

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class Outputs : public ::testing::TestWithParam<OutputCase> {};

TEST_P(Outputs, AreAsRecorded) {
    const OutputCase& c = GetParam();
    const QString path = QString(QRT_OUTPUTS_DIR) + "/" + c.name + ".txt";
    const QString actual = Record(c);
    if (qEnvironmentVariableIntValue("QRT_RECORD_OUTPUTS") == 1) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(actual.toUtf8());
        return;
    }
    const QString expected = QString::fromUtf8(FileBytes(path));
    ASSERT_FALSE(expected.isEmpty()) << "no record " << path.toStdString();
    if (actual == expected) return;
    // Where they part, and the whole output beside the record for a diff.
    const QString kept = Scratch(c) + "/actual.txt";
    QFile file(kept);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(actual.toUtf8());
    const QStringList a = actual.split('\n'), e = expected.split('\n');
    qsizetype at = 0;
    while (at < a.size() && at < e.size() && a[at] == e[at]) ++at;
    ADD_FAILURE() << "line " << at + 1 << " differs from " << path.toStdString() << "\n"
                  << "  recorded: " << e.value(at).toStdString() << "\n"
                  << "  now:      " << a.value(at).toStdString() << "\n"
                  << "the whole output: " << kept.toStdString();
}

QProcessEnvironment NoListingLibrary() {
    return Env({{"LD_LIBRARY_PATH", QStringLiteral(QRT_D2XX_FIXTURE_DIR)}});
}

INSTANTIATE_TEST_SUITE_P(
    Cli, Outputs,
    ::testing::Values(
        // One device, in process.
        OutputCase{"info", {"info", "--simulate"}},
        OutputCase{"info_json", {"info", "--simulate", "--json"}},
        OutputCase{"upload_traced", {"upload", "--simulate", "--trace", "<trace>"}},
        OutputCase{"upload_json", {"upload", "--simulate", "--json"}},
        OutputCase{"upload_quiet", {"upload", "-q", "--simulate"}},
        OutputCase{"upload_block_not_acknowledged", {"upload", "--simulate=noreply-block:3"}},
        OutputCase{"upload_block_not_acknowledged_json",
                   {"upload", "--simulate=noreply-block:3", "--json", "--trace", "<trace>"}},
        OutputCase{"upload_check_mismatch", {"upload", "--simulate=badcheck", "--json"}},
        OutputCase{"upload_silent_device", {"upload", "--simulate=silence", "--wait", "0.2"}},
        OutputCase{"info_no_device", {"info", "--simulate=absent", "--wait", "0.2", "--json"}},
        OutputCase{"upload_no_answer_after_record",
                   {"upload", "--simulate=noreply-vers:2", "--json"}},
        OutputCase{"upload_version_not_carried", {"upload", "--simulate=unplug-write:264/300"}},
        OutputCase{"info_record_not_acknowledged",
                   {"info", "--simulate=unplug-write:4/5000", "--json", "--trace", "<trace>"}},
        OutputCase{"upload_logged", {"upload", "--simulate", "--json", "--log", "<log>"}},
        OutputCase{"upload_log_full",
                   {"upload", "--simulate", "--wait", "0.2", "--log", "/dev/full"}},
        OutputCase{"info_in_english", {"info", "--simulate=noreply-vers:2", "--lang", "en"}},
        OutputCase{"usage_no_command", {"--simulate"}},
        OutputCase{"usage_option_of_another_command", {"list", "--wait", "2"}},
        OutputCase{"usage_bad_fault_plan", {"upload", "--simulate=noreply-blok:3", "--json"}},
        OutputCase{"usage_log_folder", {"upload", "--all", "--simulate", "--log", "/"}},
        OutputCase{"help", {"--help"}}, OutputCase{"version", {"--version"}},
        // The demonstration build and a driver.
        OutputCase{"demo_info_driver", {"info", "--json"}, Build::Demo, Via::DropIn},
        OutputCase{"demo_upload_all_driver", {"upload", "--all"}, Build::Demo, Via::DropIn},
        OutputCase{"demo_list_driver", {"list", "--json"}, Build::Demo, Via::DropIn},
        // Several devices in process.
        OutputCase{"upload_all_in_process",
                   {"upload", "--all", "--simulate-device", "Q1", "--simulate-device",
                    "Q2=noreply-block:3"},
                   Build::Demo,
                   Via::InProcess,
                   {},
                   true},
        OutputCase{"upload_all_quiet",
                   {"upload", "--all", "-q", "--simulate-device", "Q1", "--simulate-device",
                    "Q2=badcheck"},
                   Build::Demo,
                   Via::InProcess,
                   {},
                   true},
        // The devices end far apart, so the lines that name both do so in one order.
        OutputCase{"upload_all_log_full",
                   {"upload", "--all", "--json", "--simulate-device", "F1", "--simulate-device",
                    "F2=noreply-block:1", "--wait", "0.2", "--log", "/dev/full"},
                   Build::Demo,
                   Via::InProcess,
                   {},
                   true},
        OutputCase{"list_in_process",
                   {"list", "--simulate-device", "A1", "--simulate-device",
                    "A\\x1b[2J=description:Evil\\x07"}},
        // The firmware build through the drop-in, one device and several.
        OutputCase{"fw_info", {"info"}, Build::Firmware, Via::DropIn, "R1"},
        OutputCase{"fw_upload_json", {"upload", "--json"}, Build::Firmware, Via::DropIn, "R1"},
        OutputCase{"fw_info_several_attached",
                   {"info", "--wait", "0.2"},
                   Build::Firmware,
                   Via::DropIn,
                   "R1 R2=other-device"},
        OutputCase{"fw_upload_serial_unknown",
                   {"upload", "--serial", "S9", "--json"},
                   Build::Firmware,
                   Via::DropIn,
                   "S1 S2"},
        OutputCase{
            "fw_info_serial", {"info", "--serial", "S2"}, Build::Firmware, Via::DropIn, "S1 S2 S3"},
        OutputCase{"fw_upload_serial_logged",
                   {"upload", "--serial", "L2", "--log", "<log>"},
                   Build::Firmware,
                   Via::DropIn,
                   "L1 L2=noreply-block:4"},
        OutputCase{"fw_list", {"list"}, Build::Firmware, Via::DropIn, "L1 L2=other-device"},
        OutputCase{"fw_list_json", {"list", "--json"}, Build::Firmware, Via::DropIn, "L1 L2"},
        OutputCase{"fw_upload_all_json_logged",
                   {"upload", "--all", "--json", "--log", "<log>"},
                   Build::Firmware,
                   Via::DropIn,
                   "D1 D2=noreply-block:7",
                   true},
        OutputCase{"fw_upload_all_table",
                   {"upload", "--all", "--log", "<log>"},
                   Build::Firmware,
                   Via::DropIn,
                   "E1 E2 E3=noreply-block:100",
                   true},
        OutputCase{"fw_upload_all_same_serial",
                   {"upload", "--all", "--json"},
                   Build::Firmware,
                   Via::DropIn,
                   "D1 D1 D2",
                   true},
        OutputCase{"fw_upload_all_no_qrt_device",
                   {"upload", "--all", "--wait", "0.2"},
                   Build::Firmware,
                   Via::DropIn,
                   "X1=description:Other"},
        OutputCase{"fw_station",
                   {"station", "--log", "<log>"},
                   Build::Firmware,
                   Via::DropIn,
                   "S1 S2=noreply-block:5",
                   true,
                   2},
        OutputCase{"fw_station_json",
                   {"station", "--json", "--log", "<log>"},
                   Build::Firmware,
                   Via::DropIn,
                   "T1 T2 T2",
                   true,
                   1},
        OutputCase{"fw_list_without_listing_calls",
                   {"list", "--driver", "d2xx"},
                   Build::Firmware,
                   Via::InProcess,
                   {},
                   false,
                   0,
                   NoListingLibrary()},
        OutputCase{"fw_upload_all_without_listing_calls",
                   {"upload", "--all", "--json", "--driver", "d2xx"},
                   Build::Firmware,
                   Via::InProcess,
                   {},
                   false,
                   0,
                   NoListingLibrary()},
        // libftdi1 over the chip model.
        OutputCase{"fw_upload_libftdi",
                   {"upload", "--driver", "libftdi"},
                   Build::Firmware,
                   Via::ChipModel},
        OutputCase{"fw_list_libftdi",
                   {"list", "--driver", "libftdi", "--json"},
                   Build::Firmware,
                   Via::ChipModel,
                   "U1 U2=other-device"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qrt::test
