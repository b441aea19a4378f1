// The wire trace: line formatting on the link thread, file output on a writer thread.
#include "app/trace_writer.h"

#include <algorithm>
#include <cerrno>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "app/translations.h"
#include "base/error_text.h"
#include "loader/protocol.h"

namespace qrt {

namespace p = protocol;

namespace {

// A field of payload bytes: their hex, or "(empty)" so the field never reads as missing.
void AppendHex(std::string& out, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        out += "(empty)";
        return;
    }
    p::AppendHexBytes(out, bytes);
}

std::string Head(double ms, const char* direction) {
    char text[32];
    std::snprintf(text, sizeof text, "%10.3f %s ", ms, direction);
    return text;
}

}  // namespace

std::unique_ptr<TraceWriter> TraceWriter::Open(const std::string& path,
                                               const protocol::LoaderBytes& loader,
                                               std::string* error) {
#if defined(_WIN32)
    const int fd =
        _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    // Without blocking: a FIFO that nobody reads would otherwise hold the program in the open
    // before it has shown anything; and every later write must be able to give up.
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
#endif
    if (fd < 0) {
        const int failure = errno;
        std::string why = ErrorText(failure);
#if !defined(_WIN32)
        struct stat info {};
        if (failure == ENXIO && ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
            why = Shown(
                Text("qrt::TraceWriter",
                     QT_TRANSLATE_NOOP("qrt::TraceWriter", "it is a FIFO that nobody reads"), {}));
        }
#endif
        // A usage error, for people only: in the language shown.
        if (error) {
            *error = Shown(Text("qrt::TraceWriter",
                                QT_TRANSLATE_NOOP("qrt::TraceWriter",
                                                  "The trace file \"%1\" cannot be written: %2."),
                                {Text::Value(path), Text::Value(why)}));
        }
        return nullptr;
    }
    return std::unique_ptr<TraceWriter>(new TraceWriter(path, loader, fd));
}

TraceWriter::TraceWriter(std::string path, const protocol::LoaderBytes& loader, int fd)
    : m_path(std::move(path)), m_loader(loader), m_fd(fd), m_start(Clock::now()) {
    m_writer = std::thread([this] {
#if !defined(_WIN32)
        // A pipe whose reader has gone must fail the write (EPIPE), and a file at the process's
        // size limit (ulimit -f) must fail it too (EFBIG), not end the program. Both signals are
        // sent to the thread that wrote, so blocking them here is enough, in either program.
        sigset_t failures;
        sigemptyset(&failures);
        sigaddset(&failures, SIGPIPE);
        sigaddset(&failures, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &failures, nullptr);
#endif
        WriterLoop();
    });
}

TraceWriter::~TraceWriter() { Close(); }

double TraceWriter::Milliseconds() const {
    return std::chrono::duration<double, std::milli>(Clock::now() - m_start).count();
}

void TraceWriter::FrameWritten(std::span<const std::uint8_t> frame,
                               std::span<const std::uint8_t> payload) {
    Append(FormatWritten(Milliseconds(), frame, payload, m_loader));
}

void TraceWriter::FrameReceived(std::span<const std::uint8_t> raw,
                                std::span<const std::uint8_t> stored, std::int32_t result) {
    Append(FormatReceived(Milliseconds(), raw, stored, result));
}

void TraceWriter::Append(const std::string& line) {
    std::lock_guard lock(m_mutex);
    // Once a line is lost the trace is cut there: what the file holds stays an unbroken start.
    if (m_closing || m_failed) return;
    if (m_pending.size() + line.size() + 1 > kMaxPending) {
        Fail("its reader did not keep up: more than 1 MiB of lines waited for it");
        return;
    }
    m_pending += line;
    m_pending += '\n';
    // A burst of lines goes out before the next interval, while the buffer is still far from
    // its bound.
    if (m_pending.size() >= kWakeWriterAt && m_pending.size() - line.size() - 1 < kWakeWriterAt) {
        m_wake.notify_all();
    }
}

void TraceWriter::Fail(const std::string& why) {
    if (m_failed) return;
    m_failed = true;
    m_problem = why;
}

