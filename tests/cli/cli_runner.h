// Runs the built qrt-loader-cli as a child process and collects what it printed, with the
// simulated device's drop-in driver library and its wire log at hand. The program comes in two
// builds: with the repository's demonstration release, and with the tests' firmware-kind
// release (tests/programs), which the path through the drop-in needs.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace qrt::test {

struct CliResult {
    int exitCode = -1;
    bool crashed = false;  // the child did not exit normally, or did not finish in time
    QByteArray out;        // standard output
    QByteArray err;        // standard error
    QString OutText() const { return QString::fromUtf8(out); }
    QString ErrText() const { return QString::fromUtf8(err); }
    // Standard output split into lines, without the empty one after the last newline.
    QList<QByteArray> OutLines() const;
};

// Which build of a program runs.
enum class Build { Demo, Firmware };

struct CliRun {
    QStringList arguments;
    Build build = Build::Demo;
    // Another program to run instead of the command line (e.g. the window's, for --version).
    QString program;
    // Added to a clean environment (the caller's, without any QRT_SIM_* variable, and with the
    // C locale so the texts are as written).
    QProcessEnvironment extra;
    // Puts the drop-in library's folder first on the library search path, so the program's
    // ordinary D2XX loading finds the simulated device. For the firmware build the device is
    // told the greeting and marker of its release (QRT_SIM_GREETING, QRT_SIM_MARKER), unless
    // `extra` says otherwise.
    bool dropIn = false;
    // Puts the USB-level chip model's libusb-1.0.so.0 first on the library search path, so the
    // program's libftdi1 reaches the simulated device through it; the device is told the
    // release's greeting and marker as with `dropIn`.
    bool usbModel = false;
    // Runs in the child between fork and exec (e.g. to put standard error on a terminal).
    std::function<void()> childSetup;
    // Runs in this process once the child has started.
    std::function<void()> afterStart;
    // Runs in this process once the child has started, with its process id, before the wait for
    // its end (e.g. to interrupt it once it has done something).
    std::function<void(qint64 pid)> whileRunning;
    int timeoutMs = 60000;
};

CliResult RunCli(const CliRun& run);

// An environment of just these variables, for CliRun::extra.
QProcessEnvironment Env(std::initializer_list<std::pair<const char*, QString>> vars);
CliResult RunCli(const QStringList& arguments, const QProcessEnvironment& extra = {},
                 bool dropIn = false, Build build = Build::Demo);

// The built programs and the folders of the drop-in library and of the chip model's libusb, as
// the build placed them.
QString CliPath(Build build = Build::Demo);
QString WindowPath(Build build);
QString DropInDir();
QString UsbModelDir();

// A fresh folder for one test's files, under the build's test folder.
QString ScratchDir(const QString& name);

// One line of a --json stream or of a log, parsed: a line that is not one JSON object fails the
// test that reads it (and gives an empty object).
QJsonObject JsonLine(const QByteArray& line);

// The wire log the drop-in wrote: one line per frame the device received,
// "<description> | <payload hex>".
QStringList ReadLines(const QString& path);

}  // namespace qrt::test
