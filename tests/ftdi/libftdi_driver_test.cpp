// The libftdi back-end's own logic against the fake libftdi: device count, open by product
// string, access refusal, the receive buffer behind the queue count, whole-frame writes,
// time-outs, reset, the kernel driver around open and close, and close.
#include "link/libftdi/libftdi_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/driver_choice.h"
#include "fake_libftdi.h"
#include "link/usb_thread.h"

namespace qrt::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr const char* kDescription = qrt::kDeviceDescription;

FakeDevice Product(std::string product, std::uint16_t productId = 0x6001) {
    FakeDevice device;
    device.product = std::move(product);
    device.productId = productId;
    return device;
}

class LibftdiDriverTest : public ::testing::Test {
protected:
    void TearDown() override {
        driver.reset();
        EXPECT_THAT(fake.misuses, IsEmpty());
        EXPECT_EQ(fake.liveLists, 0) << "a device list was not freed";
        EXPECT_EQ(fake.liveHandles, 0) << "a libusb handle was not closed";
        EXPECT_EQ(fake.contextsFreed, fake.contextsMade);
    }

    // One matching device on the bus, opened.
    FakeDevice& OpenOne() {
        FakeDevice& device = fake.AddDevice();
        EXPECT_EQ(driver->OpenEx(kDescription), kFtOk);
        return device;
    }

    std::uint32_t Queue() {
        std::uint32_t n = 0xDEAD;
        EXPECT_EQ(driver->GetQueueStatus(&n), kFtOk);
        return n;
    }

    std::uint8_t ReadByte() {
        std::uint8_t byte = 0;
        std::uint32_t returned = 0;
        EXPECT_EQ(driver->Read(&byte, 1, &returned), kFtOk);
        EXPECT_EQ(returned, 1u);
        return byte;
    }

    FakeLibftdi fake;
    LibftdiApi api = FakeLibftdi::Api();
    std::unique_ptr<LibftdiDriver> driver = std::make_unique<LibftdiDriver>(api);
};

// --- device count ---

// Every device of the chip's vendor counts, whatever its product ID, as the udev rule accepts any
// of them that carries the product string; other vendors' devices do not.
TEST_F(LibftdiDriverTest, CountsEveryAttachedDeviceOfTheChipVendor) {
    for (std::uint16_t pid : {0x6001, 0x6010, 0x6011, 0x6014, 0x6015, 0x6001, 0x6016, 0xABCD}) {
        fake.AddDevice(Product("anything", pid));
    }
    FakeDevice foreign = Product(kDescription);
    foreign.vendorId = 0x1234;
    fake.AddDevice(foreign);

    std::uint32_t count = 0;
    ASSERT_EQ(driver->ListDevices(&count), kFtOk);
    EXPECT_EQ(count, 8u);
    // One listing of the bus, and counting opens nothing.
    EXPECT_EQ(fake.Count("libusb_get_device_list"), 1);
    EXPECT_EQ(fake.Count("libusb_open") + fake.Count("ftdi_usb_open_dev"), 0);
}

TEST_F(LibftdiDriverTest, FailedListingOrContextLeavesTheCountAlone) {
    fake.AddDevice();
    fake.listError = LIBUSB_ERROR_IO;
    std::uint32_t count = 77;
    EXPECT_NE(driver->ListDevices(&count), kFtOk);
    EXPECT_EQ(count, 77u);
    EXPECT_EQ(driver->OpenEx(kDescription), kFtDeviceNotFound);

    fake.listError.reset();
    fake.failNew = true;
    auto fresh = std::make_unique<LibftdiDriver>(api);
    EXPECT_NE(fresh->ListDevices(&count), kFtOk);
    EXPECT_NE(fresh->OpenEx(kDescription), kFtOk);
    EXPECT_EQ(count, 77u);
    // The context is tried again on the next call.
    fake.failNew = false;
    driver.reset();  // the first driver's context goes, so the fresh one may make its own
    EXPECT_EQ(fresh->ListDevices(&count), kFtOk);
    EXPECT_EQ(count, 1u);
    fresh.reset();
}

// --- open by description ---

struct OpenCase {
    const char* name;
    std::vector<FakeDevice> devices;
    FtStatus status;
    int openedIndex;  // -1: none
    bool accessDenied;
    int openAttempts;  // ftdi_usb_open_dev calls: only devices whose string matched
};

