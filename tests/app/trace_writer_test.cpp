// The wire trace writer: the line format, the writer thread that flushes while the link runs,
// Close() with a link still calling, and the device link attaching it to the link thread.
#include "app/trace_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/device_link.h"
#include "link/frame_codec.h"
#include "loader/loader_client.h"
#include "sim/sim_device.h"
#include "tests/link/frame_vectors.h"
#include "tests/support/test_helpers.h"

namespace qrt {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

fs::path Scratch(const std::string& name) {
    const fs::path dir =
        fs::temp_directory_path() / ("qrt_trace_test_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::vector<std::string> Lines(const fs::path& path) { return test::FileLines(path); }

// --- the line format ---

// The loader the repository's demonstration release carries bytes for.
constexpr protocol::LoaderBytes kLoader{{0x51, 0x52, 0x54}, 0xA5};

TEST(TraceFormat, WrittenFrame) {
    const Bytes payload{0x00, 0x02};
    EXPECT_EQ(TraceWriter::FormatWritten(12.3456, EncodeFrame(payload), payload, kLoader),
              "    12.346 TX 0F 0F 00 02 FE 04 | 00 02 | ReadVers");
    // Escaped bytes show on the wire, not in the payload; the loader's own marker is in the
    // payload, and another marker is named in the meaning.
    const Bytes record{0x03, 0x03, 0xFD, 0x00, 0x02, 0x0A, 0xA5};
    EXPECT_EQ(TraceWriter::FormatWritten(1500.0, EncodeFrame(record), record, kLoader),
              "  1500.000 TX 0F 0F 03 03 FD 00 02 0A A5 4C 04 | 03 03 FD 00 02 0A A5 | "
              "WriteVers 2.10");
    const Bytes other{0x03, 0x03, 0xFD, 0x00, 0x02, 0x0A, 0x05};
    EXPECT_EQ(TraceWriter::FormatWritten(1500.0, EncodeFrame(other), other, kLoader),
              "  1500.000 TX 0F 0F 03 03 FD 00 02 0A 05 05 EC 04 | 03 03 FD 00 02 0A 05 | "
              "WriteVers 2.10 marker 0x05");
}

TEST(TraceFormat, ReceivedFrames) {
    // A good reply: the checksum byte is stored but not part of the payload shown.
    const Bytes versions{0x00, 0x02, 0x01, 0x05, 0x02, 0x03};
    Bytes stored = versions;
    stored.push_back(FrameChecksum(versions));
    EXPECT_EQ(
        TraceWriter::FormatReceived(0.5, EncodeFrame(versions), stored, USBThread::kFrameGood),
        "     0.500 RX 0F 0F 00 02 01 05 05 02 03 F3 04 | 00 02 01 05 02 03 | "
        "versions loader 1.5 current 2.3");
    // A bad one shows everything stored, checksum included, and why it was dropped.
    const Bytes raw{0x0F, 0x0F, 0x02, 0xFF, 0x04};
    EXPECT_EQ(TraceWriter::FormatReceived(2.0, raw, Bytes{0x02, 0xFF}, USBThread::kBadChecksum),
              "     2.000 RX 0F 0F 02 FF 04 | 02 FF | bad checksum (sum 0x01), frame dropped");
    EXPECT_EQ(TraceWriter::FormatReceived(3.0, raw, Bytes{0x02, 0xFF}, USBThread::kOverlong),
              "     3.000 RX 0F 0F 02 FF 04 | 02 FF | overlong frame, dropped");
    // A frame with nothing stored sums to 0: a good, empty reply.
    EXPECT_EQ(
        TraceWriter::FormatReceived(4.0, Bytes{0x0F, 0x0F, 0x04}, Bytes{}, USBThread::kFrameGood),
        "     4.000 RX 0F 0F 04 | (empty) | empty reply");
}

TEST(TraceFormat, TheTraceAndTheSimulatedDeviceDescribeEveryRequestAlike) {
    // Every payload of the codec's byte vectors, and each request the programs send, as the
    // trace's meaning and as the simulated device's wire log line, for the same loader.
    std::vector<Bytes> payloads;
    for (const test::FrameVector& vector : test::FrameVectors()) {
        if (vector.payload) payloads.push_back(*vector.payload);
    }
    Bytes block{0x02, 0x02, 0xC0, 0x40};
    block.resize(68, 0x11);
    for (const Bytes& request :
         {Bytes{0x51, 0x52, 0x54}, Bytes{0xC3, 0x0F, 0x3C}, Bytes{0x00, 0x02}, Bytes{0x00, 0x00},
          block, Bytes{0x01, 0x01, 0xFF, 0x40, 0x00}, Bytes{0x03, 0x03, 0xFD, 0x00, 2, 10, 0xA5},
          Bytes{0x03, 0x03, 0xFD, 0x00, 2, 10, 0x00}, Bytes{0x02, 0x01, 0x00, 0x00, 0xAB},
          Bytes{0x04}}) {
        payloads.push_back(request);
    }
    sim::SimDevice device(*sim::FaultPlan::Parse("instant-chip", nullptr));
    device.SetLoaderBytes(kLoader);
    std::vector<std::string> logged;
    device.SetWireLog([&](std::string_view line) { logged.emplace_back(line); });
    ASSERT_EQ(device.OpenEx("QRT USB Interface"), kFtOk);
    for (const Bytes& payload : payloads) {
        SCOPED_TRACE(protocol::HexBytes(payload));
        const Bytes frame = EncodeFrame(payload);
        std::uint32_t written = 0;
        logged.clear();
        ASSERT_EQ(device.Write(frame.data(), static_cast<std::uint32_t>(frame.size()), &written),
                  kFtOk);
        ASSERT_EQ(logged.size(), 1u);
        const std::string line = TraceWriter::FormatWritten(0, frame, payload, kLoader);
        const std::string meaning = line.substr(line.rfind(" | ") + 3);
        EXPECT_EQ(logged[0], meaning + " | " + protocol::HexBytes(payload));
    }
}

// --- the writer ---

TEST(TraceWriter, FlushesWhileTheLinkRunsAndKeepsOrder) {
    const fs::path file = Scratch("flush") / "trace.txt";
    std::string error;
    auto trace = TraceWriter::Open(file.string(), kLoader, &error);
    ASSERT_TRUE(trace) << error;

    constexpr int kFrames = 2000;
    const Bytes payload{0x00, 0x02};
    const Bytes frame = EncodeFrame(payload);
    // The link thread's calls, from a thread of their own.
    std::thread link([&] {
        for (int i = 0; i < kFrames; ++i) {
            // A block write with no data (its length in units is 0).
            Bytes block{0x02, 0x00, static_cast<std::uint8_t>(i),
                        static_cast<std::uint8_t>(i >> 8)};
            trace->FrameWritten(EncodeFrame(block), block);
            trace->FrameReceived(frame, Bytes{0x02, 0xFE}, USBThread::kFrameGood);
        }
    });
    link.join();
    // Without any Close(), the writer thread brings the lines to the file on its own.
    bool flushed = false;
    for (int i = 0; i < 200 && !flushed; ++i) {
        flushed = fs::file_size(file) > 0 && Lines(file).size() == 2u * kFrames;
        if (!flushed) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(flushed);
    EXPECT_TRUE(trace->Close());

    const auto lines = Lines(file);
    ASSERT_EQ(lines.size(), 2u * kFrames);
    double last = 0;
    for (int i = 0; i < kFrames; ++i) {
        char address[8];
        std::snprintf(address, sizeof address, "0x%04X", i);
        EXPECT_NE(lines[2 * i].find(std::string(" TX ")), std::string::npos);
        EXPECT_NE(lines[2 * i].find(std::string("WriteMem ") + address + " 0"), std::string::npos)
            << lines[2 * i];
        EXPECT_NE(lines[2 * i + 1].find(" RX "), std::string::npos);
        const double ms = std::stod(lines[2 * i]);
        EXPECT_GE(ms, last);
        last = ms;
    }
}

TEST(TraceWriter, FramesAfterCloseAreDroppedSafely) {
    const fs::path file = Scratch("after_close") / "trace.txt";
    auto trace = TraceWriter::Open(file.string(), kLoader, nullptr);
    ASSERT_TRUE(trace);
    const Bytes payload{0x00, 0x00};
    trace->FrameWritten(EncodeFrame(payload), payload);
    // A link thread that has not ended yet may go on tracing while the owner closes.
    std::atomic<bool> run{true};
    std::thread link([&] {
        while (run.load()) trace->FrameWritten(EncodeFrame(payload), payload);
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(trace->Close());
    const auto closedSize = fs::file_size(file);
    std::this_thread::sleep_for(20ms);
    run = false;
    link.join();
    EXPECT_TRUE(trace->Close());  // again: harmless
    EXPECT_EQ(fs::file_size(file), closedSize);
    const auto lines = Lines(file);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.front().find("| 00 00 | Reset"), std::string::npos);
}

TEST(TraceWriter, UnwritableFileIsOneSentence) {
    std::string error;
    auto trace = TraceWriter::Open("/nonexistent-folder/trace.txt", kLoader, &error);
    EXPECT_FALSE(trace);
    EXPECT_EQ(
        error.rfind("The trace file \"/nonexistent-folder/trace.txt\" cannot be written: ", 0), 0u)
        << error;
    EXPECT_EQ(error.back(), '.');
}

TEST(TraceWriter, AReaderThatTakesNothingBoundsTheBufferAndTheClose) {
    // A FIFO whose reader is there but never reads: the pipe takes 64 KiB, the buffer up to
    // its bound, and Close() gives the rest its deadline, then reports the loss and why.
    const fs::path fifo = Scratch("stuck_reader") / "trace.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string error;
    auto trace = TraceWriter::Open(fifo.string(), kLoader, &error);
    ASSERT_TRUE(trace) << error;
    Bytes block{0x02, 0x02, 0x00, 0x00};
    block.resize(68, 0x5A);
    const Bytes frame = EncodeFrame(block);
    // About 3 MiB of lines, more than the pipe and the buffer hold together.
    for (int i = 0; i < 12000; ++i) trace->FrameWritten(frame, block);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(trace->Close());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, TraceWriter::kCloseDeadline + 5s);
    EXPECT_NE(trace->Problem().find("did not keep up: more than 1 MiB of lines waited"),
              std::string::npos)
        << trace->Problem();
    ::close(reader);
}

TEST(TraceWriter, AFileAtTheSizeLimitLosesLinesButNotTheProgram) {
    // Under `ulimit -f` a write past the limit raises SIGXFSZ, whose default ends the process;
    // the trace must get EFBIG instead and say so. The limit is this process's own for the test.
    const fs::path file = Scratch("size_limit") / "trace.txt";
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limited = before;
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    auto trace = TraceWriter::Open(file.string(), kLoader, nullptr);
    ASSERT_TRUE(trace);
    Bytes block{0x02, 0x02, 0x00, 0x00};
    block.resize(68, 0x5A);
    const Bytes frame = EncodeFrame(block);
    for (int i = 0; i < 100; ++i) trace->FrameWritten(frame, block);
    const bool closed = trace->Close();
    ::setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_FALSE(closed);
    EXPECT_EQ(trace->Problem(), std::strerror(EFBIG));
    EXPECT_LE(fs::file_size(file), 4096u);
}

TEST(TraceWriter, AFifoThatNobodyReadsIsRefusedWithoutWaiting) {
    const fs::path fifo = Scratch("no_reader") / "trace.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string error;
    EXPECT_FALSE(TraceWriter::Open(fifo.string(), kLoader, &error));
    EXPECT_NE(error.find("it is a FIFO that nobody reads."), std::string::npos) << error;
}

// --- attached by the device link, as both programs use it ---

TEST(TraceWriter, DeviceLinkTracesItsThreadAndWritesOutAtStop) {
    const fs::path file = Scratch("device_link") / "trace.txt";
    DeviceLink device({.simulate = true, .simPlan = "", .traceFile = file.string()},
                      CarriedRelease());
    std::string error;
    ASSERT_TRUE(device.Open(&error)) << error;
    ASSERT_NE(device.Trace(), nullptr);

    PlainPump pump;
    std::vector<std::string> messages;
    LoaderClient client(SystemPacer(), pump, CarriedRelease(),
                        [&](const std::string& text) { messages.push_back(text); });
    client.AttachLink(device.CreateThread());
    client.Link->SetFreeOnTerminate(true);
    client.Link->Start();
    for (int i = 0; i < 300 && client.Link->Connected.load() == kFalse; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_NE(client.Link->Connected.load(), kFalse);
    ASSERT_EQ(client.Greet(), kTrue);
    ASSERT_EQ(client.ReadVers(), kTrue);
    const auto requests = device.Sim()->Requests();
    ASSERT_TRUE(device.Stop(2000ms));

    const auto lines = Lines(file);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(" TX 0F 0F 51 52 54 09 04 | 51 52 54 | Greeting"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find(" TX 0F 0F 00 02 FE 04 | 00 02 | ReadVers"), std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find(" RX "), std::string::npos);
    EXPECT_NE(lines[2].find("| versions loader 1.5 current 2.3"), std::string::npos) << lines[2];
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, sim::RequestKind::Greeting);
    EXPECT_EQ(requests[1].kind, sim::RequestKind::ReadVers);
}

}  // namespace
}  // namespace qrt
