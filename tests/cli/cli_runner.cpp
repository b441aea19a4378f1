// Child-process runner for the command-line tests.
#include "tests/cli/cli_runner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>

#include "tests/programs/test_release.h"
#include "tests/support/test_helpers.h"

namespace qrt::test {

QProcessEnvironment Env(std::initializer_list<std::pair<const char*, QString>> vars) {
    QProcessEnvironment env;
    for (const auto& [name, value] : vars) env.insert(name, value);
    return env;
}

QList<QByteArray> CliResult::OutLines() const {
    QList<QByteArray> lines = out.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
    return lines;
}

QString CliPath(Build build) {
    return build == Build::Firmware ? QStringLiteral(QRT_CLI_FIRMWARE_PATH)
                                    : QStringLiteral(QRT_CLI_DEMO_PATH);
}
QString WindowPath(Build build) {
    return build == Build::Firmware ? QStringLiteral(QRT_WINDOW_FIRMWARE_PATH)
                                    : QStringLiteral(QRT_WINDOW_DEMO_PATH);
}
QString DropInDir() { return QStringLiteral(QRT_SIM_DROPIN_DIR); }
QString UsbModelDir() { return QStringLiteral(QRT_USB_FAKE_DIR); }

QString ScratchDir(const QString& name) {
    QDir dir(QStringLiteral(QRT_TEST_SCRATCH_DIR) + "/" + name);
    dir.removeRecursively();
    dir.mkpath(".");
    return dir.absolutePath();
}

QJsonObject JsonLine(const QByteArray& line) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    EXPECT_TRUE(doc.isObject()) << line.toStdString();
    return doc.object();
}

QStringList ReadLines(const QString& path) {
    QStringList lines;
    for (const std::string& line : FileLines(QFile::encodeName(path).toStdString())) {
        lines << QString::fromStdString(line);
    }
    return lines;
}

CliResult RunCli(const CliRun& run) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : env.keys()) {
        if (key.startsWith("QRT_SIM_") || key.startsWith("QRT_USB_")) env.remove(key);
    }
    // The programs' texts as written, whatever this machine's locale: the tests compare them.
    // A test that wants a language says so in `extra` (or with --lang).
    env.insert("LANG", "C.UTF-8");
    env.insert("LC_ALL", "C.UTF-8");
    env.insert("LANGUAGE", "");
    auto prepend = [&env](const QString& dir) {
        const QString path = env.value("LD_LIBRARY_PATH");
        env.insert("LD_LIBRARY_PATH", path.isEmpty() ? dir : dir + ":" + path);
    };
    if (run.dropIn) prepend(DropInDir());
    if (run.usbModel) prepend(UsbModelDir());
    if (run.dropIn || run.usbModel) {
        if (run.build == Build::Firmware) {
            env.insert("QRT_SIM_GREETING", firmware_release::kGreetingHex);
            env.insert("QRT_SIM_MARKER", firmware_release::kMarkerHex);
        }
    }
    // The user's data folder, where a station records and spools by default, is the tests' own,
    // never the home folder of whoever runs them.
    const QString data = QStringLiteral(QRT_TEST_SCRATCH_DIR) + "/data";
    QDir().mkpath(data);
    env.insert("XDG_DATA_HOME", data);
    for (const QString& key : run.extra.keys()) env.insert(key, run.extra.value(key));

    QProcess process;
    process.setProcessEnvironment(env);
    if (run.childSetup) process.setChildProcessModifier(run.childSetup);
    process.start(run.program.isEmpty() ? CliPath(run.build) : run.program, run.arguments);
    CliResult result;
    const bool started = process.waitForStarted(10000);
    if (run.afterStart) run.afterStart();
    if (!started) {
        result.crashed = true;
        return result;
    }
    if (run.whileRunning) run.whileRunning(process.processId());
    const bool finished = process.waitForFinished(run.timeoutMs);
    if (!finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    result.crashed = !finished || process.exitStatus() != QProcess::NormalExit;
    result.exitCode = process.exitCode();
    return result;
}

CliResult RunCli(const QStringList& arguments, const QProcessEnvironment& extra, bool dropIn,
                 Build build) {
    CliRun run;
    run.arguments = arguments;
    run.extra = extra;
    run.dropIn = dropIn;
    run.build = build;
    return RunCli(run);
}

}  // namespace qrt::test