FakeDevice WithAccessError(FakeDevice device, std::optional<std::string> system = {}) {
    device.openResult = LIBUSB_ERROR_ACCESS;
    device.systemProduct = std::move(system);
    return device;
}

FakeDevice With(FakeDevice device, int FakeDevice::*field, int value) {
    device.*field = value;
    return device;
}

TEST_F(LibftdiDriverTest, OpensTheFirstDeviceWhoseProductStringMatchesExactly) {
    constexpr FtStatus kOk = kFtOk;
    constexpr FtStatus kNotFound = kFtDeviceNotFound;
    constexpr FtStatus kNotOpened = kFtDeviceNotOpened;
    FakeDevice noString = Product(kDescription);
    noString.productIndex = 0;
    FakeDevice foreignVendor = Product(kDescription);
    foreignVendor.vendorId = 0x1234;
    const FakeDevice ours = Product(kDescription);

    const std::vector<OpenCase> cases = {
        {"exact match", {ours}, kOk, 0, false, 1},
        {"trailing space", {Product("QRT USB Interface ")}, kNotFound, -1, false, 0},
        {"channel suffix", {Product("QRT USB Interface A")}, kNotFound, -1, false, 0},
        {"case differs", {Product("qrt usb interface")}, kNotFound, -1, false, 0},
        {"prefix only", {Product("QRT USB Interfac")}, kNotFound, -1, false, 0},
        {"no product string", {noString}, kNotFound, -1, false, 0},
        {"foreign vendor", {foreignVendor}, kNotFound, -1, false, 0},
        {"another device first", {Product("FT232R USB UART"), ours}, kOk, 1, false, 1},
        {"ours on another product ID", {Product(kDescription, 0x6015)}, kOk, 0, false, 1},
        {"ours on a product ID of its own", {Product(kDescription, 0x6016)}, kOk, 0, false, 1},
        {"string read fails, then ours",
         {With(ours, &FakeDevice::stringResult, LIBUSB_ERROR_PIPE), ours},
         kOk,
         1,
         false,
         1},
        {"descriptor fails, then ours",
         {With(ours, &FakeDevice::descriptorResult, LIBUSB_ERROR_IO), ours},
         kOk,
         1,
         false,
         1},
        {"no access, system silent", {WithAccessError(ours)}, kNotOpened, -1, true, 0},
        {"no access, system names ours",
         {WithAccessError(ours, kDescription)},
         kNotOpened,
         -1,
         true,
         0},
        {"no access, system names another",
         {WithAccessError(ours, "FT232R USB UART")},
         kNotFound,
         -1,
         false,
         0},
        {"no access to one, ours opens", {WithAccessError(ours), ours}, kOk, 1, false, 1},
        {"open refused for permission",
         {With(ours, &FakeDevice::openDevResult, -8)},
         kNotOpened,
         -1,
         true,
         1},
        {"open fails, interface busy",
         {With(ours, &FakeDevice::openDevResult, -5)},
         kNotOpened,
         -1,
         false,
         1},
        {"first open fails, second opens",
         {With(ours, &FakeDevice::openDevResult, -5), ours},
         kOk,
         1,
         false,
         2},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLibftdi bus;  // each case on a bus of its own; the fixture's fake is back after it
        LibftdiApi table = FakeLibftdi::Api();
        {
            LibftdiDriver ftdi(table);
            for (const FakeDevice& d : c.devices) bus.AddDevice(d);
            EXPECT_EQ(ftdi.OpenEx(kDescription), c.status);
            EXPECT_EQ(ftdi.AccessDenied(), c.accessDenied);
            EXPECT_EQ(bus.Count("ftdi_usb_open_dev"), c.openAttempts);
            if (c.openedIndex < 0) {
                EXPECT_EQ(bus.openDevice, nullptr);
            } else {
                EXPECT_EQ(bus.openDevice, &bus.devices[static_cast<std::size_t>(c.openedIndex)]);
            }
            // Every failed open is followed by a close that leaves the context clean.
            const int failedOpens = c.openAttempts - (c.openedIndex < 0 ? 0 : 1);
            EXPECT_EQ(bus.Count("ftdi_usb_close"), failedOpens);
        }
        EXPECT_THAT(bus.misuses, IsEmpty());
        EXPECT_EQ(bus.liveLists, 0);
        EXPECT_EQ(bus.liveHandles, 0);
    }
}

