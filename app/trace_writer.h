// The wire trace: every frame the link writes and every frame it receives, one line each, in a
// file. The link thread only formats a line and appends it to a buffer under a mutex; a writer
// thread of its own moves the buffer to the file every ~100 ms and once more at Close().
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

namespace qrt {

class TraceWriter final : public LinkTracer {
public:
    // How often the writer thread moves the buffered lines to the file.
    static constexpr std::chrono::milliseconds kFlushInterval{100};

    // Creates (or empties) the file at `path` and starts the writer thread; the trace's clock
    // starts now. Nothing and one sentence in `error` when the file cannot be written.
    static std::unique_ptr<TraceWriter> Open(const std::string& path, std::string* error);
    ~TraceWriter() override;
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    // LinkTracer, called on the link thread: format, append, return.
    void FrameWritten(std::span<const std::uint8_t> frame,
                      std::span<const std::uint8_t> payload) override;
    void FrameReceived(std::span<const std::uint8_t> raw, std::span<const std::uint8_t> stored,
                       std::int32_t result) override;

    // Writes what is buffered, stops the writer thread and closes the file. Safe to call more
    // than once; frames traced after it are dropped, so a link thread that is still running
    // may go on calling the tracer. False when some line could not be written.
    bool Close();
    const std::string& Path() const { return m_path; }

    // One trace line (without its newline):
    //   "<ms since start, 3 decimals, width 10> <TX|RX> <raw hex> | <payload hex> | <meaning>"
    // For a written frame `bytes` is its payload. For a received one it is what the decoder
    // stored: the payload and its checksum byte for a good frame (only the payload is shown),
    // everything stored so far for a dropped one. An empty payload shows as "(empty)".
    static std::string FormatWritten(double ms, std::span<const std::uint8_t> frame,
                                     std::span<const std::uint8_t> payload);
    static std::string FormatReceived(double ms, std::span<const std::uint8_t> raw,
                                      std::span<const std::uint8_t> stored, std::int32_t result);
    // What a request or a reply payload means to the loader: "ReadVers", "WriteMem 0x0040 64",
    // "versions loader 1.5 current 2.3", "block acknowledged", ...
    static std::string DescribeRequest(std::span<const std::uint8_t> payload);
    static std::string DescribeReply(std::span<const std::uint8_t> payload);

private:
    TraceWriter(std::string path, std::FILE* file);
    double Milliseconds() const;
    void Append(std::string line);
    void WriterLoop();
    bool WriteOut(const std::string& text);

    const std::string m_path;
    std::FILE* m_file;  // the writer thread's alone until Close() has joined it
    const std::chrono::steady_clock::time_point m_start;

    std::mutex m_closeMutex;  // one Close() at a time
    std::mutex m_mutex;       // guards everything below
    std::condition_variable m_wake;
    std::string m_pending;
    bool m_closing = false;
    bool m_closed = false;
    bool m_failed = false;
    std::thread m_writer;
};

}  // namespace qrt
