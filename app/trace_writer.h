// The wire trace: every frame the link writes and every frame it receives, one line each, in a
// file. The link thread only formats a line and appends it to a buffer under a mutex; a writer
// thread of its own moves the buffer to the file every ~100 ms and once more at Close().
//
// The file may be anything the user names: a regular file, a terminal, a pipe or FIFO whose
// reader is slow or gone, a full disk. Nothing of that may hang the program or pass unnoticed:
// the file is opened without blocking (a FIFO nobody reads is refused at once), the buffer is
// bounded, the last write-out at Close() has a deadline, and every line that is lost makes
// Close() report that the trace is incomplete, with the reason.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "link/usb_thread.h"
#include "loader/protocol.h"

namespace qrt {

class TraceWriter final : public LinkTracer {
public:
    // How often the writer thread moves the buffered lines to the file.
    static constexpr std::chrono::milliseconds kFlushInterval{100};
    // The most the buffer holds for a file that does not take its lines (a full pipe): lines
    // beyond are dropped. A whole upload's trace is about 130 KiB.
    static constexpr std::size_t kMaxPending = 1 << 20;
    // A buffer this full wakes the writer before its interval is up.
    static constexpr std::size_t kWakeWriterAt = 64 << 10;
    // How long Close() lets a file that does not take its lines keep the program; what is left
    // then is dropped.
    static constexpr std::chrono::milliseconds kCloseDeadline{2000};

    // Creates (or empties) the file at `path`, byte for byte as given, and starts the writer
    // thread; the trace's clock starts now. Requests are described as the loader with `loader`'s
    // greeting and marker takes them (the program's release). Nothing and one sentence in
    // `error` when the file cannot be written (also a FIFO that nobody reads).
    static std::unique_ptr<TraceWriter> Open(const std::string& path,
                                             const protocol::LoaderBytes& loader,
                                             std::string* error);
    ~TraceWriter() override;
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    // LinkTracer, called on the link thread: format, append, return.
    void FrameWritten(std::span<const std::uint8_t> frame,
                      std::span<const std::uint8_t> payload) override;
    void FrameReceived(std::span<const std::uint8_t> raw, std::span<const std::uint8_t> stored,
                       std::int32_t result) override;

    // Writes what is buffered, within kCloseDeadline, stops the writer thread and closes the
    // file. Safe to call more than once; frames traced after it are dropped, so a link thread
    // that is still running may go on calling the tracer. False when some line could not be
    // written; Problem() then says why.
    bool Close();
    const std::string& Path() const { return m_path; }
    // Why lines were lost ("No space left on device", "its reader did not take them within
    // 2 s", ...), empty while none was. Safe from any thread.
    std::string Problem() const;

    // One trace line (without its newline):
    //   "<ms since start, 3 decimals, width 10> <TX|RX> <raw hex> | <payload hex> | <meaning>"
    // For a written frame `bytes` is its payload, its meaning the protocol's description of the
    // request for `loader`. For a received one it is what the decoder stored: the payload and its
    // checksum byte for a good frame (only the payload is shown, with the protocol's description
    // of the reply), everything stored so far for a dropped one. An empty payload shows as
    // "(empty)".
    static std::string FormatWritten(double ms, std::span<const std::uint8_t> frame,
                                     std::span<const std::uint8_t> payload,
                                     const protocol::LoaderBytes& loader);
    static std::string FormatReceived(double ms, std::span<const std::uint8_t> raw,
                                      std::span<const std::uint8_t> stored, std::int32_t result);

private:
    using Clock = std::chrono::steady_clock;

    TraceWriter(std::string path, const protocol::LoaderBytes& loader, int fd);
    double Milliseconds() const;
    void Append(const std::string& line);
    void WriterLoop();
    // Writes all of `text`, waiting for a file that takes it slowly; gives up at the close
    // deadline once Close() has set one. False, with the reason recorded, when not all went.
    bool WriteOut(const std::string& text);
    void Fail(const std::string& why);  // m_mutex held

    const std::string m_path;
    const protocol::LoaderBytes m_loader;
    int m_fd;  // the writer thread's alone until Close() has joined it
    const Clock::time_point m_start;

    std::mutex m_closeMutex;     // one Close() at a time
    mutable std::mutex m_mutex;  // guards everything below
    std::condition_variable m_wake;
    std::string m_pending;
    bool m_closing = false;
    bool m_closed = false;
    bool m_failed = false;
    std::string m_problem;
    Clock::time_point m_giveUpAt = Clock::time_point::max();
    std::thread m_writer;
};

}  // namespace qrt