// A string as long as libusb hands out (255 bytes and its NUL), with control bytes and a NUL of
// its own, is listed whole: the returned length ends it, and nothing is read past the buffer.
TEST_F(LibftdiDriverTest, TheLongestStringIsListedWholeWithEveryByte) {
    std::string product(255, 'P');
    product[0] = '\x1b';
    product[100] = '\0';
    product[254] = '\x7f';
    fake.AddDevice(Product(product));
    fake.AddDevice(Product(kDescription));
    std::vector<FtDeviceInfo> devices;
    ASSERT_EQ(driver->ListDeviceInfo(&devices), kFtOk);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].description, product);
    EXPECT_EQ(devices[1].description, kDescription);
    // Its prefix up to the NUL is not it.
    EXPECT_EQ(driver->OpenEx(product.c_str()), kFtDeviceNotFound);
}

TEST_F(LibftdiDriverTest, AccessRefusalIsReportedUntilAnOpenSucceeds) {
    FakeDevice& device = fake.AddDevice(WithAccessError(Product(kDescription)));
    EXPECT_FALSE(driver->AccessDenied());
    EXPECT_EQ(driver->OpenEx(kDescription), kFtDeviceNotOpened);
    EXPECT_TRUE(driver->AccessDenied());
    EXPECT_TRUE(AccessDenied(*driver));  // as the programs ask it
    EXPECT_THAT(AccessFixText().Written(), HasSubstr(kUdevRuleFile));
    EXPECT_THAT(AccessFixText().Written(), HasSubstr("udevadm control --reload-rules"));
    EXPECT_THAT(AccessFixText().Written(), HasSubstr("replug"));

    device.openResult = 0;  // the rule is installed and the device replugged
    EXPECT_EQ(driver->OpenEx(kDescription), kFtOk);
    EXPECT_FALSE(driver->AccessDenied());
    EXPECT_FALSE(AccessDenied(*driver));
}

// --- receive buffer and queue count ---

TEST_F(LibftdiDriverTest, QueueCountIsTheFillOfTheOwnReceiveBuffer) {
    OpenOne();
    fake.reads = {{{'a', 'b', 'c'}}, {{}}, {{'d', 'e'}}};
    std::string got;
    std::vector<std::uint32_t> counts;
    for (int i = 0; i < 3; ++i) {
        counts.push_back(Queue());
        got += static_cast<char>(ReadByte());
    }
    counts.push_back(Queue());  // the chip had nothing this time
    for (int i = 0; i < 2; ++i) {
        counts.push_back(Queue());
        got += static_cast<char>(ReadByte());
    }
    counts.push_back(Queue());
    EXPECT_THAT(counts, ElementsAre(3, 2, 1, 0, 2, 1, 0));
    EXPECT_EQ(got, "abcde");
    // The chip is asked only when the buffer is empty: fills for 3, 0, 2 and the final 0.
    EXPECT_EQ(fake.Count("ReadTransfer"), 4);
    EXPECT_THAT(fake.readSizes, Each(static_cast<int>(LibftdiDriver::kReceiveBufferSize)));
}

TEST_F(LibftdiDriverTest, ReadHandsOutWhatHasArrivedWithoutWaitingForTheFullCount) {
    OpenOne();
    fake.reads = {{{1, 2, 3, 4, 5}}};
    std::uint8_t buffer[10] = {};
    std::uint32_t returned = 0;
    ASSERT_EQ(driver->Read(buffer, 3, &returned), kFtOk);
    EXPECT_EQ(returned, 3u);
    EXPECT_THAT(std::vector<std::uint8_t>(buffer, buffer + 3), ElementsAre(1, 2, 3));
    ASSERT_EQ(driver->Read(buffer, 10, &returned), kFtOk);
    EXPECT_EQ(returned, 2u);
    EXPECT_THAT(std::vector<std::uint8_t>(buffer, buffer + 2), ElementsAre(4, 5));
    ASSERT_EQ(driver->Read(buffer, 4, &returned), kFtOk);  // one fill, nothing came
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(fake.Count("ReadTransfer"), 2);
}

