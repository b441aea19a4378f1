// The FT232R at the USB level on its own, over the simulated device on a manual clock: its
// descriptors, the interface and kernel-driver states, the vendor requests, bulk-in packets by
// the latency timer's rules, and a new enumeration after an unplug.
#include "sim/usb/ft232r.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/manual_clock.h"

namespace qrt::sim::usb {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kVendorOut = 0x40;
constexpr std::uint8_t kVendorIn = 0xC0;
constexpr std::uint8_t kStandardIn = 0x80;

struct Rig {
    explicit Rig(std::string_view plan = "")
        : device(*FaultPlan::Parse(plan, nullptr), clock.Function()),
          chip(device, ChipIdentity{}, [this](const std::string& line) { log.push_back(line); }) {}

    int Out(std::uint8_t request, std::uint16_t value, std::uint16_t index = 1) {
        return chip.Control(chip.Generation(), kVendorOut, request, value, index, {});
    }
    Bytes In(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
             std::uint16_t index, std::size_t length) {
        Bytes data(length);
        const int n = chip.Control(chip.Generation(), requestType, request, value, index, data);
        if (n < 0) return {};
        data.resize(static_cast<std::size_t>(n));
        return data;
    }
    // The packet a host asking from now on receives, and when.
    std::pair<SimDevice::TimePoint, Bytes> Packet(std::size_t room = 64) {
        const auto due = chip.PacketDue(chip.Generation(), clock.Now());
        EXPECT_TRUE(due);
        if (!due) return {};
        return {*due, chip.SendPacket(chip.Generation(), *due, room).value_or(Bytes{})};
    }