std::string TraceWriter::Problem() const {
    std::lock_guard lock(m_mutex);
    return m_problem;
}

void TraceWriter::WriterLoop() {
    std::unique_lock lock(m_mutex);
    bool writable = true;
    for (;;) {
        m_wake.wait_for(lock, kFlushInterval,
                        [this] { return m_closing || m_pending.size() >= kWakeWriterAt; });
        std::string batch;
        batch.swap(m_pending);
        const bool closing = m_closing;
        // The file is written without the lock, so the link thread never waits for the disk.
        lock.unlock();
        if (writable && !batch.empty()) writable = WriteOut(batch);
        lock.lock();
        if (closing) return;
    }
}

bool TraceWriter::WriteOut(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
#if defined(_WIN32)
        const int n = _write(m_fd, text.data() + done, static_cast<unsigned>(text.size() - done));
#else
        const ssize_t n = ::write(m_fd, text.data() + done, text.size() - done);
#endif
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        const int failure = n < 0 ? errno : EIO;
        if (failure == EINTR) continue;
#if !defined(_WIN32)
        if (failure == EAGAIN || failure == EWOULDBLOCK) {
            // Full for now (a pipe whose reader is slow or has stopped): wait for room a slice at
            // a time, so a deadline set by Close() meanwhile is kept.
            {
                std::lock_guard lock(m_mutex);
                if (Clock::now() >= m_giveUpAt) {
                    Fail("its reader did not take the last lines within " +
                         std::to_string(kCloseDeadline.count() / 1000) + " s");
                    return false;
                }
            }
            pollfd room{m_fd, POLLOUT, 0};
            ::poll(&room, 1, static_cast<int>(kFlushInterval.count()));
            continue;
        }
#endif
        std::lock_guard lock(m_mutex);
        Fail(ErrorText(failure));
        return false;
    }
    return true;
}

bool TraceWriter::Close() {
    std::lock_guard closeLock(m_closeMutex);
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return !m_failed;
        m_closing = true;
        m_giveUpAt = Clock::now() + kCloseDeadline;
    }
    m_wake.notify_all();
    // The writer drains the buffer once more, within the deadline, before it ends.
    if (m_writer.joinable()) m_writer.join();
#if defined(_WIN32)
    const bool closed = _close(m_fd) == 0;
#else
    const bool closed = ::close(m_fd) == 0;
#endif
    const int failure = errno;
    m_fd = -1;
    std::lock_guard lock(m_mutex);
    if (!closed) Fail(ErrorText(failure));
    m_closed = true;
    return !m_failed;
}

std::string TraceWriter::FormatWritten(double ms, std::span<const std::uint8_t> frame,
                                       std::span<const std::uint8_t> payload,
                                       const protocol::LoaderBytes& loader) {
    std::string line = Head(ms, "TX");
    AppendHex(line, frame);
    line += " | ";
    AppendHex(line, payload);
    line += " | ";
    line += p::DescribeRequest(payload, loader);
    return line;
}

std::string TraceWriter::FormatReceived(double ms, std::span<const std::uint8_t> raw,
                                        std::span<const std::uint8_t> stored, std::int32_t result) {
    std::string line = Head(ms, "RX");
    AppendHex(line, raw);
    line += " | ";
    if (result == USBThread::kFrameGood) {
        // The last stored byte is the checksum; a frame with nothing stored has none.
        const auto payload = stored.empty() ? stored : stored.first(stored.size() - 1);
        AppendHex(line, payload);
        line += " | ";
        line += p::DescribeReply(payload);
        return line;
    }
    AppendHex(line, stored);
    line += " | ";
    if (result == USBThread::kBadChecksum) {
        unsigned sum = 0;
        for (std::uint8_t b : stored) sum += b;
        char text[64];
        std::snprintf(text, sizeof text, "bad checksum (sum 0x%02X), frame dropped", sum & 0xFF);
        line += text;
    } else if (result == USBThread::kOverlong) {
        line += "overlong frame, dropped";
    } else {
        line += "frame dropped (result " + std::to_string(result) + ")";
    }
    return line;
}

}  // namespace qrt
