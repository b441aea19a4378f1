// Run-time loading of the vendor library: a missing library or a missing call is reported once
// and reads as "no device"; a stand-in library is found by plain name or by path, and the link's
// arguments arrive at it as the driver expects them.
#include "link/d2xx_library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/dynamic_library.h"
#include "link/usb_thread.h"
#include "tests/link/d2xx_fixture.h"
#include "tests/support/fake_pacer.h"
#include "tests/support/modules.h"

namespace qrt::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct Reports {
    std::vector<std::string> texts;
    std::function<void(const std::string&)> Sink() {
        return [this](const std::string& t) { texts.push_back(t); };
    }
};

// Every call of a library that did not load fails, touches nothing, and does not crash.
void ExpectNoDevice(D2xxLibrary& lib) {
    std::uint32_t count = 77;
    EXPECT_NE(lib.ListDevices(&count), kFtOk);
    EXPECT_EQ(count, 77u);
    EXPECT_NE(lib.OpenEx("QRT USB Interface"), kFtOk);
    EXPECT_NE(lib.SetTimeouts(100, 100), kFtOk);
    EXPECT_NE(lib.ResetDevice(), kFtOk);
    std::uint32_t queued = 77;
    EXPECT_NE(lib.GetQueueStatus(&queued), kFtOk);
    EXPECT_EQ(queued, 77u);
    std::uint8_t byte = 0x5A;
    std::uint32_t n = 77;
    EXPECT_NE(lib.Read(&byte, 1, &n), kFtOk);
    EXPECT_EQ(byte, 0x5A);
    EXPECT_NE(lib.Write(&byte, 1, &n), kFtOk);
    EXPECT_NE(lib.Close(), kFtOk);
}

TEST(D2xxLibrary, MissingLibraryIsReportedOnceAndReadsAsNoDevice) {
    Reports reports;
    D2xxLibrary lib("libqrt_no_such_d2xx.so", reports.Sink());
    EXPECT_FALSE(lib.Load());
    EXPECT_FALSE(lib.Load());
    ASSERT_EQ(reports.texts.size(), 1u);
    EXPECT_THAT(reports.texts[0], HasSubstr("libqrt_no_such_d2xx.so"));
    EXPECT_EQ(lib.LoadError(), reports.texts[0]);
    EXPECT_FALSE(lib.Loaded());
    ExpectNoDevice(lib);

    // The link thread over it just keeps looking for a device.
    FakePacer pacer;
    USBThread link(lib, pacer);
    pacer.SetHook([&](std::chrono::milliseconds) {
        if (pacer.SleepCount() >= 5) link.Terminate();
    });
    link.Execute();
    EXPECT_EQ(pacer.SleepCount(), 5u);
    EXPECT_EQ(link.Connected.load(), kFalse);
    EXPECT_EQ(reports.texts.size(), 1u);
}

TEST(D2xxLibrary, LibraryLackingACallIsReportedNamingIt) {
    Reports reports;
    D2xxLibrary lib(QRT_D2XX_PARTIAL, reports.Sink());
    EXPECT_FALSE(lib.Load());
    EXPECT_FALSE(lib.Load());
    ASSERT_EQ(reports.texts.size(), 1u);
    EXPECT_THAT(reports.texts[0], HasSubstr("FT_ResetDevice"));
    EXPECT_THAT(reports.texts[0], HasSubstr(QRT_D2XX_PARTIAL));
    EXPECT_THAT(reports.texts[0], Not(HasSubstr("FT_Close")));
    ExpectNoDevice(lib);
}

// The fixture's record, through a second reference to the library the loader opened. This fails
// unless that very file is already loaded.
D2xxFixtureState* FixtureState(void*& module, const char* file = QRT_D2XX_FIXTURE) {
    module = LoadedLibrary(file);
    if (!module) return nullptr;
    auto reset =
        reinterpret_cast<D2xxFixtureResetFn>(LibrarySymbol(module, kD2xxFixtureResetSymbol));
    return reset ? reset() : nullptr;
}