TEST_F(LibftdiDriverTest, ReadFailureBecomesANonZeroQueueStatusAfterTheBufferedBytes) {
    struct Case {
        int error;
        bool broken;
    };
    for (const Case c :
         {Case{LIBUSB_ERROR_NO_DEVICE, true}, Case{LIBUSB_ERROR_IO, true},
          Case{LIBUSB_ERROR_PIPE, true}, Case{LIBUSB_ERROR_OVERFLOW, true}, Case{-666, true},
          Case{LIBUSB_ERROR_TIMEOUT, false}, Case{LIBUSB_ERROR_INTERRUPTED, false}}) {
        SCOPED_TRACE(c.error);
        driver->Close();
        fake.devices.clear();
        ASSERT_EQ(fake.openDevice, nullptr);
        OpenOne();
        fake.reads = {{{0x0F, 0x0F}}, {{}, c.error}};
        EXPECT_EQ(Queue(), 2u);
        EXPECT_EQ(ReadByte(), 0x0F);
        EXPECT_EQ(Queue(), 1u);
        EXPECT_EQ(ReadByte(), 0x0F);
        std::uint32_t n = 0xDEAD;
        const FtStatus status = driver->GetQueueStatus(&n);
        if (c.broken) {
            EXPECT_NE(status, kFtOk);
        } else {
            EXPECT_EQ(status, kFtOk);
            EXPECT_EQ(n, 0u);
        }
    }
}

// --- write ---

TEST_F(LibftdiDriverTest, WriteSendsTheWholeFrameAcrossShortWrites) {
    OpenOne();
    const std::vector<std::uint8_t> frame = {0x0F, 0x0F, 1, 2, 3, 4, 5, 6, 0xF1, 0x04};
    fake.writeResults = {3, 2};  // then the rest at once
    std::uint32_t written = 0;
    ASSERT_EQ(driver->Write(frame.data(), static_cast<std::uint32_t>(frame.size()), &written),
              kFtOk);
    EXPECT_EQ(written, frame.size());
    EXPECT_THAT(fake.written, ElementsAreArray(frame));
    EXPECT_THAT(fake.writeSizes, ElementsAre(10, 7, 5));
}

TEST_F(LibftdiDriverTest, WriteThatStopsShortIsAFailureWithTheCountSent) {
    OpenOne();
    const std::vector<std::uint8_t> frame(50, 0xAA);
    struct Case {
        const char* name;
        std::deque<int> results;
        std::uint32_t written;
        int calls;
    };
    const std::vector<Case> cases = {
        {"no progress", {4, 0}, 4, 2},
        {"USB error", {4, -1}, 4, 2},
        {"one byte at a time, bounded", std::deque<int>(100, 1),
         static_cast<std::uint32_t>(LibftdiDriver::kMaxWriteCalls), LibftdiDriver::kMaxWriteCalls},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.writeResults = c.results;
        fake.writeSizes.clear();
        std::uint32_t written = 0xDEAD;
        EXPECT_NE(driver->Write(frame.data(), static_cast<std::uint32_t>(frame.size()), &written),
                  kFtOk);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(static_cast<int>(fake.writeSizes.size()), c.calls);
    }
}

// --- time-outs, reset ---

TEST_F(LibftdiDriverTest, TimeoutsReachEveryTransfer) {
    OpenOne();
    ASSERT_EQ(driver->SetTimeouts(USBThread::kReadTimeoutMs, USBThread::kWriteTimeoutMs), kFtOk);
    std::uint32_t n = 0;
    driver->GetQueueStatus(&n);
    const std::uint8_t byte = 0x42;
    driver->Write(&byte, 1, &n);
    EXPECT_THAT(fake.readTimeouts, ElementsAre(100));
    EXPECT_THAT(fake.writeTimeouts, ElementsAre(100));

    // libusb reads 0 as "no time-out"; the back-end never hands it on.
    ASSERT_EQ(driver->SetTimeouts(0, 0), kFtOk);
    driver->GetQueueStatus(&n);
    driver->Write(&byte, 1, &n);
    EXPECT_EQ(fake.readTimeouts.back(), 1);
    EXPECT_EQ(fake.writeTimeouts.back(), 1);
}

TEST_F(LibftdiDriverTest, ResetResetsTheChipAndDropsWhatWasReadBeforeIt) {
    OpenOne();
    fake.reads = {{{'x', 'y', 'z'}}};
    EXPECT_EQ(Queue(), 3u);
    EXPECT_EQ(driver->ResetDevice(), kFtOk);
    EXPECT_EQ(fake.Count("ftdi_usb_reset"), 1);
    EXPECT_EQ(Queue(), 0u);

    fake.resetResult = -1;
    EXPECT_NE(driver->ResetDevice(), kFtOk);
}

