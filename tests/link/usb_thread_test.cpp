// USBThread against the scripted driver: the thread body run step by step on the test thread
// with a fake pacer, read as exchange tables (one row a driver call or pause), and a few runs on
// a real thread for stop, free-on-terminate, priority and the mailbox hand-over.
#include "link/usb_thread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/link/frame_vectors.h"
#include "tests/support/fake_pacer.h"
#include "tests/support/recording_log.h"
#include "tests/support/scripted_driver.h"

namespace qrt::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Rows = std::vector<std::string>;
using Kind = Call::Kind;

const Bytes kGood1{0x0F, 0x0F, 0x01, 0xFF, 0x04};  // stores 01 FF
const Bytes kGood2{0x0F, 0x0F, 0x02, 0xFE, 0x04};  // stores 02 FE
const Bytes kBad{0x0F, 0x0F, 0x00, 0x02, 0xFD, 0x04};
const Bytes kRequest{0x00, 0x02};
const Bytes kRequestFrame{0x0F, 0x0F, 0x00, 0x02, 0xFE, 0x04};

// The rows of one discovery pass that finds the device and opens it.
const Rows kOpenRows{"sleep 10", "list 1", "open", "timeouts 100 100", "reset", "latency 2"};

Rows Join(std::initializer_list<Rows> parts) {
    Rows all;
    for (const Rows& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::string RxRow(const Bytes& bytes) { return "rx " + Hex(bytes); }

// What RxBuf holds after a good frame that stored `stored`.
Bytes RxContent(const Bytes& stored) {
    Bytes all(USBThread::kBufSize, 0);
    std::copy(stored.begin(), stored.end(), all.begin());
    return all;
}

Bytes RxOf(const USBThread& link) {
    Bytes out;
    for (const auto& b : link.RxBuf) out.push_back(b.load(std::memory_order_relaxed));
    return out;
}

void FillRx(USBThread& link, std::uint8_t value) {
    for (auto& b : link.RxBuf) b.store(value, std::memory_order_relaxed);
}

// The window's side of a request: payload and length first, the flag last.
void Request(USBThread& link, const Bytes& payload) {
    std::copy(payload.begin(), payload.end(), link.TxBuf.begin());
    link.TxLen = static_cast<std::uint16_t>(payload.size());
    link.TxRequest.store(kTrue, std::memory_order_release);
}

// The thread body run on the test thread with a fake pacer. The owner's stop comes at the first
// 5 ms pause that finds the script played out (nothing to read, no request waiting), or after
// `maxSleeps` pauses of any kind.
class LinkTest : public ::testing::Test {
protected:
    void RunBody(std::size_t maxSleeps = 200) {
        pacer.SetHook([this, maxSleeps](std::chrono::milliseconds d) {
            const bool idle = d == USBThread::kQueuePoll && driver.Drained() &&
                              link.TxRequest.load(std::memory_order_acquire) == kFalse;
            if (idle || pacer.SleepCount() >= maxSleeps) link.Terminate();
        });
        link.Execute();
        EXPECT_THAT(driver.Misuse(), IsEmpty());
        EXPECT_FALSE(driver.IsOpen()) << "the body ended with the device open";
    }
    Rows AllRows() const { return driver.Log().Rows(); }

    ScriptedDriver driver;
    FakePacer pacer{&driver.Log()};
    USBThread link{driver, pacer};
};

TEST_F(LinkTest, DiscoveryPollsEvery10msAndOpensOnceADeviceIsCounted) {
    // Two devices counted is enough: the open picks ours by its description.
    driver.ScriptDeviceCounts({0, 0, 0, 2});
    std::vector<std::uint32_t> connectedAtList;
    std::uint32_t connectedAtTimeouts = kFalse;
    driver.SetHook([&](const Call& c) {
        if (c.kind == Kind::ListDevices) connectedAtList.push_back(link.Connected.load());
        if (c.kind == Kind::SetTimeouts) connectedAtTimeouts = link.Connected.load();
    });
    RunBody();
    EXPECT_THAT(AllRows(), ElementsAre("sleep 10", "list 0", "sleep 10", "list 0", "sleep 10",
                                       "list 0", "sleep 10", "list 2", "open", "timeouts 100 100",
                                       "reset", "latency 2", "empty", "sleep 5", "empty", "close"));
    EXPECT_THAT(connectedAtList, ElementsAre(kFalse, kFalse, kFalse, kFalse));
    EXPECT_EQ(connectedAtTimeouts, kTrue);
    EXPECT_EQ(link.Connected.load(), kFalse);
}

TEST_F(LinkTest, FailedOpenGoesBackToDiscoveryWithACountClearedFirst) {
    // Another device of the chip family: counted, but the open by description fails. The
    // failing ListDevices after it must read as no device, not as the count before.
    driver.ScriptDeviceCounts({1, 1, std::nullopt, 1});
    driver.ScriptOpenResults({kFtDeviceNotFound, kFtDeviceNotFound});
    std::vector<std::uint32_t> connectedAtList;
    driver.SetHook([&](const Call& c) {
        if (c.kind == Kind::ListDevices) connectedAtList.push_back(link.Connected.load());
    });
    RunBody();
    EXPECT_THAT(AllRows(),
                ElementsAreArray(Join({{"sleep 10", "list 1", "open failed", "sleep 10", "list 1",
                                        "open failed", "sleep 10", "list failed"},
                                       kOpenRows,
                                       {"empty", "sleep 5", "empty", "close"}})));
    EXPECT_THAT(connectedAtList, ::testing::Each(kFalse));
}

// The latency timer goes to the chip after the reset of every open; 0 leaves the chip's own, and a
// failing call (or a driver without it) changes nothing else: the link serves the device as usual.
TEST_F(LinkTest, LatencyTimerIsSetAfterTheResetOfEachOpenAndItsFailureIgnored) {
    struct Case {
        std::chrono::milliseconds setting;
        FtStatus status;
        Rows rows;
    };
    const std::vector<Case> cases = {
        {std::chrono::milliseconds(16), kFtOk, {"latency 16"}},
        {std::chrono::milliseconds(255), kFtNotSupported, {"latency 255 failed"}},
        {std::chrono::milliseconds(0), kFtOk, {}},
        {std::chrono::milliseconds(900), kFtOk, {"latency 255"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting.count());
        ScriptedDriver scripted;
        FakePacer fake{&scripted.Log()};
        USBThread thread{scripted, fake};
        thread.SetLatencyTimer(c.setting);
        scripted.SetLatencyTimerStatus(c.status);
        // A reply waits before the first open and again after the connection ends by a bad frame,
        // so the second open shows the call too.
        scripted.Arrive(Concat({kGood1, kBad, kGood2}));
        fake.SetHook([&](std::chrono::milliseconds d) {
            const bool idle = d == USBThread::kQueuePoll && scripted.Drained();
            if (idle || fake.SleepCount() >= 50) thread.Terminate();
        });
        thread.Execute();
        const Rows open =
            Join({{"sleep 10", "list 1", "open", "timeouts 100 100", "reset"}, c.rows});
        EXPECT_THAT(scripted.Log().Rows(),
                    ElementsAreArray(Join({open,
                                           {RxRow(kGood1), "sleep 5", RxRow(kBad), "close"},
                                           open,
                                           {RxRow(kGood2), "sleep 5", "close"}})));
        EXPECT_THAT(scripted.Misuse(), IsEmpty());
    }
}

TEST_F(LinkTest, OpensByDescriptionFromA50ByteBuffer) {
    RunBody();
    const auto calls = driver.Log().Calls();
    const auto open = std::find_if(calls.begin(), calls.end(),
                                   [](const Call& c) { return c.kind == Kind::OpenEx; });
    ASSERT_NE(open, calls.end());
    EXPECT_EQ(open->text, "QRT USB Interface");
    // The description goes out of the link's own buffer, not straight from the constant: the
    // whole 50 bytes are the text and NULs after it.
    const char* passed = driver.LastDescription();
    ASSERT_NE(passed, nullptr);
    EXPECT_NE(passed, qrt::kDeviceDescription);
    std::string buffer(passed, USBThread::kDescriptionBufSize);
    EXPECT_EQ(buffer, std::string("QRT USB Interface") + std::string(50 - 17, '\0'));
}

// A connection that ends: the device is closed, found again, reopened and reset; RxBuf keeps the
// last good frame and RxReady is raised only for good frames.
struct EndCase {
    std::string name;
    Bytes failing;                // what arrives after the first good frame
    std::uint64_t failAtPoll;     // 0: no queue-status failure
    Rows failingRows;             // the rows it makes before the close
    int countsZeroAfter;          // polls that find no device after the close
    Bytes beforeSecondGood = {};  // bytes left over that the next call drops
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class LinkConnectionEnds : public LinkTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(LinkConnectionEnds, ClosesRediscoversAndKeepsTheLastGoodFrame) {
    const EndCase& c = GetParam();
    driver.Arrive(Concat({kGood1, c.failing, c.beforeSecondGood, kGood2}));
    if (c.failAtPoll) driver.FailQueueStatusAtPoll(c.failAtPoll);
    std::vector<std::optional<std::uint32_t>> counts{1};
    for (int i = 0; i < c.countsZeroAfter; ++i) counts.push_back(0);
    driver.ScriptDeviceCounts(counts);

    // The window's wait: take each reply as it is raised.
    std::vector<Bytes> taken;
    link.SetWakeUp([&] {
        if (link.RxReady.exchange(kFalse, std::memory_order_acq_rel) != kFalse) {
            taken.push_back(RxOf(link));
        }
    });
    Bytes rxAtClose;
    std::vector<std::uint32_t> connectedAtClose, connectedAtTimeouts;
    driver.SetHook([&](const Call& call) {
        if (call.kind == Kind::Close) {
            connectedAtClose.push_back(link.Connected.load());
            if (rxAtClose.empty()) rxAtClose = RxOf(link);
        }
        if (call.kind == Kind::SetTimeouts) connectedAtTimeouts.push_back(link.Connected.load());
    });
    RunBody();

    Rows rediscovery;
    for (int i = 0; i < c.countsZeroAfter; ++i) {
        rediscovery.push_back("sleep 10");
        rediscovery.push_back("list 0");
    }
    EXPECT_THAT(AllRows(), ElementsAreArray(Join({kOpenRows,
                                                  {RxRow(kGood1), "sleep 5"},
                                                  c.failingRows,
                                                  {"close"},
                                                  rediscovery,
                                                  kOpenRows,
                                                  {RxRow(Concat({c.beforeSecondGood, kGood2})),
                                                   "sleep 5", "close"}})));
    EXPECT_EQ(Hex(rxAtClose), Hex(RxContent({0x01, 0xFF})));
    EXPECT_THAT(connectedAtClose, ElementsAre(kFalse, kFalse));
    EXPECT_THAT(connectedAtTimeouts, ElementsAre(kTrue, kTrue));
    ASSERT_EQ(taken.size(), 2u) << "RxReady raised for a frame that failed";
    EXPECT_EQ(Hex(taken[0]), Hex(RxContent({0x01, 0xFF})));
    EXPECT_EQ(Hex(taken[1]), Hex(RxContent({0x02, 0xFE})));
}

Bytes Overlong() {
    Bytes b{0x0F, 0x0F};
    b.insert(b.end(), USBThread::kBufSize + 1, 0x22);
    return b;
}

INSTANTIATE_TEST_SUITE_P(Link, LinkConnectionEnds,
                         ::testing::Values(
                             // Unplugged between frames: polls 1-5 read the first frame, poll 6
                             // fails; the driver counts no device twice before it is back.
                             EndCase{"queue_failure_between_frames", {}, 6, {"queue failed"}, 2},
                             // Polls 6-9 read a start pair and two body bytes, poll 10 fails.
                             EndCase{"queue_failure_inside_a_body",
                                     {0x0F, 0x0F, 0x01, 0x02},
                                     10,
                                     {"rx 0F 0F 01 02", "queue failed"},
                                     0},
                             EndCase{"bad_checksum", kBad, 0, {RxRow(kBad)}, 0},
                             // The 252nd stored byte ends the frame; its end byte is left over and
                             // dropped by the next call.
                             EndCase{"overlong", Overlong(), 0, {RxRow(Overlong())}, 0, {0x04}}),
                         [](const auto& info) { return info.param.name; });

// What the link says of itself: each open and close with its reason (Info), and a device that
// cannot be opened, once for a run of failed attempts (Detail, left out where it is not taken).
TEST_F(LinkTest, LogSaysEachOpenAndCloseAndAFailingOpenOnce) {
    const std::string failing =
        "detail: the driver lists 1 device(s), but \"QRT USB Interface\" could not be opened; "
        "trying again every 10 ms";
    const std::string opened = "info: opened \"QRT USB Interface\", latency timer 2 ms";
    for (const bool detail : {true, false}) {
        SCOPED_TRACE(detail ? "with detail" : "info only");
        ScriptedDriver scripted;
        FakePacer fake{&scripted.Log()};
        USBThread thread{scripted, fake};
        RecordingLog log(detail);
        thread.SetLog(&log);
        scripted.ScriptOpenResults({kFtDeviceNotFound, kFtDeviceNotFound});
        scripted.Arrive(Concat({kGood1, kBad, kGood2}));
        fake.SetHook([&](std::chrono::milliseconds d) {
            if (d == USBThread::kQueuePoll && scripted.Drained()) thread.Terminate();
        });
        thread.Execute();
        std::vector<std::string> want;
        if (detail) want.push_back(failing);
        for (const std::string& line :
             {opened,
              std::string("info: closed the device: a frame with a wrong checksum arrived; "
                          "looking for the device again"),
              opened, std::string("info: closed the device: the program is done with it")}) {
            want.push_back(line);
        }
        EXPECT_THAT(log.Lines(), ElementsAreArray(want));
    }
}

TEST_F(LinkTest, BytesAfterAnEndByteStayForTheNextCall) {
    ASSERT_EQ(driver.OpenEx("QRT USB Interface"), kFtOk);
    driver.Arrive(Concat({kGood1, kGood2}));
    ASSERT_EQ(link.ReceiveFrame(), USBThread::kFrameGood);
    EXPECT_THAT(AllRows(), ElementsAre("open", RxRow(kGood1)));
    EXPECT_EQ(driver.Queued(), kGood2.size());
    EXPECT_EQ(Hex(RxOf(link)), Hex(RxContent({0x01, 0xFF})));
    const std::size_t mark = driver.Log().Size();
    ASSERT_EQ(link.ReceiveFrame(), USBThread::kFrameGood);
    EXPECT_THAT(driver.Log().Rows(mark), ElementsAre(RxRow(kGood2)));
    EXPECT_EQ(Hex(RxOf(link)), Hex(RxContent({0x02, 0xFE})));
}

TEST_F(LinkTest, RequestRaisedWithoutADeviceGoesOutAtTheFirstEmptyPollAfterOpening) {
    Request(link, kRequest);
    driver.ScriptDeviceCounts({0, 0, 1});
    driver.ScriptOpenResults({kFtDeviceNotFound});
    RunBody();
    EXPECT_THAT(
        AllRows(),
        ElementsAreArray(
            Join({{"sleep 10", "list 0", "sleep 10", "list 0", "sleep 10", "list 1", "open failed"},
                  kOpenRows,
                  {"empty", "tx " + Hex(kRequestFrame), "sleep 5", "empty", "close"}})));
    EXPECT_EQ(link.TxRequest.load(), kFalse);
}

TEST_F(LinkTest, RequestRaisedWhileAReplyArrivesGoesOutInTheMiddleOfIt) {
    // The reply arrives in two pieces; the window raises its request after the first piece.
    driver.ArriveInSteps({{0x0F, 0x0F, 0x01}, {0xFF, 0x04}});
    driver.SetHook([&](const Call& c) {
        if (c.kind == Kind::Read && c.bytes == Bytes{0x01}) Request(link, kRequest);
    });
    RunBody();
    EXPECT_THAT(AllRows(), ElementsAreArray(Join({kOpenRows,
                                                  {"empty", "sleep 5", "rx 0F 0F 01", "empty",
                                                   "tx " + Hex(kRequestFrame), "sleep 5",
                                                   "rx FF 04", "sleep 5", "close"}})));
    // The frame was decoded across the write.
    EXPECT_EQ(Hex(RxOf(link)), Hex(RxContent({0x01, 0xFF})));
    EXPECT_EQ(link.RxReady.load(), kTrue);
}

TEST_F(LinkTest, GoodFrameRaisesRxReadyThenPausesThenSendsThePendingRequest) {
    // The queue is never empty before the frame ends, so the request waits for the step after
    // the good frame. Wake-ups come after RxReady is raised and after TxRequest is lowered.
    driver.Arrive(kGood1);
    Request(link, kRequest);
    struct Wake {
        std::uint32_t rxReady, txRequest;
        std::size_t logSize;
    };
    std::vector<Wake> wakes;
    link.SetWakeUp([&] {
        wakes.push_back({link.RxReady.load(), link.TxRequest.load(), driver.Log().Size()});
    });
    RunBody();
    const Rows rows = AllRows();
    EXPECT_THAT(rows, ElementsAreArray(Join({kOpenRows,
                                             {RxRow(kGood1), "sleep 5", "tx " + Hex(kRequestFrame),
                                              "empty", "sleep 5", "empty", "close"}})));
    ASSERT_EQ(wakes.size(), 2u);
    const auto calls = driver.Log().Calls();
    // First wake: RxReady raised right after the end byte was read, before the pause.
    EXPECT_EQ(wakes[0].rxReady, kTrue);
    EXPECT_EQ(wakes[0].txRequest, kTrue);
    EXPECT_EQ(calls[wakes[0].logSize - 1].kind, Kind::Read);
    EXPECT_EQ(calls[wakes[0].logSize].kind, Kind::Sleep);
    // Second wake: TxRequest lowered after the write.
    EXPECT_EQ(wakes[1].txRequest, kFalse);
    EXPECT_EQ(calls[wakes[1].logSize - 1].kind, Kind::Write);
    EXPECT_EQ(link.RxReady.load(), kTrue);
    EXPECT_EQ(Hex(RxOf(link)), Hex(RxContent({0x01, 0xFF})));
}

TEST_F(LinkTest, ARequestIsWrittenOnceEvenWhenItsReplyEndsTheConnection) {
    Request(link, kRequest);
    // The device answers every request with a frame whose checksum is wrong.
    driver.SetHook([&](const Call& c) {
        if (c.kind == Kind::Write) driver.Arrive(kBad);
    });
    RunBody();
    EXPECT_THAT(AllRows(), ElementsAreArray(Join({kOpenRows,
                                                  {"empty", "tx " + Hex(kRequestFrame), "sleep 5",
                                                   RxRow(kBad), "close"},
                                                  kOpenRows,
                                                  {"empty", "sleep 5", "empty", "close"}})));
    EXPECT_EQ(driver.Writes().size(), 1u);
    EXPECT_EQ(link.RxReady.load(), kFalse);
}

// --- a device that floods ---

std::string Zeros(std::size_t n) { return RxRow(Bytes(n, 0x00)); }

// The longest frame the receive area takes, 505 bytes on the wire: 251 stored bytes that are all
// framing values (250 payload bytes, 230 x 04 and 20 x 05, summing to 0xFC, so the checksum is
// 04), each escaped.
Bytes LongestFrame() {
    Bytes payload(230, 0x04);
    payload.insert(payload.end(), 20, 0x05);
    Bytes frame = EncodeFrame(payload);
    EXPECT_EQ(frame.size(), 505u);
    return frame;
}

struct FloodCase {
    std::string name;
    Bytes before;        // queued ahead of the endless junk
    bool requestRaised;  // a request is waiting when the body starts
    std::size_t stopAt;  // the owner stops at this 5 ms pause
    Rows rows;           // after the open
};

void PrintTo(const FloodCase& c, std::ostream* os) { *os << c.name; }

class LinkUnderFlood : public LinkTest, public ::testing::WithParamInterface<FloodCase> {};

// The receive queue never runs dry. Every kFloodRun bytes the link acts as on an empty queue:
// it writes a waiting request, honours a stop and pauses 5 ms, so neither a request nor a stop
// waits for the flood to end and the thread sleeps between runs of reads. A reply that came
// before the flood is still read whole, byte by byte, with no pause inside it.
TEST_P(LinkUnderFlood, RequestsAndStopsAreServedEveryFloodRun) {
    const FloodCase& c = GetParam();
    ASSERT_EQ(USBThread::kFloodRun, 512u);
    driver.Arrive(c.before);
    driver.Flood(0x00);
    if (c.requestRaised) Request(link, kRequest);
    std::size_t pauses = 0;
    pacer.SetHook([&](std::chrono::milliseconds d) {
        if (d == USBThread::kQueuePoll && ++pauses == c.stopAt) link.Terminate();
    });
    link.Execute();
    EXPECT_THAT(driver.Misuse(), IsEmpty());
    EXPECT_FALSE(driver.IsOpen());
    EXPECT_THAT(AllRows(), ElementsAreArray(Join({kOpenRows, c.rows})));
    EXPECT_EQ(link.TxRequest.load(), kFalse);
}

INSTANTIATE_TEST_SUITE_P(
    Link, LinkUnderFlood,
    ::testing::Values(
        // Endless junk from the open on: the request goes out after the first run, and the
        // stop raised at the second pause ends the body after one more run.
        FloodCase{"request_and_stop",
                  {},
                  true,
                  2,
                  {Zeros(512), "tx " + Hex(kRequestFrame), "sleep 5", Zeros(512), "sleep 5",
                   Zeros(512), "close"}},
        // A stop raised while no request waits: honoured at the next run's end.
        FloodCase{"stop_alone", {}, false, 1, {Zeros(512), "sleep 5", Zeros(512), "close"}},
        // The longest frame, then the flood: the frame is read in one run with no pause, raises
        // RxReady and is followed by the pause after a good frame; then the flood is paced.
        FloodCase{"longest_frame_first",
                  LongestFrame(),
                  false,
                  2,
                  {RxRow(LongestFrame()), "sleep 5", Zeros(512), "sleep 5", Zeros(512), "close"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(LinkTest, LastWriteOkSaysWhetherTheDriverTookTheFrameWhole) {
    ASSERT_EQ(driver.OpenEx("QRT USB Interface"), kFtOk);
    driver.FailWriteAt(2);
    std::vector<bool> seen;
    for (int i = 0; i < 3; ++i) {
        Request(link, kRequest);
        link.SendFrame(link.TxLen);
        // Lowered either way: the request counts as sent; only its outcome is recorded.
        EXPECT_EQ(link.TxRequest.load(std::memory_order_acquire), kFalse);
        seen.push_back(link.LastWriteOk());
    }
    EXPECT_THAT(seen, ElementsAre(true, false, true));
    EXPECT_THAT(AllRows(),
                ElementsAre("open", "tx " + Hex(kRequestFrame),
                            "tx " + Hex(kRequestFrame) + " failed", "tx " + Hex(kRequestFrame)));
}

TEST_F(LinkTest, StopDuringDiscoveryEndsTheBodyWithoutOpening) {
    driver.SetAttached(0);
    RunBody(3);
    EXPECT_THAT(AllRows(), ElementsAre("sleep 10", "list 0", "sleep 10", "list 0", "sleep 10"));
}

TEST_F(LinkTest, SendFrameWritesOnceThenLowersTheFlag) {
    ASSERT_EQ(driver.OpenEx("QRT USB Interface"), kFtOk);
    Request(link, {0x01, 0x04, 0x05, 0x0F});
    std::uint32_t flagDuringWrite = kFalse;
    driver.SetHook([&](const Call& c) {
        if (c.kind == Kind::Write) flagDuringWrite = link.TxRequest.load();
    });
    link.SendFrame(link.TxLen);
    EXPECT_THAT(AllRows(), ElementsAre("open", "tx 0F 0F 01 05 04 05 05 05 0F E7 04"));
    EXPECT_EQ(flagDuringWrite, kTrue);
    EXPECT_EQ(link.TxRequest.load(), kFalse);
}

TEST_F(LinkTest, SendFrameLengthsOutsideTheRequestArea) {
    ASSERT_EQ(driver.OpenEx("QRT USB Interface"), kFtOk);
    for (std::size_t i = 0; i < link.TxBuf.size(); ++i) {
        link.TxBuf[i] = static_cast<std::uint8_t>(i);
    }
    // Above 251: cut to the whole request area, never read past it.
    link.SendFrame(300);
    // 0: a frame with an empty payload.
    link.SendFrame(0);
    const auto writes = driver.Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(Hex(writes[0]), Hex(EncodeFrame(link.TxBuf)));
    EXPECT_EQ(Hex(writes[1]), "0F 0F 00 04");
}

TEST(ZeroFill, ClearsUpToAndIncludingTheLastIndex) {
    std::uint8_t buf[6];
    std::fill(std::begin(buf), std::end(buf), 0xFF);
    USBThread::ZeroFill(buf, -1);
    EXPECT_THAT(buf, ::testing::Each(0xFF));
    USBThread::ZeroFill(buf, 2);
    EXPECT_THAT(buf, ElementsAre(0, 0, 0, 0xFF, 0xFF, 0xFF));
    USBThread::ZeroFill(buf, 5);
    EXPECT_THAT(buf, ::testing::Each(0));
}

// A driver that looks at the whole 64 KiB buffers the link hands it: after each frame written,
// whether every byte past the frame is zero; before each read, how many bytes of the input
// buffer are not. It hands out `rx` one byte a read.
class BufferWatch final : public FtDriver {
public:
    Bytes rx;
    std::vector<bool> zeroAfterFrame;
    std::vector<std::size_t> nonZeroBeforeRead;

    FtStatus ListDevices(std::uint32_t* count) override {
        *count = 1;
        return kFtOk;
    }
    FtStatus OpenEx(const char*) override { return kFtOk; }
    FtStatus SetTimeouts(std::uint32_t, std::uint32_t) override { return kFtOk; }
    FtStatus ResetDevice() override { return kFtOk; }
    FtStatus GetQueueStatus(std::uint32_t* rxBytes) override {
        *rxBytes = static_cast<std::uint32_t>(rx.size() - m_next);
        return kFtOk;
    }
    FtStatus Read(std::uint8_t* buffer, std::uint32_t, std::uint32_t* returned) override {
        nonZeroBeforeRead.push_back(static_cast<std::size_t>(
            std::count_if(buffer, buffer + USBThread::kDriverBufSize, [](auto b) { return b; })));
        buffer[0] = rx.at(m_next++);
        *returned = 1;
        return kFtOk;
    }
    FtStatus Write(const std::uint8_t* buffer, std::uint32_t toWrite,
                   std::uint32_t* written) override {
        zeroAfterFrame.push_back(std::all_of(buffer + toWrite, buffer + USBThread::kDriverBufSize,
                                             [](auto b) { return b == 0; }));
        *written = toWrite;
        return kFtOk;
    }
    FtStatus Close() override { return kFtOk; }

private:
    std::size_t m_next = 0;
};

TEST(LinkBuffers, EachFrameMethodFindsItsWholeDriverBufferCleared) {
    BufferWatch driver;
    FakePacer pacer;
    USBThread link(driver, pacer);
    // A whole request area of framing bytes, each escaped on the wire (about 500 bytes), then a
    // short frame into the same buffer.
    Request(link, Bytes(USBThread::kBufSize, kFrameStart));
    link.SendFrame(link.TxLen);
    Request(link, kRequest);
    link.SendFrame(link.TxLen);
    EXPECT_THAT(driver.zeroAfterFrame, ElementsAre(true, true));

    // Within a call the byte read before stays in the buffer; each call starts on a clear one.
    driver.rx = kGood1;
    driver.rx.insert(driver.rx.end(), kGood2.begin(), kGood2.end());
    ASSERT_EQ(link.ReceiveFrame(), USBThread::kFrameGood);
    ASSERT_EQ(link.ReceiveFrame(), USBThread::kFrameGood);
    EXPECT_THAT(driver.nonZeroBeforeRead, ElementsAre(0, 1, 1, 1, 1, 0, 1, 1, 1, 1));
}

// The frame's byte vectors through the link thread's own frame methods.
class RecordingTracer final : public LinkTracer {
public:
    void FrameWritten(std::span<const std::uint8_t> frame,
                      std::span<const std::uint8_t> payload) override {
        written.emplace_back(frame.begin(), frame.end());
        payloads.emplace_back(payload.begin(), payload.end());
    }
    void FrameReceived(std::span<const std::uint8_t> r, std::span<const std::uint8_t> s,
                       std::int32_t result) override {
        raw.emplace_back(r.begin(), r.end());
        stored.emplace_back(s.begin(), s.end());
        results.push_back(result);
    }
    std::vector<Bytes> written, payloads, raw, stored;
    std::vector<std::int32_t> results;
};

class LinkFrameVectorTest : public ::testing::TestWithParam<FrameVector> {
protected:
    void SetUp() override {
        link.SetTracer(&tracer);
        ASSERT_EQ(driver.OpenEx("QRT USB Interface"), kFtOk);
    }
    ScriptedDriver driver;
    FakePacer pacer{&driver.Log()};
    USBThread link{driver, pacer};
    RecordingTracer tracer;
};

TEST_P(LinkFrameVectorTest, ReceiveFrameReadsOneByteAPollAndFillsRxBufOnlyWhenGood) {
    const FrameVector& v = GetParam();
    const bool good = v.result == FrameDecoder::Result::Good;
    FillRx(link, 0xAA);
    driver.Arrive(v.wire);
    EXPECT_EQ(link.ReceiveFrame(), good ? USBThread::kFrameGood : USBThread::kBadChecksum);
    // One queue-status call and one single-byte read per byte, no pause while bytes wait.
    EXPECT_THAT(driver.Log().Rows(), ElementsAre("open", RxRow(v.wire)));
    EXPECT_EQ(Hex(RxOf(link)), Hex(good ? RxContent(v.stored) : Bytes(USBThread::kBufSize, 0xAA)));
    // The tracer sees the frame from its first start byte to its end byte.
    ASSERT_EQ(tracer.raw.size(), 1u);
    EXPECT_EQ(Hex(tracer.raw[0]), Hex(Bytes(v.wire.begin() + v.frameStart, v.wire.end())));
    EXPECT_EQ(Hex(tracer.stored[0]), Hex(v.stored));
    EXPECT_EQ(tracer.results[0], good ? USBThread::kFrameGood : USBThread::kBadChecksum);
}

class LinkEncoderVectorTest : public LinkFrameVectorTest {};

TEST_P(LinkEncoderVectorTest, SendFrameWritesTheWireBytes) {
    const FrameVector& v = GetParam();
    Request(link, *v.payload);
    link.SendFrame(link.TxLen);
    EXPECT_THAT(driver.Log().Rows(), ElementsAre("open", "tx " + Hex(v.wire)));
    ASSERT_EQ(tracer.written.size(), 1u);
    EXPECT_EQ(Hex(tracer.written[0]), Hex(v.wire));
    EXPECT_EQ(Hex(tracer.payloads[0]), Hex(*v.payload));
}

INSTANTIATE_TEST_SUITE_P(Link, LinkFrameVectorTest, ::testing::ValuesIn(FrameVectors()),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Link, LinkEncoderVectorTest, ::testing::ValuesIn(EncodableVectors()),
                         [](const auto& info) { return info.param.name; });

// --- the body on a real thread ---

constexpr auto kPatience = std::chrono::seconds(20);

TEST(LinkThread, StopEndsTheThreadWhileNoDeviceIsAttached) {
    ScriptedDriver driver;
    driver.SetAttached(0);
    USBThread link(driver);
    link.Start();
    ASSERT_TRUE(PollUntil([&] { return driver.CountOf(Kind::ListDevices) >= 2; }));
    link.Terminate();
    ASSERT_TRUE(PollUntil([&] { return link.Finished(); }));
    link.WaitFor();
    EXPECT_EQ(driver.CountOf(Kind::OpenEx), 0u);
    EXPECT_EQ(driver.CountOf(Kind::Close), 0u);
    EXPECT_THAT(driver.Misuse(), IsEmpty());
}

TEST(LinkThread, StopEndsTheThreadWhileTheDecoderWaitsAndClosesTheDevice) {
    ScriptedDriver driver;
    USBThread link(driver);
    link.Start();
    ASSERT_TRUE(PollUntil([&] { return driver.CountOf(Kind::GetQueueStatus) >= 2; }));
    EXPECT_EQ(link.Connected.load(), kTrue);
    link.Terminate();
    ASSERT_TRUE(PollUntil([&] { return link.Finished(); }));
    link.WaitFor();
    EXPECT_FALSE(driver.IsOpen());
    EXPECT_EQ(driver.Log().Rows().back(), "close");
    EXPECT_EQ(link.Connected.load(), kFalse);
    EXPECT_THAT(driver.Misuse(), IsEmpty());
}

TEST(LinkThread, FreeOnTerminateDeletesTheObjectWhenTheBodyEnds) {
    ScriptedDriver driver;
    // The wake-up function is destroyed with the object, and with it this sentinel.
    struct Sentinel {
        std::promise<void> destroyed;
        ~Sentinel() { destroyed.set_value(); }
    };
    auto sentinel = std::make_shared<Sentinel>();
    std::future<void> destroyed = sentinel->destroyed.get_future();
    auto* link = new USBThread(driver);
    link->SetFreeOnTerminate(true);
    link->SetWakeUp([s = std::move(sentinel)] {});
    link->Start();
    ASSERT_TRUE(PollUntil([&] { return driver.CountOf(Kind::GetQueueStatus) >= 1; }));
    link->Terminate();  // the last touch: from here the object belongs to its thread
    EXPECT_EQ(destroyed.wait_for(kPatience), std::future_status::ready);
    EXPECT_FALSE(driver.IsOpen());
}

class LinkPriority : public ::testing::TestWithParam<USBThread::Priority> {};

#if defined(_WIN32)
// The calling thread's scheduling priority, and the one a lowered link thread has.
int CurrentPriority() { return GetThreadPriority(GetCurrentThread()); }
int LoweredFrom(int) { return THREAD_PRIORITY_BELOW_NORMAL; }
#else
// The calling thread's nice value (per thread on Linux), and one step lower, as far as it goes.
int CurrentPriority() {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return errno == 0 ? nice : -1000;
}
int LoweredFrom(int base) { return std::min(base + 1, 19); }
#endif

TEST_P(LinkPriority, BelowNormalIsOneStepLowerForTheLinkThreadOnly) {
    ScriptedDriver driver;
    driver.SetAttached(0);
    const int base = CurrentPriority();
    ASSERT_NE(base, -1000);
    std::atomic<int> seen{-100};
    driver.SetHook([&](const Call& c) {
        if (c.kind == Kind::ListDevices) seen.store(CurrentPriority());
    });
    USBThread link(driver);
    link.SetPriority(GetParam());
    link.Start();
    ASSERT_TRUE(PollUntil([&] { return seen.load() != -100; }));
    link.Terminate();
    link.WaitFor();
    const int expected = GetParam() == USBThread::Priority::BelowNormal ? LoweredFrom(base) : base;
    EXPECT_EQ(seen.load(), expected);
    // The creating thread keeps its own priority.
    EXPECT_EQ(CurrentPriority(), base);
}

INSTANTIATE_TEST_SUITE_P(Link, LinkPriority,
                         ::testing::Values(USBThread::Priority::Normal,
                                           USBThread::Priority::BelowNormal),
                         [](const auto& info) {
                             return info.param == USBThread::Priority::Normal ? "Normal"
                                                                              : "BelowNormal";
                         });

TEST(LinkThread, WindowAndLinkHandRequestsAndRepliesOver) {
    // The window's side runs on this thread; the device answers each request with its payload
    // twice over, and every fifth time a frame nobody asked for comes first.
    ScriptedDriver driver;
    std::atomic<int> unasked{0};
    driver.SetHook([&](const Call& c) {
        if (c.kind != Kind::Write) return;
        FrameDecoder d;
        FrameDecoder::Result r = FrameDecoder::Result::NeedMore;
        for (std::uint8_t b : c.bytes) r = d.Feed(b);
        ASSERT_EQ(r, FrameDecoder::Result::Good);
        const Bytes payload(d.Area(), d.Area() + d.Stored() - 1);
        Bytes reply = payload;
        reply.insert(reply.end(), payload.begin(), payload.end());
        if (payload[1] % 5 == 4) {
            driver.Arrive(EncodeFrame(Bytes{0x7E}));
            unasked.fetch_add(1);
        }
        driver.Arrive(EncodeFrame(reply));
    });
    USBThread link(driver);
    link.SetPriority(USBThread::Priority::BelowNormal);
    link.Start();
    ASSERT_TRUE(PollUntil([&] { return link.Connected.load() != kFalse; }));

    constexpr int kRounds = 20;
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_TRUE(PollUntil([&] { return link.TxRequest.load(std::memory_order_acquire) == 0; }));
        const Bytes payload{0x02, static_cast<std::uint8_t>(i), 0x05};
        Request(link, payload);
        Bytes expected = payload;
        expected.insert(expected.end(), payload.begin(), payload.end());
        expected.push_back(FrameChecksum(expected));
        // Take replies until ours stands whole in RxBuf. One nobody asked for may come first,
        // and a slow reader may catch RxBuf while the next frame overwrites it; the frame that
        // overwrote raises RxReady again once it is complete.
        ASSERT_TRUE(PollUntil([&] {
            if (link.RxReady.exchange(kFalse, std::memory_order_acq_rel) == kFalse) return false;
            return RxOf(link) == RxContent(expected);
        })) << "round "
            << i;
    }
    link.Terminate();
    link.WaitFor();
    const auto writes = driver.Writes();
    ASSERT_EQ(writes.size(), static_cast<std::size_t>(kRounds));
    for (int i = 0; i < kRounds; ++i) {
        EXPECT_EQ(Hex(writes[i]),
                  Hex(EncodeFrame(Bytes{0x02, static_cast<std::uint8_t>(i), 0x05})));
    }
    EXPECT_EQ(unasked.load(), 4);
    EXPECT_THAT(driver.Misuse(), IsEmpty());
}

}  // namespace
}  // namespace qrt::test
