// Where qrt-loader-cli writes, attacked: standard output full, closed or gone, a trace file on a
// full disk, a FIFO that nobody reads or whose reader stops, a name that is not UTF-8. Nothing
// hangs, nothing lost passes for a success, and the name reaches the file system as given.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/cli_runner.h"

extern char** environ;

namespace qrt::test {
namespace {

// Puts the null device, or /dev/full, on standard output; or closes it.
void StdoutOn(const char* path) {
    const int fd = open(path, O_WRONLY);
    if (fd >= 0) {
        dup2(fd, STDOUT_FILENO);
        close(fd);
    }
}

struct OutputCase {
    const char* name;
    QStringList arguments;
    std::function<void()> childSetup;
    int exitCode;
    QStringList onStandardError;  // each must be there
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class OutputFailures : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputFailures, AreNeverASuccess) {
    const OutputCase& c = GetParam();
    CliRun run;
    run.arguments = c.arguments;
    run.childSetup = c.childSetup;
    run.timeoutMs = 30000;
    const CliResult r = RunCli(run);
    ASSERT_FALSE(r.crashed) << r.err.toStdString();
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
    for (const QString& text : c.onStandardError) {
        EXPECT_TRUE(r.ErrText().contains(text)) << text.toStdString() << "\n"
                                                << r.err.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cli, OutputFailures,
    ::testing::Values(
        OutputCase{"stdout_on_a_full_disk",
                   {"info", "--simulate"},
                   [] { StdoutOn("/dev/full"); },
                   11,
                   {"error: Info succeeded, but standard output could not be written in full (No "
                    "space left on device)"}},
        OutputCase{"json_on_a_full_disk",
                   {"upload", "--simulate", "--json"},
                   [] { StdoutOn("/dev/full"); },
                   11,
                   {"error: The upload succeeded, but standard output could not be written in "
                    "full (No space left on device)"}},
        OutputCase{"stdout_closed",
                   {"info", "--simulate", "--json"},
                   [] { close(STDOUT_FILENO); },
                   11,
                   {"standard output could not be written in full (Bad file descriptor)"}},
        OutputCase{"trace_on_a_full_disk",
                   {"info", "--simulate", "--trace", "/dev/full"},
                   {},
                   11,
                   {"warning: The trace file \"/dev/full\" could not be written in full: No space "
                    "left on device.",
                    "error: Info succeeded, but the trace file \"/dev/full\" could not be written "
                    "in full (No space left on device)"}},
        // The run's own failure says more than the lost trace, which is still named.
        OutputCase{"trace_lost_and_check_failed",
                   {"upload", "--simulate=badcheck", "--trace", "/dev/full"},
                   {},
                   5,
                   {"warning: The trace file \"/dev/full\" could not be written in full",
                    "error: The device did not confirm the check value"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliTrace, AClosedStandardOutputIsNotTakenByTheTraceFile) {
    // With descriptor 1 closed, the trace file opened next would get it, and every result line
    // would land in the trace.
    const QString trace = ScratchDir("closed_stdout") + "/trace.txt";
    CliRun run;
    run.arguments = {"info", "--simulate", "--json", "--trace", trace};
    run.childSetup = [] { close(STDOUT_FILENO); };
    const CliResult r = RunCli(run);
    ASSERT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 11) << r.err.toStdString();
    const QStringList lines = ReadLines(trace);
    ASSERT_EQ(lines.size(), 8) << lines.join('\n').toStdString();
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains("\"event\"")) << line.toStdString();
    }
}

TEST(CliTrace, AFifoThatNobodyReadsIsRefusedAtOnce) {
    const QString fifo = ScratchDir("fifo_alone") + "/trace.fifo";
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QElapsedTimer timer;
    timer.start();
    CliRun run;
    run.arguments = {"info", "--simulate", "--trace", fifo};
    run.timeoutMs = 20000;
    const CliResult r = RunCli(run);
    ASSERT_FALSE(r.crashed) << "the open waited for a reader";
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.ErrText().contains("The trace file \"" + fifo +
                                     "\" cannot be written: it is a FIFO that nobody reads."))
        << r.err.toStdString();
    EXPECT_LT(timer.elapsed(), 10000);
}

TEST(CliTrace, AFifoWhoseReaderStopsCostsTheTraceNotTheRun) {
    // The reader opens the FIFO and never reads: the pipe fills after 64 KiB, the upload goes
    // on, and at the end the program gives the rest of the trace its deadline and ends.
    const QString fifo = ScratchDir("fifo_stuck") + "/trace.fifo";
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const int reader = open(fifo.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    CliRun run;
    run.arguments = {"upload", "--simulate", "--trace", fifo};
    run.timeoutMs = 30000;
    const CliResult r = RunCli(run);
    ASSERT_FALSE(r.crashed) << "the program did not end";
    EXPECT_EQ(r.exitCode, 11) << r.err.toStdString();
    EXPECT_TRUE(
        r.ErrText().contains("could not be written in full: its reader did not take the "
                             "last lines within 2 s."))
        << r.err.toStdString();
    EXPECT_TRUE(r.OutText().contains("Upload complete")) << r.out.toStdString();
    // What did go out is the trace's unbroken start.
    std::string head(4096, '\0');
    const ssize_t n = read(reader, head.data(), head.size());
    close(reader);
    ASSERT_GT(n, 0);
    head.resize(static_cast<std::size_t>(n));
    const std::string first = head.substr(0, head.find('\n'));
    EXPECT_TRUE(first.ends_with(" TX 0F 0F 51 52 54 09 04 | 51 52 54 | Greeting")) << first;
}

// Runs the program with arguments as raw bytes (a QProcess would pass them through UTF-8).
int RunRaw(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    std::string program = CliPath().toStdString();
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) return -1;
    int status = 0;
    for (int i = 0; i < 3000; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

TEST(CliTrace, ANameThatIsNotUtf8ReachesTheFileSystemByteForByte) {
    const std::string dir = ScratchDir("raw_name").toStdString();
    const std::string name = "trace-\xff\xfe-\xd0.txt";  // no valid UTF-8
    for (const bool joined : {false, true}) {
        for (const std::string& old : Entries(dir)) unlink((dir + "/" + old).c_str());
        const std::string path = dir + "/" + name;
        const int code = joined ? RunRaw({"info", "--simulate", "--trace=" + path})
                                : RunRaw({"info", "--simulate", "--trace", path});
        EXPECT_EQ(code, 0);
        EXPECT_EQ(Entries(dir), std::vector<std::string>{name}) << (joined ? "--trace=" : "");
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_GT(info.st_size, 0);
    }
}

}  // namespace
}  // namespace qrt::test