TEST(D2xxLibrary, FoundByPlainNameThroughTheLibrarySearch) {
#if defined(_WIN32)
    // FTD2XX.DLL is looked for in the program's folder (and the system's): the fixture is built
    // beside this test.
#else
    const char* path = std::getenv("LD_LIBRARY_PATH");
    ASSERT_THAT(path ? std::string(path) : std::string(), HasSubstr(QRT_D2XX_FIXTURE_DIR))
        << "run through ctest, which puts the fixture's folder on LD_LIBRARY_PATH";
#endif
    Reports reports;
    D2xxLibrary lib(D2xxLibrary::DefaultLibraryName(), reports.Sink());
    ASSERT_TRUE(lib.Load()) << lib.LoadError();
    EXPECT_TRUE(reports.texts.empty());
    void* module = nullptr;
    D2xxFixtureState* state = FixtureState(module);
    ASSERT_NE(state, nullptr) << "the plain name found another library than the fixture";
    state->deviceCount = 3;
    std::uint32_t count = 0;
    EXPECT_EQ(lib.ListDevices(&count), kFtOk);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(state->listCalls, 1u);
    CloseLibrary(module);
}

TEST(D2xxLibrary, TheLinkReachesTheLibraryWithTheArgumentsTheDriverExpects) {
    Reports reports;
    D2xxLibrary lib(QRT_D2XX_FIXTURE, reports.Sink());
    ASSERT_TRUE(lib.Load()) << lib.LoadError();
    void* module = nullptr;
    D2xxFixtureState* state = FixtureState(module);
    ASSERT_NE(state, nullptr);
    // One reply waiting, one request raised: the body opens, reads the reply, sends the request.
    const std::uint8_t reply[] = {0x0F, 0x0F, 0x01, 0xFF, 0x04};
    std::memcpy(state->rx, reply, sizeof reply);
    state->rxLength = sizeof reply;

    FakePacer pacer;
    USBThread link(lib, pacer);
    link.TxBuf[0] = 0x00;
    link.TxBuf[1] = 0x02;
    link.TxLen = 2;
    link.TxRequest.store(kTrue, std::memory_order_release);
    pacer.SetHook([&](std::chrono::milliseconds d) {
        const bool idle = d == USBThread::kQueuePoll && state->rxPos == state->rxLength &&
                          link.TxRequest.load() == kFalse;
        if (idle || pacer.SleepCount() > 50) link.Terminate();
    });
    link.Execute();

    EXPECT_EQ(state->listFlags, 0x80000000u);
    EXPECT_NE(state->listArg1, nullptr);
    EXPECT_EQ(state->listArg2, nullptr);
    EXPECT_EQ(state->openCalls, 1u);
    EXPECT_EQ(state->openFlags, 2u);
    EXPECT_STREQ(state->openDescription, "QRT USB Interface");
    EXPECT_EQ(state->readTimeout, 100u);
    EXPECT_EQ(state->writeTimeout, 100u);
    EXPECT_EQ(state->resets, 1u);
    // The latency timer after the time-outs and the reset.
    EXPECT_EQ(state->latencyCalls, 1u);
    EXPECT_EQ(state->latency, 2u);
    EXPECT_EQ(state->callsBeforeLatency, 2u);
    EXPECT_EQ(state->readSizes, 1u);  // every read asks for one byte
    EXPECT_EQ(state->readCalls, sizeof reply);
    EXPECT_EQ(std::vector<std::uint8_t>(state->written, state->written + state->writtenLength),
              (std::vector<std::uint8_t>{0x0F, 0x0F, 0x00, 0x02, 0xFE, 0x04}));
    EXPECT_EQ(state->closes, 1u);
    // Every call that takes a handle got the one the open handed out.
    EXPECT_GT(state->handleCalls, 0u);
    EXPECT_EQ(state->foreignHandles, 0u);
    EXPECT_EQ(link.RxBuf[0].load(), 0x01);
    EXPECT_EQ(link.RxBuf[1].load(), 0xFF);

    // Once closed, handle calls fail in the loader and never reach the library.
    const std::uint32_t before = state->handleCalls;
    std::uint32_t queued = 0;
    EXPECT_NE(lib.GetQueueStatus(&queued), kFtOk);
    EXPECT_NE(lib.Close(), kFtOk);
    EXPECT_EQ(state->handleCalls, before);
    EXPECT_TRUE(reports.texts.empty());
    CloseLibrary(module);
}

