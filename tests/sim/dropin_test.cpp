// The drop-in vendor library (libftd2xx.so) loaded at run time: its eight calls, its
// configuration from the environment, its wire log, and the link's own loader and thread on it.
//
// The library reads the environment once, at its first call. A test that needs another
// configuration loads its own copy of the built file from a folder of its own, so each load
// starts fresh whatever ran before in this process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "base/dynamic_library.h"
#include "link/d2xx_library.h"
#include "link/frame_codec.h"
#include "link/usb_thread.h"
#include "sim/sim_device.h"
#include "tests/support/modules.h"
#include "tests/support/test_helpers.h"

namespace qrt::sim {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

constexpr std::uint32_t kListNumberOnly = 0x80000000u;
constexpr std::uint32_t kOpenByDescription = 2;

// The calls as the library exports them.
struct Api {
    std::uint32_t (*ListDevices)(void*, void*, std::uint32_t);
    std::uint32_t (*OpenEx)(void*, std::uint32_t, void**);
    std::uint32_t (*SetTimeouts)(void*, std::uint32_t, std::uint32_t);
    std::uint32_t (*ResetDevice)(void*);
    std::uint32_t (*GetQueueStatus)(void*, std::uint32_t*);
    std::uint32_t (*Read)(void*, void*, std::uint32_t, std::uint32_t*);
    std::uint32_t (*Write)(void*, void*, std::uint32_t, std::uint32_t*);
    std::uint32_t (*Close)(void*);
    std::uint32_t (*SetLatencyTimer)(void*, unsigned char);
    std::uint32_t (*GetLatencyTimer)(void*, unsigned char*);
};

template <typename Fn>
void Bind(void* module, const char* name, Fn& fn) {
    void* symbol = qrt::LibrarySymbol(module, name);
    ASSERT_NE(symbol, nullptr) << name;
    fn = reinterpret_cast<Fn>(symbol);
}

// Loads the library at `path` and resolves the eight calls. The module stays loaded for the
// rest of the process, as a driver library does.
std::optional<Api> Load(const std::string& path) {
    std::string error;
    void* module = qrt::OpenLibrary(path, &error);
    EXPECT_NE(module, nullptr) << error;
    if (!module) return std::nullopt;
    Api api{};
    Bind(module, "FT_ListDevices", api.ListDevices);
    Bind(module, "FT_OpenEx", api.OpenEx);
    Bind(module, "FT_SetTimeouts", api.SetTimeouts);
    Bind(module, "FT_ResetDevice", api.ResetDevice);
    Bind(module, "FT_GetQueueStatus", api.GetQueueStatus);
    Bind(module, "FT_Read", api.Read);
    Bind(module, "FT_Write", api.Write);
    Bind(module, "FT_Close", api.Close);
    Bind(module, "FT_SetLatencyTimer", api.SetLatencyTimer);
    Bind(module, "FT_GetLatencyTimer", api.GetLatencyTimer);
    return api;
}

fs::path FreshFolder() {
    // A new folder of this process's own: the process id keeps runs side by side apart.
    static int made = 0;
    const fs::path base =
        fs::path(::testing::TempDir()) / ("qrt_dropin_" + std::to_string(qrt::test::ProcessId()));
    for (;;) {
        const fs::path folder = base / std::to_string(++made);
        std::error_code error;
        if (fs::create_directories(folder, error)) return folder;
        EXPECT_FALSE(error) << error.message();
        if (error) return fs::path(::testing::TempDir());
    }
}

// A copy of the built library, named as the vendor's, alone in a new folder.
std::string FreshCopy() {
    const fs::path target = FreshFolder() / D2xxLibrary::DefaultLibraryName();
    fs::copy_file(QRT_SIM_DROPIN_FILE, target);
    return target.string();
}

// Sets the variables for the next load; null unsets.
void Environment(const char* plan, const char* loader, const char* current, const char* log,
                 const char* greeting = nullptr, const char* marker = nullptr) {
    const std::pair<const char*, const char*> vars[] = {{"QRT_SIM_PLAN", plan},
                                                        {"QRT_SIM_LOADER_VERSION", loader},
                                                        {"QRT_SIM_CURRENT_VERSION", current},
                                                        {"QRT_SIM_LOG", log},
                                                        {"QRT_SIM_GREETING", greeting},
                                                        {"QRT_SIM_MARKER", marker}};
    for (const auto& [name, value] : vars) {
        if (value) {
            qrt::test::SetEnvironment(name, value);
        } else {
            qrt::test::SetEnvironment(name, nullptr);
        }
    }
}

std::vector<Bytes> ReadFrames(const Api& api, void* handle) {
    std::uint32_t queued = 0;
    EXPECT_EQ(api.GetQueueStatus(handle, &queued), 0u);
    Bytes wire(queued);
    std::uint32_t got = 0;
    EXPECT_EQ(api.Read(handle, wire.data(), queued, &got), 0u);
    EXPECT_EQ(got, queued);
    std::vector<Bytes> payloads;
    FrameDecoder decoder;
    for (std::uint8_t b : wire) {
        const auto result = decoder.Feed(b);
        if (result == FrameDecoder::Result::NeedMore) continue;
        EXPECT_EQ(result, FrameDecoder::Result::Good);
        payloads.emplace_back(decoder.Area(), decoder.Area() + decoder.Stored() - 1);
    }
    return payloads;
}

std::uint32_t WritePayload(const Api& api, void* handle, const Bytes& payload) {
    Bytes frame = EncodeFrame(payload);
    std::uint32_t written = 0;
    const std::uint32_t status =
        api.Write(handle, frame.data(), static_cast<std::uint32_t>(frame.size()), &written);
    if (status == 0) {
        EXPECT_EQ(written, frame.size());
    }
    return status;
}

using test::FileLines;

TEST(DropIn, TheBuiltLibraryServesTheLoaderThroughItsCalls) {
    // From the root (on Windows of the current drive: Wine runs the tests from Z:, its Linux root).
    ASSERT_TRUE(fs::path(QRT_SIM_DROPIN_FILE).has_root_directory());
    EXPECT_EQ(fs::path(QRT_SIM_DROPIN_FILE).filename(), D2xxLibrary::DefaultLibraryName());
    const fs::path log = FreshFolder() / "wire.log";
    // An instant chip: every reply is readable as soon as its request is written.
    Environment("instant-chip", "1.7", "3.4", log.string().c_str());
    const auto api = Load(QRT_SIM_DROPIN_FILE);
    ASSERT_TRUE(api);

    std::uint32_t count = 99;
    // The first call reads the environment.
    EXPECT_NE(api->ListDevices(&count, nullptr, 0x40000000u), 0u);  // by index: not offered
    Environment(nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(api->ListDevices(nullptr, nullptr, kListNumberOnly), 0u);
    ASSERT_EQ(api->ListDevices(&count, nullptr, kListNumberOnly), 0u);
    EXPECT_EQ(count, 1u);

    char description[] = "QRT USB Interface";
    char other[] = "QRT USB";
    void* handle = nullptr;
    EXPECT_NE(api->OpenEx(description, 1, &handle), 0u);  // by serial number: not offered
    EXPECT_NE(api->OpenEx(description, kOpenByDescription, nullptr), 0u);
    EXPECT_EQ(api->OpenEx(other, kOpenByDescription, &handle), 2u);  // FT_DEVICE_NOT_FOUND
    EXPECT_EQ(handle, nullptr);
    ASSERT_EQ(api->OpenEx(description, kOpenByDescription, &handle), 0u);
    ASSERT_NE(handle, nullptr);
    void* again = nullptr;
    EXPECT_NE(api->OpenEx(description, kOpenByDescription, &again), 0u);  // already open

    int notOurs = 0;
    EXPECT_EQ(api->SetTimeouts(&notOurs, 100, 100), 1u);  // FT_INVALID_HANDLE
    EXPECT_EQ(api->SetTimeouts(handle, 100, 100), 0u);
    EXPECT_EQ(api->ResetDevice(handle), 0u);

    ASSERT_EQ(WritePayload(*api, handle, {0x51, 0x52, 0x54}), 0u);
    ASSERT_EQ(WritePayload(*api, handle, {0x00, 0x02}), 0u);
    ASSERT_EQ(WritePayload(*api, handle, {0x03, 0x03, 0xFD, 0x00, 2, 10, 0xA5}), 0u);
    ASSERT_EQ(WritePayload(*api, handle, {0x00, 0x02}), 0u);
    EXPECT_EQ(ReadFrames(*api, handle),
              (std::vector<Bytes>{{0x00, 0x02, 1, 7, 3, 4}, {0x04}, {0x00, 0x02, 1, 7, 2, 10}}));
    ASSERT_EQ(WritePayload(*api, handle, {0x00, 0x00}), 0u);

    EXPECT_EQ(api->Close(handle), 0u);
    std::uint32_t queued = 0;
    EXPECT_EQ(api->GetQueueStatus(handle, &queued), 1u);  // closed
    EXPECT_EQ(api->Close(handle), 1u);

    // One line per request, already on disk.
    EXPECT_EQ(FileLines(log), (std::vector<std::string>{"Greeting | 51 52 54", "ReadVers | 00 02",
                                                        "WriteVers 2.10 | 03 03 FD 00 02 0A A5",
                                                        "ReadVers | 00 02", "Reset | 00 00"}));
}

// The chip's latency timer through the library: 16 ms at first, set, read back and kept across
// an open, and a reply that becomes readable once the timer has run out.
TEST(DropIn, TheLatencyTimerIsSetReadBackAndHoldsTheReply) {
    const std::string path = FreshCopy();
    Environment(nullptr, nullptr, nullptr, nullptr);
    const auto api = Load(path);
    ASSERT_TRUE(api);
    std::uint32_t count = 0;
    ASSERT_EQ(api->ListDevices(&count, nullptr, kListNumberOnly), 0u);
    char description[] = "QRT USB Interface";
    void* handle = nullptr;
    unsigned char ms = 0;
    EXPECT_EQ(api->GetLatencyTimer(&count, &ms), 1u);  // FT_INVALID_HANDLE
    ASSERT_EQ(api->OpenEx(description, kOpenByDescription, &handle), 0u);
    ASSERT_EQ(api->GetLatencyTimer(handle, &ms), 0u);
    EXPECT_EQ(ms, 16);
    ASSERT_EQ(api->SetLatencyTimer(handle, 0), 0u);  // the chip takes 0 as 1 ms
    ASSERT_EQ(api->GetLatencyTimer(handle, &ms), 0u);
    EXPECT_EQ(ms, 1);
    ASSERT_EQ(api->SetLatencyTimer(handle, 3), 0u);
    ASSERT_EQ(api->GetLatencyTimer(handle, &ms), 0u);
    EXPECT_EQ(ms, 3);

    ASSERT_EQ(WritePayload(*api, handle, {0x00, 0x02}), 0u);
    std::uint32_t queued = 0;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (queued == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
        ASSERT_EQ(api->GetQueueStatus(handle, &queued), 0u);
    }
    EXPECT_EQ(ReadFrames(*api, handle), (std::vector<Bytes>{{0x00, 0x02, 1, 5, 2, 3}}));
    EXPECT_EQ(api->Close(handle), 0u);
    ASSERT_EQ(api->OpenEx(description, kOpenByDescription, &handle), 0u);
    ASSERT_EQ(api->GetLatencyTimer(handle, &ms), 0u);
    EXPECT_EQ(ms, 3);  // the chip keeps it: the driver's open does not set it
    EXPECT_EQ(api->Close(handle), 0u);
}

// FT_Read as the vendor's library has it: it waits for the bytes asked for until the read
// time-out, returns at once when they are there, and returns FT_OK with what came by then.
TEST(DropIn, AReadWaitsForItsBytesUntilTheReadTimeOut) {
    const std::string path = FreshCopy();
    Environment(nullptr, nullptr, nullptr, nullptr);
    const auto api = Load(path);
    ASSERT_TRUE(api);
    std::uint32_t count = 0;
    ASSERT_EQ(api->ListDevices(&count, nullptr, kListNumberOnly), 0u);
    char description[] = "QRT USB Interface";
    void* handle = nullptr;
    ASSERT_EQ(api->OpenEx(description, kOpenByDescription, &handle), 0u);
    ASSERT_EQ(api->SetTimeouts(handle, 100, 100), 0u);
    using Clock = std::chrono::steady_clock;
    Bytes buffer(64);
    std::uint32_t got = 99;
    Clock::time_point start = Clock::now();
    EXPECT_EQ(api->Read(handle, buffer.data(), 1, &got), 0u);
    EXPECT_EQ(got, 0u);
    EXPECT_GE(Clock::now() - start, 95ms);

    // The reply (an 11-byte frame) comes at the chip's 16 ms timer: a read of exactly its
    // length ends when it is there, one of more bytes at the time-out with what there is.
    ASSERT_EQ(api->SetTimeouts(handle, 2000, 100), 0u);
    ASSERT_EQ(WritePayload(*api, handle, {0x00, 0x02}), 0u);
    start = Clock::now();
    ASSERT_EQ(api->Read(handle, buffer.data(), 11, &got), 0u);
    EXPECT_EQ(got, 11u);
    EXPECT_LT(Clock::now() - start, 1500ms);
    ASSERT_EQ(api->SetTimeouts(handle, 100, 100), 0u);
    ASSERT_EQ(WritePayload(*api, handle, {0x00, 0x02}), 0u);
    start = Clock::now();
    ASSERT_EQ(api->Read(handle, buffer.data(), 20, &got), 0u);
    EXPECT_EQ(got, 11u);
    EXPECT_GE(Clock::now() - start, 95ms);
    EXPECT_EQ(api->Close(handle), 0u);
    got = 99;
    EXPECT_EQ(api->Read(handle, buffer.data(), 1, &got), 1u);  // FT_INVALID_HANDLE
    EXPECT_EQ(got, 99u);  // left alone, as the vendor's library leaves it
}

struct BadSetting {
    const char* plan;
    const char* loader;
    const char* current;
    const char* mentioned;
    const char* greeting = nullptr;
    const char* marker = nullptr;
};

void PrintTo(const BadSetting& b, std::ostream* os) {
    *os << (b.plan ? b.plan : "") << '|' << (b.loader ? b.loader : "") << '|'
        << (b.current ? b.current : "") << '|' << (b.greeting ? b.greeting : "") << '|'
        << (b.marker ? b.marker : "");
}

class DropInRejects : public ::testing::TestWithParam<BadSetting> {};

TEST_P(DropInRejects, WithOneLineOnStandardErrorAndNoDevice) {
    const BadSetting& s = GetParam();
    const std::string path = FreshCopy();
    Environment(s.plan, s.loader, s.current, nullptr, s.greeting, s.marker);
    const auto api = Load(path);
    ASSERT_TRUE(api);
    ::testing::internal::CaptureStderr();
    std::uint32_t count = 99;
    const std::uint32_t listed = api->ListDevices(&count, nullptr, kListNumberOnly);
    char description[] = "QRT USB Interface";
    void* handle = nullptr;
    const std::uint32_t opened = api->OpenEx(description, kOpenByDescription, &handle);
    const std::string err = ::testing::internal::GetCapturedStderr();
    Environment(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(listed, 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_NE(opened, 0u);
    EXPECT_NE(err.find(s.mentioned), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, DropInRejects,
    ::testing::Values(BadSetting{"bogus", nullptr, nullptr, "\"bogus\""},
                      BadSetting{"latency:x", nullptr, nullptr, "latency:x"},
                      BadSetting{nullptr, "1.x", nullptr, "1.x"},
                      BadSetting{nullptr, nullptr, "256.0", "256.0"},
                      BadSetting{nullptr, nullptr, nullptr, "\"51 52\"", "51 52"},
                      BadSetting{nullptr, nullptr, nullptr, "515254", "515254"},
                      BadSetting{nullptr, nullptr, nullptr, "51 52 5G", "51 52 5G"},
                      BadSetting{nullptr, nullptr, nullptr, "\"A5 00\"", nullptr, "A5 00"},
                      BadSetting{nullptr, nullptr, nullptr, "0xA5", nullptr, "0xA5"}),
    [](const auto& info) {
        const std::string which = info.param.plan       ? "plan"
                                  : info.param.loader   ? "loader_version"
                                  : info.param.current  ? "current_version"
                                  : info.param.greeting ? "greeting"
                                                        : "marker";
        return which + "_" + std::to_string(info.index);
    });

// The loader's greeting and marker from the environment: its own greeting counts and its own
// marker is written; the default greeting is unknown to it and another marker refused.
TEST(DropIn, TheLoaderBytesFromTheEnvironmentAreItsOwn) {
    const std::string path = FreshCopy();
    const fs::path log = fs::path(path).parent_path() / "wire.log";
    // An instant chip: the replies are readable as soon as their requests are written.
    Environment("instant-chip", nullptr, nullptr, log.string().c_str(), "c3 0F 3c", "05");
    const auto api = Load(path);
    ASSERT_TRUE(api);
    std::uint32_t count = 0;
    ASSERT_EQ(api->ListDevices(&count, nullptr, kListNumberOnly), 0u);
    Environment(nullptr, nullptr, nullptr, nullptr);
    char description[] = "QRT USB Interface";
    void* handle = nullptr;
    ASSERT_EQ(api->OpenEx(description, kOpenByDescription, &handle), 0u);
    ASSERT_EQ(WritePayload(*api, handle, {0x51, 0x52, 0x54}), 0u);
    ASSERT_EQ(WritePayload(*api, handle, {0xC3, 0x0F, 0x3C}), 0u);
    ASSERT_EQ(WritePayload(*api, handle, {0x03, 0x03, 0xFD, 0x00, 3, 1, 0xA5}), 0u);
    ASSERT_EQ(WritePayload(*api, handle, {0x00, 0x02}), 0u);
    ASSERT_EQ(WritePayload(*api, handle, {0x03, 0x03, 0xFD, 0x00, 3, 1, 0x05}), 0u);
    ASSERT_EQ(WritePayload(*api, handle, {0x00, 0x02}), 0u);
    EXPECT_EQ(ReadFrames(*api, handle), (std::vector<Bytes>{{SimDevice::kReplyRecordRefused},
                                                            {0x00, 0x02, 1, 5, 2, 3},
                                                            {0x04},
                                                            {0x00, 0x02, 1, 5, 3, 1}}));
    EXPECT_EQ(api->Close(handle), 0u);
    EXPECT_EQ(FileLines(log),
              (std::vector<std::string>{"Unknown 51 52 54 | 51 52 54", "Greeting | C3 0F 3C",
                                        "WriteVers 3.1 marker 0xA5 | 03 03 FD 00 03 01 A5",
                                        "ReadVers | 00 02", "WriteVers 3.1 | 03 03 FD 00 03 01 05",
                                        "ReadVers | 00 02"}));
}

TEST(DropIn, ThePlanFromTheEnvironmentIsHonoured) {
    const std::string path = FreshCopy();
    Environment("other-device,absent", nullptr, nullptr, nullptr);
    const auto api = Load(path);
    ASSERT_TRUE(api);
    std::uint32_t count = 99;
    ASSERT_EQ(api->ListDevices(&count, nullptr, kListNumberOnly), 0u);
    Environment(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(count, 1u);  // only the other device
    char description[] = "QRT USB Interface";
    void* handle = nullptr;
    EXPECT_EQ(api->OpenEx(description, kOpenByDescription, &handle), 2u);
}

// The link's own run-time loader and link thread on the drop-in, with a plan that makes replies
// come late, in pieces and after junk.
TEST(DropIn, TheLinkLoadsItAndGetsReplies) {
    const std::string path = FreshCopy();
    const fs::path log = fs::path(path).parent_path() / "wire.log";
    Environment("latency:3,pieces:2/2,junk", nullptr, "2.10", log.string().c_str());
    D2xxLibrary library(path);
    ASSERT_TRUE(library.Load()) << library.LoadError();
    USBThread link(library);
    link.Start();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (link.Connected.load() == kFalse && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    Environment(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(link.Connected.load(), kFalse);

    link.TxLen = 2;
    link.TxBuf[0] = 0x00;
    link.TxBuf[1] = 0x02;
    link.TxRequest.store(kTrue, std::memory_order_release);
    while (link.RxReady.load(std::memory_order_acquire) == kFalse &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_NE(link.RxReady.load(), kFalse);
    Bytes reply;
    for (std::size_t i = 0; i < 6; ++i) reply.push_back(link.RxBuf[i].load());
    EXPECT_EQ(reply, (Bytes{0x00, 0x02, 1, 5, 2, 10}));
    link.Terminate();
    link.WaitFor();
    EXPECT_EQ(FileLines(log), std::vector<std::string>{"ReadVers | 00 02"});
}

}  // namespace
}  // namespace qrt::sim
