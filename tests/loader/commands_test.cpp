// The loader commands against a bare mailbox: the request bytes each one stores, how it judges
// the reply, and the reply wait's timing on simulated time (wrap of the tick, stale replies,
// requests still pending from before).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <numeric>

#include "loader/protocol.h"
#include "tests/loader/loader_doubles.h"
#include "tests/support/recording_log.h"
#include "tests/support/test_helpers.h"

namespace qrt::test {
namespace {

class Commands : public ::testing::Test {
protected:
    Commands() {
        client.Link = &mailbox;
        client.LoadImage();
    }

    Bytes ImageBytes(std::size_t from, std::size_t n) const {
        return Bytes(client.Image.begin() + static_cast<std::ptrdiff_t>(from),
                     client.Image.begin() + static_cast<std::ptrdiff_t>(from + n));
    }

    IdleDriver driver;
    ManualPacer pacer;
    USBThread mailbox{driver, pacer};
    ScriptedLink link{mailbox, pacer};
    TestClient client{pacer, link, &pacer};
};

TEST_F(Commands, RequestBytes) {
    struct Row {
        const char* name;
        std::function<void(TestClient&)> call;
        Bytes expected;
    };
    const std::vector<Row> rows = {
        {"ReadVers", [](TestClient& c) { c.ReadVers(); }, {0x00, 0x02}},
        {"Reset", [](TestClient& c) { c.Reset(); }, {0x00, 0x00}},
        {"ReadCheck(16640)",
         [](TestClient& c) { c.ReadCheck(16640); },
         {0x01, 0x01, 0xFF, 0x40, 0x00}},
        {"ReadCheck(0)", [](TestClient& c) { c.ReadCheck(0); }, {0x01, 0x01, 0xFF, 0xFF, 0x00}},
        {"ReadCheck(65536)",
         [](TestClient& c) { c.ReadCheck(65536); },
         {0x01, 0x01, 0xFF, 0xFF, 0x00}},
        {"WriteVers(2, 10)",
         [](TestClient& c) { c.WriteVers(2, 10); },
         {0x03, 0x03, 0xFD, 0x00, 0x02, 0x0A, 0x5A}},
        {"WriteVers(255, 0)",
         [](TestClient& c) { c.WriteVers(255, 0); },
         {0x03, 0x03, 0xFD, 0x00, 0xFF, 0x00, 0x5A}},
        {"WriteMem(0x40C0, 64)", [](TestClient& c) { c.WriteMem(0x40C0, 64); },
         Concat({0x02, 0x02, 0xC0, 0x40}, ImageBytes(0x40C0, 64))},
        {"WriteMem(0, 64)", [](TestClient& c) { c.WriteMem(0, 64); },
         Concat({0x02, 0x02, 0x00, 0x00}, ImageBytes(0, 64))},
        {"WriteMem(last block)", [](TestClient& c) { c.WriteMem(16576, 64); },
         Concat({0x02, 0x02, 0xC0, 0x40}, ImageBytes(16576, 64))},
        {"WriteMem(n 96)", [](TestClient& c) { c.WriteMem(0x0100, 96); },
         Concat({0x02, 0x03, 0x00, 0x01}, ImageBytes(0x100, 96))},
        {"WriteMem(n 48)", [](TestClient& c) { c.WriteMem(0, 48); },
         Concat({0x02, 0x02, 0x00, 0x00}, ImageBytes(0, 48))},
        {"WriteMem(n 80)", [](TestClient& c) { c.WriteMem(0, 80); },
         Concat({0x02, 0x02, 0x00, 0x00}, ImageBytes(0, 80))},
        {"WriteMem(n 16)", [](TestClient& c) { c.WriteMem(0, 16); },
         Concat({0x02, 0x00, 0x00, 0x00}, ImageBytes(0, 16))},
        // The greeting and the record's marker are the release's (kTestLoader).
        {"Greet", [](TestClient& c) { c.Greet(); }, Bytes{0x47, 0x0F, 0x52}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mailbox.TxRequest.store(kFalse);
        link.written.clear();
        row.call(client);
        // What the link found in the mailbox when it wrote the request (Reset and a greeting
        // that was never written: what stands there).
        const Bytes sent = link.written.empty() ? TxBytes(mailbox) : link.written.front();
        EXPECT_EQ(sent, row.expected);
        EXPECT_LE(link.written.size(), 1u);
    }
}

TEST_F(Commands, ReplyJudgements) {
    struct Row {
        const char* name;
        std::function<std::uint32_t(TestClient&)> call;
        std::optional<Bytes> reply;
        std::uint32_t expected;
    };
    const std::uint8_t check = 0xFE;
    const std::vector<Row> rows = {
        {"ReadVers ok", [](TestClient& c) { return c.ReadVers(); }, Bytes{0x00, 0x02, 1, 3, 2, 10},
         kTrue},
        {"ReadVers parameter 3", [](TestClient& c) { return c.ReadVers(); },
         Bytes{0x00, 0x03, 1, 3, 2, 10}, kFalse},
        {"ReadVers code 1", [](TestClient& c) { return c.ReadVers(); },
         Bytes{0x01, 0x02, 1, 3, 2, 10}, kFalse},
        {"ReadVers silent", [](TestClient& c) { return c.ReadVers(); }, std::nullopt, kFalse},
        {"WriteMem ok", [](TestClient& c) { return c.WriteMem(64, 64); }, Bytes{0x02}, kTrue},
        {"WriteMem code 3", [](TestClient& c) { return c.WriteMem(64, 64); }, Bytes{0x03}, kFalse},
        {"ReadCheck ok", [](TestClient& c) { return c.ReadCheck(16640); },
         Bytes{0x01, 0, 0, 0, check}, kTrue},
        {"ReadCheck byte 0 not 1", [](TestClient& c) { return c.ReadCheck(16640); },
         Bytes{0x02, 0, 0, 0, check}, kFalse},
        {"ReadCheck other value", [](TestClient& c) { return c.ReadCheck(16640); },
         Bytes{0x01, 0, 0, 0, 0xFD}, kFalse},
        {"ReadCheck silent", [](TestClient& c) { return c.ReadCheck(16640); }, std::nullopt,
         kFalse},
        {"WriteVers ok", [](TestClient& c) { return c.WriteVers(2, 10); }, Bytes{0x04}, kTrue},
        {"WriteVers own code", [](TestClient& c) { return c.WriteVers(2, 10); }, Bytes{0x03},
         kFalse},
        {"WriteVers silent", [](TestClient& c) { return c.WriteVers(2, 10); }, std::nullopt,
         kFalse},
    };
    ASSERT_EQ(client.ImageCheck, check);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        link.replies = {row.reply};
        const std::uint64_t start = pacer.now;
        EXPECT_EQ(row.call(client), row.expected);
        EXPECT_EQ(mailbox.RxReady.load(), kFalse);
        // A reply ends the wait as soon as it is stored; silence lasts the whole time-out.
        EXPECT_EQ(pacer.now - start, row.reply ? 3u : 1000u);
        EXPECT_TRUE(client.messages.empty());  // a wrong reply is reported by nobody here
    }
}

TEST_F(Commands, ReadVersHandsBackTheVersionsOfItsReplyOnly) {
    link.replies = {Bytes{0x00, 0x02, 1, 7, 3, 4}};
    DeviceVersions versions;
    ASSERT_EQ(client.ReadVers(&versions), kTrue);
    EXPECT_EQ((Bytes{versions.loaderMajor, versions.loaderMinor, versions.currentMajor,
                     versions.currentMinor}),
              (Bytes{1, 7, 3, 4}));
    // A reply the command rejects leaves what the caller had.
    link.replies = {Bytes{0x00, 0x03, 9, 9, 9, 9}};
    EXPECT_EQ(client.ReadVers(&versions), kFalse);
    EXPECT_EQ(versions.currentMajor, 3);
    EXPECT_EQ(versions.loaderMinor, 7);
}

TEST_F(Commands, WriteMemShowsTimeOutOnceWhenUnanswered) {
    EXPECT_EQ(client.WriteMem(0, 64), kFalse);
    EXPECT_EQ(client.messages, std::vector<std::string>{"Time out"});
    EXPECT_EQ(client.messageTimes, std::vector<std::uint64_t>{1000});
}

TEST_F(Commands, AStopEndsEveryWaitAtOnceAndIsNoTimeOut) {
    // The device is silent: without the stop each of these would wait its full time-out.
    std::atomic<bool> stop{false};
    client.SetStopFlag(&stop);
    EXPECT_FALSE(client.StopRequested());
    stop.store(true);
    const std::uint64_t start = pacer.now;
    EXPECT_EQ(client.ReadVers(), kFalse);
    EXPECT_EQ(client.WriteMem(0, 64), kFalse);
    EXPECT_EQ(client.ReadCheck(client.ImageSize), kFalse);
    EXPECT_EQ(client.WriteVers(2, 10), kFalse);
    EXPECT_FALSE(client.WaitRequestWritten(std::chrono::milliseconds(1000)));
    EXPECT_EQ(client.Greet(), kFalse);
    EXPECT_LT(pacer.now - start, 100u);
    EXPECT_TRUE(client.messages.empty()) << "a stop was shown as a time-out";
}

TEST_F(Commands, WriteMemRefusesABlockOutsideTheImageOrTheRequestArea) {
    const std::uint32_t size = static_cast<std::uint32_t>(client.ImageSize);
    EXPECT_EQ(client.WriteMem(size - 32, 64), kFalse);
    EXPECT_EQ(client.WriteMem(size + 64, 64), kFalse);
    EXPECT_EQ(client.WriteMem(0, 248), kFalse);  // 252 bytes would not fit the request area
    EXPECT_EQ(mailbox.TxRequest.load(), kFalse);
    EXPECT_TRUE(link.waits.empty());
    EXPECT_TRUE(client.messages.empty());
    // The largest block that fits is sent.
    link.replies = {Bytes{0x02}};
    EXPECT_EQ(client.WriteMem(0, 247), kTrue);
    ASSERT_EQ(link.written.size(), 1u);
    EXPECT_EQ(link.written[0].size(), 251u);
}

// The wait measures elapsed ticks modulo 2^32: one that starts 256 ms before the counter wraps
// still lasts the full time-out, and it sleeps in the pump until the deadline.
TEST(ReplyWait, LastsTheFullTimeOutAcrossTheTickWrap) {
    using std::chrono::milliseconds;
    IdleDriver driver;
    ManualPacer pacer(0xFFFFFF00u);
    USBThread mailbox(driver, pacer);
    ScriptedLink link(mailbox, pacer);
    TestClient client(pacer, link, &pacer);
    client.Link = &mailbox;

    // No messages: one sleep to the deadline.
    EXPECT_EQ(client.Delay(1000), kFalse);
    EXPECT_EQ(pacer.now, 1000u);
    EXPECT_EQ(link.waits, std::vector<milliseconds>{milliseconds(1000)});

    // Messages every 100 ms: the wait goes on across the wrap, each sleep bounded by the time
    // that is left.
    pacer.now = 0;
    link.waits.clear();
    link.messageEvery = 100;
    EXPECT_EQ(client.Delay(1000), kFalse);
    EXPECT_EQ(pacer.now, 1000u);
    std::vector<milliseconds> left;
    for (int ms = 1000; ms > 0; ms -= 100) left.emplace_back(ms);
    EXPECT_EQ(link.waits, left);

    // A command: the request goes out after 1 ms, which wakes the pump once; then it sleeps
    // for the rest of the time-out.
    pacer.now = 0;
    link.waits.clear();
    link.messageEvery.reset();
    EXPECT_EQ(client.ReadVers(), kFalse);
    EXPECT_EQ(pacer.now, 1000u);
    EXPECT_EQ(link.waits, (std::vector<milliseconds>{milliseconds(1000), milliseconds(999)}));
}

TEST_F(Commands, AReplyStoredDuringTheLastPumpingCounts) {
    // The reply lands in the very pass that reaches the deadline: RxReady is tested after the
    // pumping, so it is taken.
    link.writeDelays = {std::uint64_t{998}};
    link.replies = {Bytes{0x00, 0x02, 1, 2, 3, 4}};
    EXPECT_EQ(client.ReadVers(), kTrue);
    EXPECT_EQ(pacer.now, 1000u);
}

TEST_F(Commands, AStaleReplyEndsTheNextWaitAfterOnePumping) {
    link.StoreFrame({0x00, 0x02, 7, 8, 9, 10});
    const auto start = pacer.now;
    EXPECT_EQ(client.ReadVers(), kTrue);
    EXPECT_EQ(link.waits.size(), 1u);
    // The flagged reply is taken without sleeping: its wake-up was spent long ago.
    EXPECT_EQ(pacer.now, start);
    EXPECT_EQ(mailbox.RxReady.load(), kFalse);
    EXPECT_EQ(RxBytes(mailbox, 6), (Bytes{0x00, 0x02, 7, 8, 9, 10}));
}

TEST_F(Commands, AReplyAfterTheTimeOutIsTakenByTheNextCommand) {
    link.replyDelay = 1500;
    link.replies = {Bytes{0x00, 0x02, 1, 2, 3, 4}, std::nullopt};
    EXPECT_EQ(client.ReadVers(), kFalse);
    EXPECT_EQ(mailbox.RxReady.load(), kFalse);  // not yet stored when the wait gave up
    // The late reply to the first query arrives while the second one waits, and is judged.
    EXPECT_EQ(client.ReadCheck(16640), kFalse);
    EXPECT_EQ(pacer.now, 1501u);
    EXPECT_EQ(link.written.size(), 2u);
}

TEST_F(Commands, ResetReturnsWithTheRequestStillRaised) {
    link.StoreFrame({0x00});
    client.Reset();
    EXPECT_NE(mailbox.TxRequest.load(), kFalse);
    EXPECT_EQ(TxBytes(mailbox), (Bytes{0x00, 0x00}));
    EXPECT_TRUE(link.waits.empty());
    EXPECT_NE(mailbox.RxReady.load(), kFalse);  // no reply is awaited, none is consumed
}

class PendingRequest : public Commands {
protected:
    // A request from before (for example a Reset, or one raised while no device was open)
    // still stands when the next command starts.
    PendingRequest() {
        mailbox.TxLen = 3;
        std::fill(mailbox.TxBuf.begin(), mailbox.TxBuf.end(), 0xEE);
        mailbox.TxRequest.store(kTrue);
    }
    const Bytes kOld{0xEE, 0xEE, 0xEE};
};

TEST_F(PendingRequest, DelaysTheNextCommandsStores) {
    link.writeDelays = {std::uint64_t{600}, std::uint64_t{1}};
    link.replies = {std::nullopt, Bytes{0x02}};
    EXPECT_EQ(client.WriteMem(64, 64), kTrue);
    ASSERT_EQ(link.written.size(), 2u);
    EXPECT_EQ(link.written[0], kOld);  // the old request went out untouched
    EXPECT_EQ(link.written[1], Concat({0x02, 0x02, 0x40, 0x00}, ImageBytes(64, 64)));
    EXPECT_EQ(pacer.now, 603u);
}

TEST_F(PendingRequest, TheWaitForItCountsAgainstTheReplyTimeOut) {
    link.writeDelays = {std::uint64_t{600}, std::uint64_t{1}};
    EXPECT_EQ(client.ReadVers(), kFalse);
    EXPECT_EQ(pacer.now, 1000u);
    EXPECT_EQ(link.written.size(), 2u);
}

TEST_F(PendingRequest, NeverDroppingFailsAsATimeOutWithoutTouchingTheRequestArea) {
    struct Row {
        const char* name;
        std::function<std::uint32_t(TestClient&)> call;
        std::vector<std::string> messages;
    };
    const std::vector<Row> rows = {
        {"ReadVers", [](TestClient& c) { return c.ReadVers(); }, {}},
        {"WriteMem", [](TestClient& c) { return c.WriteMem(0, 64); }, {"Time out"}},
        {"ReadCheck", [](TestClient& c) { return c.ReadCheck(16640); }, {}},
        {"WriteVers", [](TestClient& c) { return c.WriteVers(2, 10); }, {}},
        {"Reset",
         [](TestClient& c) {
             c.Reset();
             return kFalse;
         },
         {}},
    };
    link.writeDelays = {std::nullopt};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        client.messages.clear();
        const std::uint64_t start = pacer.now;
        EXPECT_EQ(row.call(client), kFalse);
        EXPECT_EQ(pacer.now - start, 1000u);
        EXPECT_EQ(client.messages, row.messages);
        EXPECT_EQ(TxBytes(mailbox), kOld);
        EXPECT_TRUE(std::all_of(mailbox.TxBuf.begin(), mailbox.TxBuf.end(),
                                [](std::uint8_t b) { return b == 0xEE; }));
        EXPECT_NE(mailbox.TxRequest.load(), kFalse);
    }
    EXPECT_TRUE(link.written.empty());
}

// Each wait that runs out says so on the log, as a Detail line naming the request; an answered
// command, a stopped wait and a log that takes only Info lines get nothing.
TEST_F(Commands, TimeOutsAreLoggedAsDetailNamingTheRequest) {
    RecordingLog log;
    client.SetLog(&log);
    link.replies = {Bytes{0x02}};
    EXPECT_EQ(client.WriteMem(64, 64), kTrue);
    EXPECT_EQ(client.ReadVers(), kFalse);
    EXPECT_EQ(client.Greet(), kFalse);  // the silent link never takes it
    // The greeting is still pending and never goes out: the next command cannot even be sent.
    link.writeDelays = {std::nullopt};
    EXPECT_EQ(client.ReadCheck(client.ImageSize), kFalse);
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{
                  "detail: ReadVers: no reply within 1000 ms (time-out)",
                  "detail: Greeting: not written by the link within 1000 ms (time-out)",
                  "detail: ReadCheck 0x40FF: not sent: the request before it did not go out "
                  "within 1000 ms (time-out)"}));

    std::atomic<bool> stop{true};
    client.SetStopFlag(&stop);
    EXPECT_EQ(client.WriteVers(2, 10), kFalse);
    EXPECT_EQ(log.Lines().size(), 3u) << "a stopped wait was logged as a time-out";

    client.SetStopFlag(nullptr);
    RecordingLog infoOnly(false);
    client.SetLog(&infoOnly);
    EXPECT_EQ(client.WriteVers(2, 10), kFalse);
    EXPECT_TRUE(infoOnly.Lines().empty());
}