// A library without FT_SetLatencyTimer loads without a word and serves the link as before.
TEST(D2xxLibrary, LibraryWithoutTheLatencyTimerCallServesTheLinkSilently) {
    Reports reports;
    D2xxLibrary lib(QRT_D2XX_NO_LATENCY, reports.Sink());
    ASSERT_TRUE(lib.Load()) << lib.LoadError();
    EXPECT_TRUE(reports.texts.empty());
    void* module = nullptr;
    D2xxFixtureState* state = FixtureState(module, QRT_D2XX_NO_LATENCY);
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(lib.OpenEx("QRT USB Interface"), kFtOk);
    EXPECT_EQ(lib.SetLatencyTimer(2), kFtNotSupported);
    EXPECT_EQ(lib.Close(), kFtOk);
    state = reinterpret_cast<D2xxFixtureResetFn>(LibrarySymbol(module, kD2xxFixtureResetSymbol))();
    const std::uint8_t reply[] = {0x0F, 0x0F, 0x01, 0xFF, 0x04};
    std::memcpy(state->rx, reply, sizeof reply);
    state->rxLength = sizeof reply;

    FakePacer pacer;
    USBThread link(lib, pacer);
    pacer.SetHook([&](std::chrono::milliseconds d) {
        const bool idle = d == USBThread::kQueuePoll && state->rxPos == state->rxLength;
        if (idle || pacer.SleepCount() > 50) link.Terminate();
    });
    link.Execute();
    EXPECT_EQ(link.RxReady.load(), kTrue);
    EXPECT_EQ(state->openCalls, 1u);
    EXPECT_EQ(state->resets, 1u);
    EXPECT_EQ(state->latencyCalls, 0u);
    EXPECT_EQ(link.RxBuf[0].load(), 0x01);
    EXPECT_TRUE(reports.texts.empty());
    CloseLibrary(module);
}

// The listing is optional: a library with it lists, and a row's strings are cut at their
// buffers even when the library leaves out the NUL; a count beyond any bus is refused; a device
// opens by serial number through FT_OpenEx's serial-number flag and stays open only when it
// says it is a QRT USB Interface. Without the listing nothing is listed, and nothing else
// changes.
TEST(D2xxLibrary, ListingIsOptionalAndItsRowsAreReadWithinTheirBuffers) {
    Reports reports;
    D2xxLibrary lib(QRT_D2XX_LISTING, reports.Sink());
    ASSERT_TRUE(lib.Load()) << lib.LoadError();
    void* module = nullptr;
    D2xxFixtureState* state = FixtureState(module, QRT_D2XX_LISTING);
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(lib.CanList());
    std::vector<FtDeviceInfo> devices;
    ASSERT_EQ(lib.ListDeviceInfo(&devices), kFtOk);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].serialNumber, "AB12");
    EXPECT_EQ(devices[0].description, "QRT USB Interface");
    EXPECT_EQ(devices[0].location, "0x21");
    EXPECT_TRUE(devices[0].mayOpen);
    EXPECT_EQ(devices[1].serialNumber, std::string(16, 'S'));
    EXPECT_EQ(devices[1].description, std::string(64, 'D'));
    EXPECT_FALSE(devices[1].mayOpen);  // open elsewhere
    state->listedCount = 100000;
    EXPECT_NE(lib.ListDeviceInfo(&devices), kFtOk);
    EXPECT_TRUE(devices.empty());

    state->listedCount = 2;
    ASSERT_EQ(lib.OpenBySerial("AB12"), kFtOk);
    EXPECT_EQ(state->openFlags, kFtOpenBySerialNumber);
    EXPECT_STREQ(state->openDescription, "AB12");
    EXPECT_EQ(lib.Close(), kFtOk);
    // Another chip of the family opened by its serial number is closed again at once, with
    // nothing sent, and reads as no device.
    const std::uint32_t closes = state->closes;
    EXPECT_EQ(lib.OpenBySerial(std::string(16, 'S').c_str()), kFtDeviceNotFound);
    EXPECT_EQ(state->closes, closes + 1);
    EXPECT_EQ(state->writtenLength, 0u);
    EXPECT_EQ(lib.OpenBySerial("ZZ99"), kFtDeviceNotFound);
    std::uint32_t queued = 0;
    EXPECT_EQ(lib.GetQueueStatus(&queued), kFtInvalidHandle);
    EXPECT_TRUE(reports.texts.empty());
    CloseLibrary(module);

    D2xxLibrary plain(QRT_D2XX_FIXTURE, reports.Sink());
    ASSERT_TRUE(plain.Load());
    EXPECT_FALSE(plain.CanList());
    EXPECT_EQ(plain.ListDeviceInfo(&devices), kFtNotSupported);

    EXPECT_TRUE(reports.texts.empty());
}

