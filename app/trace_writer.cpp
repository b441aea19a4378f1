// The wire trace: line formatting on the link thread, file output on a writer thread.
#include "app/trace_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "loader/protocol.h"

namespace qrt {

namespace p = protocol;

namespace {

void AppendHex(std::string& out, std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (bytes.empty()) {
        out += "(empty)";
        return;
    }
    out.reserve(out.size() + bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ' ';
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
}

std::string Head(double ms, const char* direction) {
    char text[32];
    std::snprintf(text, sizeof text, "%10.3f %s ", ms, direction);
    return text;
}

unsigned Address(std::span<const std::uint8_t> payload) {
    return static_cast<unsigned>(payload[2]) | (static_cast<unsigned>(payload[3]) << 8);
}

}  // namespace

std::unique_ptr<TraceWriter> TraceWriter::Open(const std::string& path, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        if (error) {
            *error =
                "The trace file \"" + path + "\" cannot be written: " + std::strerror(errno) + ".";
        }
        return nullptr;
    }
    return std::unique_ptr<TraceWriter>(new TraceWriter(path, file));
}

TraceWriter::TraceWriter(std::string path, std::FILE* file)
    : m_path(std::move(path)), m_file(file), m_start(std::chrono::steady_clock::now()) {
    m_writer = std::thread(&TraceWriter::WriterLoop, this);
}

TraceWriter::~TraceWriter() { Close(); }

double TraceWriter::Milliseconds() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start)
        .count();
}

void TraceWriter::FrameWritten(std::span<const std::uint8_t> frame,
                               std::span<const std::uint8_t> payload) {
    Append(FormatWritten(Milliseconds(), frame, payload));
}

void TraceWriter::FrameReceived(std::span<const std::uint8_t> raw,
                                std::span<const std::uint8_t> stored, std::int32_t result) {
    Append(FormatReceived(Milliseconds(), raw, stored, result));
}

void TraceWriter::Append(std::string line) {
    std::lock_guard lock(m_mutex);
    if (m_closing) return;
    m_pending += line;
    m_pending += '\n';
}

void TraceWriter::WriterLoop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait_for(lock, kFlushInterval, [this] { return m_closing; });
        std::string batch;
        batch.swap(m_pending);
        const bool closing = m_closing;
        // The file is written without the lock, so the link thread never waits for the disk.
        lock.unlock();
        const bool ok = batch.empty() || WriteOut(batch);
        lock.lock();
        if (!ok) m_failed = true;
        if (closing) return;
    }
}

bool TraceWriter::WriteOut(const std::string& text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), m_file) == text.size();
    return std::fflush(m_file) == 0 && written;
}

bool TraceWriter::Close() {
    std::lock_guard closeLock(m_closeMutex);
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return !m_failed;
        m_closing = true;
    }
    m_wake.notify_all();
    // The writer drains the buffer once more before it ends.
    if (m_writer.joinable()) m_writer.join();
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    std::lock_guard lock(m_mutex);
    if (!closed) m_failed = true;
    m_closed = true;
    return !m_failed;
}

std::string TraceWriter::FormatWritten(double ms, std::span<const std::uint8_t> frame,
                                       std::span<const std::uint8_t> payload) {
    std::string line = Head(ms, "TX");
    AppendHex(line, frame);
    line += " | ";
    AppendHex(line, payload);
    line += " | ";
    line += DescribeRequest(payload);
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
        line += DescribeReply(payload);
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

std::string TraceWriter::DescribeRequest(std::span<const std::uint8_t> payload) {
    char text[64];
    const std::size_t n = payload.size();
    // The program's only three-byte request is its release's greeting.
    if (n == p::kGreetingSize) return "Greeting";
    if (n == 2 && payload[0] == p::kCmdVersionOrRestart && payload[1] == p::kParamVersionQuery)
        return "ReadVers";
    if (n == 2 && payload[0] == p::kCmdVersionOrRestart && payload[1] == p::kParamRestart)
        return "Reset";
    if (n == 5 && payload[0] == p::kCmdCheck && payload[1] == p::kParamCheck) {
        std::snprintf(text, sizeof text, "ReadCheck 0x%04X", Address(payload));
        return text;
    }
    if (n >= 4 && payload[0] == p::kCmdWriteBlock) {
        std::snprintf(text, sizeof text, "WriteMem 0x%04X %zu", Address(payload), n - 4);
        return text;
    }
    if (n == 7 && payload[0] == p::kCmdWriteRecord && payload[1] == p::kParamRecord) {
        std::snprintf(text, sizeof text, "WriteVers %u.%u marker 0x%02X", payload[4], payload[5],
                      payload[6]);
        return text;
    }
    return "unknown request";
}

std::string TraceWriter::DescribeReply(std::span<const std::uint8_t> payload) {
    char text[64];
    if (payload.empty()) return "empty reply";
    const std::size_t n = payload.size();
    if (n >= 6 && payload[0] == p::kCmdVersionOrRestart && payload[1] == p::kParamVersionQuery) {
        std::snprintf(text, sizeof text, "versions loader %u.%u current %u.%u", payload[2],
                      payload[3], payload[4], payload[5]);
        return text;
    }
    if (payload[0] == p::kCmdWriteBlock) return "block acknowledged";
    if (n >= 5 && payload[0] == p::kCmdCheck) {
        std::snprintf(text, sizeof text, "check value 0x%02X up to 0x%04X", payload[4],
                      Address(payload));
        return text;
    }
    if (payload[0] == p::kReplyRecordWritten) return "record written";
    std::snprintf(text, sizeof text, "reply code 0x%02X", payload[0]);
    return text;
}

}  // namespace qrt
