// qrt-loader-cli: the loader for scripts and machines without a display. The same flows as the
// window (LoaderSession) over the same link, loader and image, with exit codes, progress on
// standard error and, with --json, one JSON object per line on standard output. The command
// line is read (command_line.h) and its command run (commands.h).
#include <QCoreApplication>
#include <cerrno>
#include <cstdio>

#include "app/log_categories.h"
#include "app/program_options.h"
#include "app/translations.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/interrupts.h"
#include "loader/release.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#define QRT_ISATTY(f) _isatty(_fileno(f))
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#define QRT_ISATTY(f) isatty(fileno(f))
#endif

namespace {

void Print(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// Standard input, output and error closed by the caller (`>&-`) are opened on the null device,
// so no file the program opens later (the trace) takes their place; true when standard output
// was one of them, which means nothing the program prints can reach anyone.
bool ReopenClosedStandardFiles() {
#if defined(_WIN32)
    return false;
#else
    bool outClosed = false;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == STDOUT_FILENO) outClosed = true;
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
    return outClosed;
#endif
}

#if defined(_WIN32)
// The program's texts are UTF-8 (the Russian status texts among them); a Windows console shows
// them as such only with its output code page set to UTF-8. The console's own page is put back
// when the program ends, as the console outlives it. Pipes and files get the same bytes either
// way.
class Utf8Console {
public:
    Utf8Console() : m_previous(GetConsoleOutputCP()) {
        if (m_previous != 0 && m_previous != CP_UTF8) SetConsoleOutputCP(CP_UTF8);
    }
    ~Utf8Console() {
        if (m_previous != 0 && m_previous != CP_UTF8) SetConsoleOutputCP(m_previous);
    }
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

private:
    const UINT m_previous;  // 0 when the program has no console
};
#endif

}  // namespace

int main(int argc, char** argv) {
    // First, before any thread exists: the interrupts' own thread takes SIGINT, SIGTERM and
    // SIGHUP from here on.
    qrt::cli::Interrupts& interrupts = qrt::cli::Interrupts::Install();
#if defined(_WIN32)
    const Utf8Console console;
#else
    // A reader that goes away (`... --json | head -1`) must not kill the program in the middle
    // of an upload: a write to it then just fails, and the flow runs to its end. A file that
    // reaches the process's file size limit (ulimit -f) likewise: the write fails with EFBIG,
    // which the log, the trace and standard output each report.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
#endif
    const bool outClosed = ReopenClosedStandardFiles();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(qrt::cli::kProgram);
    QCoreApplication::setApplicationVersion(QRT_PROGRAM_VERSION);
    const qrt::Release& release = qrt::CarriedRelease();

    // The translation comes first, so the help, the options' descriptions and the usage errors
    // are made in its language.
    qrt::InstallTranslations(qrt::LanguageArgument(QCoreApplication::arguments()));
    const qrt::cli::CommandLine line =
        qrt::cli::ParseCommandLine(QCoreApplication::arguments(), release, argc, argv);
    if (!line.run) {
        Print(line.toStdout ? stdout : stderr, line.text);
        return static_cast<int>(line.code);
    }

    qrt::SetVerbosity(line.run->verbosity);
    // Log lines would tear bars redrawn in place: with -v progress comes as plain lines.
    const qrt::cli::Streams streams{.errIsTerminal =
                                        QRT_ISATTY(stderr) != 0 && line.run->verbosity == 0};
    const qrt::cli::RunRequest& request = *line.run;
    if (request.command == qrt::Command::List) {
        if (outClosed) std::fclose(stdout);
        return static_cast<int>(qrt::cli::RunListCommand(request, release, streams));
    }
    if (request.command == qrt::Command::Report) {
        if (outClosed) std::fclose(stdout);
        return static_cast<int>(qrt::cli::RunReportCommand(request, streams));
    }
    if (request.command == qrt::Command::Station || request.all) {
        if (outClosed) std::fclose(stdout);
        return static_cast<int>(
            request.all ? qrt::cli::RunUploadAllCommand(request, release, interrupts, streams)
                        : qrt::cli::RunStationCommand(request, release, interrupts, streams));
    }
    return static_cast<int>(
        qrt::cli::RunDeviceCommand(request, release, interrupts, streams, outClosed));
}