// The listing that picks what to flash reads the strings and locations through FT_ListDevices,
// which opens no chip (FTDI's FT_CreateDeviceInfoList opens each one that is not open), and so
// knows nothing of the open state. Its three answers are taken only when the serial numbers,
// read again after them, are unchanged; a bus that keeps changing, a library that refuses
// FT_LIST_ALL or a count beyond any bus gets the full listing.
TEST(D2xxLibrary, TheQuickListingOpensNoChipAndFallsBackToTheFullOne) {
    Reports reports;
    D2xxLibrary lib(QRT_D2XX_LISTING, reports.Sink());
    ASSERT_TRUE(lib.Load()) << lib.LoadError();
    void* module = nullptr;
    D2xxFixtureState* state = FixtureState(module, QRT_D2XX_LISTING);
    ASSERT_NE(state, nullptr);

    std::vector<FtDeviceInfo> devices;
    ASSERT_EQ(lib.ListAttached(&devices), kFtOk);
    EXPECT_EQ(state->fullListings, 0u);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].serialNumber, "AB12");
    EXPECT_EQ(devices[0].description, "QRT USB Interface");
    EXPECT_EQ(devices[0].location, "0x21");
    EXPECT_EQ(devices[1].serialNumber, std::string(16, 'S'));
    EXPECT_EQ(devices[1].description, std::string(64, 'D'));
    EXPECT_EQ(devices[1].location, "0x22");
    EXPECT_TRUE(devices[1].mayOpen);  // open elsewhere, which only the full listing tells

    // One change under the listing: read again, still without opening a chip.
    state->serialListings = 0;
    state->changingSerialListings = 1;
    ASSERT_EQ(lib.ListAttached(&devices), kFtOk);
    EXPECT_EQ(state->fullListings, 0u);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].serialNumber, "AB12");

    struct Case {
        const char* what;
        std::uint32_t refused, changing, count;
        FtStatus status;
    };
    for (const Case& c : {Case{"a bus that keeps changing", 0, 1000, 2, kFtOk},
                          Case{"FT_LIST_ALL refused", 1, 0, 2, kFtOk},
                          Case{"a count beyond any bus", 0, 0, 100000, kFtIoError}}) {
        SCOPED_TRACE(c.what);
        state->listAllRefused = c.refused;
        state->serialListings = 0;
        state->changingSerialListings = c.changing;
        state->listedCount = c.count;
        state->fullListings = 0;
        EXPECT_EQ(lib.ListAttached(&devices), c.status);
        EXPECT_EQ(state->fullListings, 1u);
        if (c.status == kFtOk) {
            ASSERT_EQ(devices.size(), 2u);
            EXPECT_EQ(devices[0].serialNumber, "AB12");
            EXPECT_FALSE(devices[1].mayOpen);  // the full listing's open state
        } else {
            EXPECT_TRUE(devices.empty());
        }
    }
    EXPECT_TRUE(reports.texts.empty());
    CloseLibrary(module);

    D2xxLibrary plain(QRT_D2XX_FIXTURE, reports.Sink());
    ASSERT_TRUE(plain.Load());
    EXPECT_EQ(plain.ListAttached(&devices), kFtNotSupported);
}

}  // namespace
}  // namespace qrt::test