TEST_F(Commands, GreetSleepsAndTestsWithoutPumping) {
    link.StoreFrame({0x00, 0x02});
    pacer.onSleep = [this] {
        if (pacer.sleeps.size() == 3) mailbox.TxRequest.store(kFalse);
    };
    EXPECT_EQ(client.Greet(), kTrue);
    EXPECT_EQ(pacer.sleeps,
              std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(10)));
    EXPECT_TRUE(link.waits.empty());
    EXPECT_NE(mailbox.RxReady.load(), kFalse);  // the greeting neither tests nor clears it
}

TEST_F(Commands, GreetGivesUpAfterTheBoundWithTheRequestPending) {
    EXPECT_EQ(client.Greet(), kFalse);
    EXPECT_EQ(pacer.now, 1000u);
    EXPECT_EQ(pacer.sleeps.size(), 100u);
    EXPECT_TRUE(link.waits.empty());
    EXPECT_NE(mailbox.TxRequest.load(), kFalse);
    EXPECT_EQ(TxBytes(mailbox), Bytes(kTestLoader.greeting.begin(), kTestLoader.greeting.end()));
}

TEST_F(Commands, WaitRequestWrittenPumpsUntilTheRequestIsOut) {
    client.Reset();
    link.writeDelays = {std::uint64_t{250}};
    EXPECT_TRUE(client.WaitRequestWritten(std::chrono::milliseconds(1000)));
    EXPECT_EQ(pacer.now, 250u);
    EXPECT_EQ(link.written, std::vector<Bytes>{(Bytes{0x00, 0x00})});

    client.Reset();
    link.writeDelays = {std::nullopt};
    EXPECT_FALSE(client.WaitRequestWritten(std::chrono::milliseconds(1000)));
    EXPECT_EQ(pacer.now, 1250u);
    EXPECT_FALSE(client.WaitRequestWritten(std::chrono::milliseconds(0)));
}