    ManualClock clock;
    SimDevice device;
    std::vector<std::string> log;
    Ft232r chip;
    const char owner = 0;
};

TEST(Ft232r, DescribesItselfAsAnFt232rWithOneBulkPairAndItsThreeStrings) {
    Rig rig;
    const libusb_device_descriptor d = rig.chip.DeviceDescriptor();
    EXPECT_EQ(d.idVendor, 0x0403);
    EXPECT_EQ(d.idProduct, 0x6001);
    EXPECT_EQ(d.bcdDevice, 0x0600);
    EXPECT_EQ(d.bNumConfigurations, 1);
    const Bytes config = rig.chip.ConfigurationBytes();
    ASSERT_EQ(config.size(), 32u);
    EXPECT_EQ(config[2], 32);  // wTotalLength
    EXPECT_EQ(config[18 + 2], 0x81);
    EXPECT_EQ(config[25 + 2], 0x02);
    EXPECT_EQ(rig.chip.String(1), "FTDI");
    EXPECT_EQ(rig.chip.String(2), "QRT USB Interface");
    EXPECT_EQ(rig.chip.String(3), "QRT00001");
    EXPECT_FALSE(rig.chip.String(4));
    // The same through GET_DESCRIPTOR: the device descriptor and the product in UTF-16LE.
    EXPECT_EQ(rig.In(kStandardIn, 0x06, 0x0100, 0, 18).size(), 18u);
    const Bytes product = rig.In(kStandardIn, 0x06, 0x0302, 0x0409, 255);
    ASSERT_EQ(product.size(), 2u + 2 * 17);
    EXPECT_EQ(product[2], 'Q');
    EXPECT_EQ(product[3], 0);
    EXPECT_EQ(rig.In(kStandardIn, 0x06, 0x0300, 0, 4), (Bytes{4, 3, 0x09, 0x04}));
}

// A string longer than a descriptor carries is cut where the descriptor's one-byte length ends,
// the same for both ways of reading it; every byte is one character.
TEST(Ft232r, AStringLongerThanADescriptorHoldsIsCutWhereItEnds) {
    ManualClock clock;
    SimDevice device({}, clock.Function());
    ChipIdentity identity;
    identity.serial = std::string(200, 'S');
    identity.serial[0] = '\xff';
    identity.product = "Q\x1b";
    Ft232r chip(device, identity, [](const std::string&) {});
    EXPECT_EQ(chip.String(3)->size(), Ft232r::kMaxStringCharacters);
    Bytes data(255);
    const int n = chip.Control(chip.Generation(), kStandardIn, 0x06, 0x0303, 0x0409, data);
    ASSERT_EQ(n, 2 + 2 * static_cast<int>(Ft232r::kMaxStringCharacters));
    EXPECT_EQ(data[0], n);  // bLength: 254
    EXPECT_EQ(data[2], 0xFF);
    EXPECT_EQ(data[3], 0);
    EXPECT_EQ(chip.String(2), "Q\x1b");
}

TEST(Ft232r, TheInterfaceIsTheKernelDriversUntilDetachedAndComesBackAfterAnAutoDetach) {
    Rig rig;
    const std::uint64_t gen = rig.chip.Generation();
    const char other = 0;
    EXPECT_EQ(rig.chip.KernelDriverActive(gen, 0), 1);
    EXPECT_EQ(rig.chip.Claim(gen, &rig.owner, 0, false), LIBUSB_ERROR_BUSY);
    EXPECT_EQ(rig.chip.BulkAccess(gen, &rig.owner), LIBUSB_ERROR_BUSY);
    EXPECT_EQ(rig.chip.Claim(gen, &rig.owner, 1, true), LIBUSB_ERROR_NOT_FOUND);
    EXPECT_EQ(rig.chip.Claim(gen, &rig.owner, 0, true), LIBUSB_SUCCESS);
    EXPECT_EQ(rig.chip.KernelDriverActive(gen, 0), 0);
    EXPECT_EQ(rig.chip.Claim(gen, &other, 0, true), LIBUSB_ERROR_BUSY);
    EXPECT_EQ(rig.chip.Release(gen, &other, 0), LIBUSB_ERROR_NOT_FOUND);
    EXPECT_EQ(rig.chip.Release(gen, &rig.owner, 0), LIBUSB_SUCCESS);
    EXPECT_EQ(rig.chip.KernelDriverActive(gen, 0), 1);
    // Detached by hand it stays detached; the first transfer of a handle then claims it.
    EXPECT_EQ(rig.chip.DetachKernelDriver(gen, 0), LIBUSB_SUCCESS);
    EXPECT_EQ(rig.chip.DetachKernelDriver(gen, 0), LIBUSB_ERROR_NOT_FOUND);
    EXPECT_EQ(rig.chip.BulkAccess(gen, &other), LIBUSB_SUCCESS);
    EXPECT_EQ(rig.chip.Claim(gen, &rig.owner, 0, true), LIBUSB_ERROR_BUSY);
    rig.chip.Forget(&other);
    EXPECT_EQ(rig.chip.KernelDriverActive(gen, 0), 0);
    EXPECT_EQ(rig.chip.AttachKernelDriver(gen, 0), LIBUSB_SUCCESS);
    EXPECT_THAT(rig.log, ElementsAre("detach 0 (auto)", "claim 0", "release 0", "attach 0 (auto)",
                                     "detach 0", "claim 0 (by the first transfer)",
                                     "release 0 (handle closed)", "attach 0"));
}

TEST(Ft232r, TakesTheVendorRequestsItsDriversSendAndStallsOnOthers) {
    Rig rig;
    // libftdi's 9600 and 115200 baud and the top rate; 8N1; no flow control; DTR and RTS up.
    EXPECT_EQ(rig.Out(Ft232r::kSetBaudRate, 0x4138, 0), LIBUSB_SUCCESS);
    EXPECT_EQ(rig.chip.CurrentSettings().baud, 9600);
    EXPECT_EQ(BaudFromDivisor(0x001A, 0), 115385);  // 115200 within the chip's 3 MHz / 26
    EXPECT_EQ(BaudFromDivisor(0, 0), 3'000'000);
    EXPECT_EQ(rig.Out(Ft232r::kSetData, 0x0008), LIBUSB_SUCCESS);
    EXPECT_EQ(rig.Out(Ft232r::kSetFlowCtrl, 0, 0x0101), LIBUSB_SUCCESS);
    EXPECT_EQ(rig.Out(Ft232r::kModemCtrl, 0x0303), LIBUSB_SUCCESS);
    EXPECT_TRUE(rig.chip.CurrentSettings().dtr);
    EXPECT_TRUE(rig.chip.CurrentSettings().rts);
    // The latency timer, set and read back; 0 is taken as 1 ms.
    EXPECT_EQ(rig.Out(Ft232r::kSetLatencyTimer, 2), LIBUSB_SUCCESS);
    EXPECT_EQ(rig.In(kVendorIn, Ft232r::kGetLatencyTimer, 0, 1, 1), Bytes{2});
    EXPECT_EQ(rig.device.LatencyTimer(), 2ms);
    EXPECT_EQ(rig.Out(Ft232r::kSetLatencyTimer, 0), LIBUSB_SUCCESS);
    EXPECT_EQ(rig.device.LatencyTimer(), 1ms);
    EXPECT_EQ(rig.In(kVendorIn, Ft232r::kPollModemStatus, 0, 1, 2),
              (Bytes{Ft232r::kModemStatus0, Ft232r::kModemStatus1}));
    // Reset and the two purges; an unknown request and an unknown reset value stall.
    EXPECT_EQ(rig.Out(Ft232r::kReset, 0), LIBUSB_SUCCESS);
    EXPECT_EQ(rig.Out(Ft232r::kReset, 1), LIBUSB_SUCCESS);
    EXPECT_EQ(rig.Out(Ft232r::kReset, 2), LIBUSB_SUCCESS);
    EXPECT_EQ(rig.Out(Ft232r::kReset, 3), LIBUSB_ERROR_PIPE);
    EXPECT_EQ(rig.Out(0x55, 0), LIBUSB_ERROR_PIPE);
    EXPECT_EQ(rig.device.ChipResets(), 1);
    EXPECT_THAT(rig.log, ElementsAre("baud 9600", "data 8N1", "flow rts-cts", "modem dtr=1 rts=1",
                                     "latency 2", "get latency 2", "latency 1", "reset", "purge tx",
                                     "purge rx", "stall: request type 0x40 request 0x00",
                                     "stall: request type 0x40 request 0x55"));
}

// Every packet is the two status bytes and at most 62 data bytes: a reply waits for the timer and
// comes in a short packet, an idle chip sends its status alone, a long reply comes in full
// packets at once and its tail at the timer.
TEST(Ft232r, BulkInPacketsFollowTheLatencyTimer) {
    Rig rig("overlong-reply:2");
    const std::uint64_t gen = rig.chip.Generation();
    ASSERT_EQ(rig.chip.Claim(gen, &rig.owner, 0, true), LIBUSB_SUCCESS);
    ASSERT_EQ(rig.Out(Ft232r::kReset, 0), LIBUSB_SUCCESS);
    ASSERT_EQ(rig.Out(Ft232r::kSetLatencyTimer, 16), LIBUSB_SUCCESS);
    const SimDevice::TimePoint t0 = rig.clock.Now();

    const Bytes request = EncodeFrame(Bytes{0x00, 0x02});
    EXPECT_EQ(rig.chip.BulkOut(gen, &rig.owner, request), static_cast<int>(request.size()));
    auto [at, packet] = rig.Packet();
    EXPECT_EQ(at, t0 + 16ms);
    ASSERT_EQ(packet.size(), 2u + 11u);
    EXPECT_EQ(packet[0], Ft232r::kModemStatus0);
    EXPECT_EQ(packet[1], Ft232r::kModemStatus1);
    EXPECT_EQ(Bytes(packet.begin() + 2, packet.end()), EncodeFrame(Bytes{0x00, 0x02, 1, 5, 2, 3}));

    rig.clock.Advance(16ms);
    std::tie(at, packet) = rig.Packet();
    EXPECT_EQ(at, t0 + 32ms);
    EXPECT_EQ(packet.size(), 2u);  // status only

    rig.clock.Advance(40ms);  // the timer ran out while nobody asked: the next ask is answered
    rig.chip.BulkOut(gen, &rig.owner, request);  // its reply is padded to 251 bytes
    std::tie(at, packet) = rig.Packet();
    EXPECT_EQ(at, rig.clock.Now());
    EXPECT_EQ(packet.size(), 64u);
    std::size_t total = packet.size() - 2;
    for (;;) {
        std::tie(at, packet) = rig.Packet();
        total += packet.size() - 2;
        if (packet.size() < 64) break;
    }
    EXPECT_EQ(at, rig.clock.Now() + 16ms);  // the tail waited for the timer
    EXPECT_GT(total, 251u);

    // A host with room for less than the reply gets what fits; the rest waits for its packet.
    rig.chip.BulkOut(gen, &rig.owner, request);
    const auto due = rig.chip.PacketDue(gen, rig.clock.Now());
    ASSERT_TRUE(due);
    EXPECT_EQ(rig.chip.SendPacket(gen, *due, 5).value_or(Bytes{}).size(), 5u);
    EXPECT_EQ(rig.chip.SendPacket(gen, *due + 16ms, 64).value_or(Bytes{}).size(), 2u + 8u);
}

TEST(Ft232r, AnUnplugEndsTheEnumerationAndTheDeviceComesBackFromPowerOn) {
    Rig rig("unplug-block:0/50");
    const std::uint64_t gen = rig.chip.Generation();
    ASSERT_EQ(rig.chip.Claim(gen, &rig.owner, 0, true), LIBUSB_SUCCESS);
    ASSERT_EQ(rig.Out(Ft232r::kSetBaudRate, 0x001A, 0), LIBUSB_SUCCESS);
    ASSERT_EQ(rig.Out(Ft232r::kSetLatencyTimer, 2), LIBUSB_SUCCESS);
    Bytes block{0x02, 0x02, 0x00, 0x00};
    block.resize(68, 0x5A);
    const Bytes frame = EncodeFrame(block);
    EXPECT_EQ(rig.chip.BulkOut(gen, &rig.owner, frame), static_cast<int>(frame.size()));
    EXPECT_FALSE(rig.chip.Present());
    EXPECT_FALSE(rig.chip.PacketDue(gen, rig.clock.Now()));
    EXPECT_EQ(rig.chip.BulkOut(gen, &rig.owner, frame), LIBUSB_ERROR_NO_DEVICE);
    EXPECT_EQ(rig.chip.Control(gen, kVendorOut, Ft232r::kReset, 0, 1, {}), LIBUSB_ERROR_NO_DEVICE);
    EXPECT_EQ(rig.chip.Claim(gen, &rig.owner, 0, true), LIBUSB_ERROR_NO_DEVICE);

    rig.clock.Advance(50ms);
    ASSERT_TRUE(rig.chip.Present());
    const std::uint64_t next = rig.chip.Generation();
    EXPECT_NE(next, gen);
    EXPECT_EQ(rig.chip.KernelDriverActive(next, 0), 1);
    EXPECT_EQ(rig.chip.CurrentSettings().baud, 9600);
    EXPECT_EQ(rig.In(kVendorIn, Ft232r::kGetLatencyTimer, 0, 1, 1), Bytes{16});
    EXPECT_EQ(rig.chip.Release(gen, &rig.owner, 0), LIBUSB_ERROR_NO_DEVICE);
}

}  // namespace
}  // namespace qrt::sim::usb