TEST_F(LibftdiDriverTest, LatencyTimerGoesToTheChipThroughLibftdi) {
    EXPECT_EQ(driver->SetLatencyTimer(2), kFtInvalidHandle);  // nothing open yet
    OpenOne();
    EXPECT_EQ(driver->SetLatencyTimer(2), kFtOk);
    EXPECT_EQ(driver->SetLatencyTimer(255), kFtOk);
    EXPECT_EQ(driver->SetLatencyTimer(0), kFtInvalidParameter);
    EXPECT_THAT(fake.latencies, ElementsAre(2, 255));
    fake.latencyResult = -2;  // the control transfer failed
    EXPECT_EQ(driver->SetLatencyTimer(16), kFtIoError);
}

// --- kernel driver, close, context ---

TEST_F(LibftdiDriverTest, SerialDriverIsDetachedWhileOpenAndGivenBackAfterClose) {
    FakeDevice& device = OpenOne();
    EXPECT_THAT(fake.detachModeAtOpen, ElementsAre(AUTO_DETACH_REATACH_SIO_MODULE));
    EXPECT_FALSE(device.kernelDriverBound);
    EXPECT_EQ(driver->Close(), kFtOk);
    EXPECT_TRUE(device.kernelDriverBound);
}

TEST_F(LibftdiDriverTest, DestroyingAnOpenDriverClosesTheDeviceBeforeFreeingTheContext) {
    FakeDevice& device = OpenOne();
    driver.reset();
    EXPECT_TRUE(device.kernelDriverBound);
    EXPECT_EQ(fake.contextsFreed, 1);
    ASSERT_GE(fake.calls.size(), 2u);
    EXPECT_EQ(fake.calls[fake.calls.size() - 2], "ftdi_usb_close");
    EXPECT_EQ(fake.calls.back(), "ftdi_free");
}

TEST_F(LibftdiDriverTest, CloseIsIdempotentAndNoCallReachesAClosedDevice) {
    OpenOne();
    EXPECT_EQ(driver->Close(), kFtOk);
    const std::size_t callsAtClose = fake.calls.size();
    EXPECT_EQ(driver->Close(), kFtInvalidHandle);

    std::uint32_t n = 0;
    std::uint8_t byte = 0;
    EXPECT_EQ(driver->GetQueueStatus(&n), kFtInvalidHandle);
    EXPECT_EQ(driver->Read(&byte, 1, &n), kFtInvalidHandle);
    EXPECT_EQ(driver->Write(&byte, 1, &n), kFtInvalidHandle);
    EXPECT_EQ(driver->ResetDevice(), kFtInvalidHandle);
    EXPECT_EQ(driver->SetTimeouts(100, 100), kFtInvalidHandle);
    EXPECT_EQ(driver->SetLatencyTimer(2), kFtInvalidHandle);
    EXPECT_EQ(fake.calls.size(), callsAtClose);
    EXPECT_EQ(fake.Count("ftdi_usb_close"), 1);
}

TEST_F(LibftdiDriverTest, NeverUsedDriverMakesNoContext) {
    EXPECT_EQ(driver->Close(), kFtInvalidHandle);
    driver.reset();
    EXPECT_THAT(fake.calls, IsEmpty());
}

TEST_F(LibftdiDriverTest, BrokenLinkClosesAndTheSameContextReopens) {
    FakeDevice& device = OpenOne();
    fake.reads = {{{}, LIBUSB_ERROR_NO_DEVICE}};
    std::uint32_t n = 0;
    EXPECT_NE(driver->GetQueueStatus(&n), kFtOk);
    EXPECT_EQ(driver->Close(), kFtOk);
    EXPECT_TRUE(device.kernelDriverBound);

    std::uint32_t count = 0;
    ASSERT_EQ(driver->ListDevices(&count), kFtOk);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(driver->OpenEx(kDescription), kFtOk);
    EXPECT_FALSE(device.kernelDriverBound);
    EXPECT_EQ(fake.contextsMade, 1);
}

TEST_F(LibftdiDriverTest, OpeningAgainClosesTheOpenDeviceFirst) {
    OpenOne();
    EXPECT_EQ(driver->OpenEx(kDescription), kFtOk);
    EXPECT_EQ(fake.Count("ftdi_usb_open_dev"), 2);
    EXPECT_EQ(fake.Count("ftdi_usb_close"), 1);
}

}  // namespace
}  // namespace qrt::test