// A pump whose every Process() is one step of the link, played on the test thread through the
// link thread's own SendFrame, whose wake-up reaches the pump as the client routes it.
class SteppingPump final : public EventPump {
public:
    std::function<void()> onProcess;
    int wakes = 0;
    void Process(std::chrono::milliseconds) override {
        if (onProcess) onProcess();
    }
    void Wake() override { ++wakes; }
};

TEST(LinkWakeUps, AWrittenRequestWakesAWaitForTheAreaButNotAReplyWait) {
    IdleDriver driver;
    ManualPacer pacer;
    USBThread mailbox(driver, pacer);
    SteppingPump pump;
    TestClient client(pacer, pump, &pacer);
    client.LoadImage();
    client.AttachLink(&mailbox);
    // A request still pending from before: the block must wait for it to go out.
    mailbox.TxLen = 2;
    mailbox.TxRequest.store(kTrue);
    std::vector<int> wakesBeforeStep;
    pump.onProcess = [&] {
        wakesBeforeStep.push_back(pump.wakes);
        switch (wakesBeforeStep.size()) {
            case 1:  // the pending request goes out while the block waits for the area
            case 2:  // the block goes out while it waits for its reply
                mailbox.SendFrame(mailbox.TxLen);
                break;
            default:  // its reply
                mailbox.RxBuf[0].store(protocol::kCmdWriteBlock);
                mailbox.RxReady.store(kTrue, std::memory_order_release);
        }
        pacer.now += 1;
    };
    EXPECT_EQ(client.WriteMem(0, 64), kTrue);
    EXPECT_EQ(wakesBeforeStep, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(pump.wakes, 1);

    // A reply nobody has taken yet is worth a wake-up, whatever woke the link.
    mailbox.RxReady.store(kTrue);
    mailbox.TxRequest.store(kTrue);
    mailbox.SendFrame(mailbox.TxLen);
    EXPECT_EQ(pump.wakes, 2);
}

TEST(VersionText, DecimalWithoutLeadingZeros) {
    struct Row {
        std::uint8_t major, minor;
        const char* text;
    };
    for (const Row& row : {Row{2, 10, "2.10"}, Row{0, 0, "0.0"}, Row{255, 255, "255.255"},
                           Row{1, 5, "1.5"}, Row{10, 2, "10.2"}}) {
        EXPECT_EQ(VersionText(row.major, row.minor), row.text);
    }
}

TEST(Release, TheClientCarriesItsVersionAndLoaderBytes) {
    // Two clients side by side, each with the release it was given.
    IdleDriver driver;
    ManualPacer pacer;
    USBThread mailbox{driver, pacer};
    ScriptedLink link{mailbox, pacer};
    link.replies = {Bytes{0x04}};
    Release other = TestRelease();
    other.versionMajor = 7;
    other.versionMinor = 3;
    other.loader = {{0x01, 0x02, 0x03}, 0xEE};
    TestClient first(pacer, link), second(pacer, link, nullptr, other);
    EXPECT_EQ(VersionText(first.ImageVerMajor, first.ImageVerMinor), "2.10");
    EXPECT_EQ(VersionText(second.ImageVerMajor, second.ImageVerMinor), "7.3");
    second.Link = &mailbox;
    EXPECT_EQ(second.WriteVers(second.ImageVerMajor, second.ImageVerMinor), kTrue);
    EXPECT_EQ(link.written, std::vector<Bytes>{(Bytes{0x03, 0x03, 0xFD, 0x00, 7, 3, 0xEE})});
    EXPECT_EQ(std::string(ReleaseKindName(ReleaseKind::Demo)), "demo");
    EXPECT_EQ(std::string(ReleaseKindName(ReleaseKind::Firmware)), "firmware");
    EXPECT_TRUE(Release{}.IsDemo());  // a release made by hand is a demonstration by default
}

}  // namespace
}  // namespace qrt::test
