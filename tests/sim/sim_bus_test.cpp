// Several simulated devices on one bus: how a device is described on the command line and in the
// environment, and drivers of their own opening different devices, by description and by serial
// number, with the handle calls reaching the device each opened.
#include "sim/sim_bus.h"

#include <gtest/gtest.h>

#include "link/frame_codec.h"

namespace qrt::sim {
namespace {

struct DeviceCase {
    std::string text;
    bool valid;
    std::string serial;
    bool ownPlan;
};

TEST(BusDevice, SerialNumberOfAnyBytesAndOptionalPlan) {
    const DeviceCase cases[] = {
        {"QRT00002", true, "QRT00002", false},
        {"Q-2_b=noreply-block:3,latency:2", true, "Q-2_b", true},
        {"X=", true, "X", true},  // an empty plan: a healthy device
        {"", false, "", false},
        {"=noreply-block:3", false, "", false},
        {"A B", false, "", false},  // the space separates the environment's devices
        {"A\tB", false, "", false},
        {"A=bogus", false, "", false},
        // Any byte, written as the programs show device strings.
        {"A:B", true, "A:B", false},
        {"ABCDEFGHIJKLMNOP", true, "ABCDEFGHIJKLMNOP", false},
        {"Q\\x1b]0;x\\x07", true, "Q\x1b]0;x\x07", false},
        {"Q1\\x0aQ2\\x0dok", true, "Q1\nQ2\rok", false},
        {"Q\\xff", true, "Q\xff", false},
        {"Q\\xFE", true, "Q\xfe", false},
        {"a\\\\b", true, "a\\b", false},
        {"Q\\x3dX\\x20Y=silence", true, "Q=X Y", true},
        {"Q\\x00", true, std::string("Q\0", 2), false},
        {"Q\x1b", true, "Q\x1b", false},  // a raw byte stands for itself
        {"Q\\q", false, "", false},
        {"Q\\x4", false, "", false},
        {"\"\"", true, "", false},  // the empty serial number
        {"\"\"=silence", true, "", true},
        {"\\x22\\x22", true, "\"\"", false},
        {std::string(255, 'A'), true, std::string(255, 'A'), false},
        {std::string(256, 'A'), false, "", false},
    };
    for (const DeviceCase& c : cases) {
        std::string error;
        const auto entry = ParseBusDevice(c.text, &error);
        EXPECT_EQ(entry.has_value(), c.valid) << c.text;
        if (!entry) {
            EXPECT_FALSE(error.empty()) << c.text;
            for (const char byte : error) {
                EXPECT_FALSE(static_cast<unsigned char>(byte) < 0x20) << "raw byte in: " << error;
            }
            continue;
        }
        EXPECT_EQ(entry->serialNumber, c.serial) << c.text;
        EXPECT_EQ(entry->ownPlan, c.ownPlan) << c.text;
    }
    EXPECT_EQ(ParseBusDevice("Q=noreply-block:3", nullptr)->plan.ToString(),
              FaultPlan::Parse("noreply-block:3", nullptr)->ToString());
}

TEST(BusDevice, EverySerialNumberIsSpelledSoItReadsBack) {
    std::string every;
    for (int byte = 255; byte >= 1; --byte) every += static_cast<char>(byte);
    for (const std::string& serial :
         {std::string("QRT00042"), std::string(), std::string("\"\""), std::string("a=b c\td"),
          std::string("\\x41"), std::string("Q\x1b]0;x\x07\xff\n"), std::string("Q\0X", 3), every,
          std::string(255, '\xff')}) {
        const std::string spelling = BusSerialSpelling(serial);
        const auto entry = ParseBusDevice(spelling, nullptr);
        ASSERT_TRUE(entry.has_value()) << spelling;
        EXPECT_EQ(entry->serialNumber, serial) << spelling;
        EXPECT_FALSE(entry->ownPlan);
        const auto planned = ParseBusDevice(spelling + "=silence", nullptr);
        ASSERT_TRUE(planned.has_value()) << spelling;
        EXPECT_EQ(planned->serialNumber, serial);
        EXPECT_TRUE(planned->plan.silence);
    }
}

TEST(SimBus, EachDriverOpensADeviceOfItsOwn) {
    SimBus bus;
    SimDevice& first = bus.Add(BusDevice{"B1", {}, false});
    SimDevice& second = bus.Add(BusDevice{"B2", {}, false});
    auto a = bus.MakeDriver(), b = bus.MakeDriver(), c = bus.MakeDriver();

    std::uint32_t count = 0;
    ASSERT_EQ(a->ListDevices(&count), kFtOk);
    EXPECT_EQ(count, 2u);
    // By description: the first free device, then the next; none is left for a third.
    ASSERT_EQ(a->OpenEx(kDeviceDescription), kFtOk);
    ASSERT_EQ(b->OpenEx(kDeviceDescription), kFtOk);
    EXPECT_EQ(c->OpenEx(kDeviceDescription), kFtDeviceNotOpened);
    EXPECT_EQ(c->OpenBySerial("B1"), kFtDeviceNotOpened);
    EXPECT_EQ(c->OpenBySerial("B9"), kFtDeviceNotFound);

    std::vector<FtDeviceInfo> listed;
    ASSERT_EQ(c->ListDeviceInfo(&listed), kFtOk);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].serialNumber, "B1");
    EXPECT_EQ(listed[0].location, "0x1");
    EXPECT_EQ(listed[1].serialNumber, "B2");
    EXPECT_EQ(listed[1].description, kDeviceDescription);
    EXPECT_FALSE(listed[0].mayOpen);  // open devices are listed, as taken

    // The handle calls reach the device the driver opened.
    const auto& greeting = SimDevice::kDefaultLoader.greeting;
    const std::vector<std::uint8_t> frame = EncodeFrame(greeting);
    std::uint32_t written = 0;
    ASSERT_EQ(b->Write(frame.data(), static_cast<std::uint32_t>(frame.size()), &written), kFtOk);
    EXPECT_EQ(second.Greetings(), 1);
    EXPECT_EQ(first.Greetings(), 0);

    // Closed, a device opens again, by its serial number.
    EXPECT_EQ(a->Close(), kFtOk);
    EXPECT_EQ(a->Close(), kFtInvalidHandle);
    EXPECT_EQ(a->GetQueueStatus(&count), kFtInvalidHandle);
    EXPECT_EQ(c->OpenBySerial("B1"), kFtOk);
    EXPECT_TRUE(first.IsOpen());
    // A device off the bus is neither counted nor opened.
    c->Close();
    first.Unplug();
    ASSERT_EQ(a->ListDevices(&count), kFtOk);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(a->OpenBySerial("B1"), kFtDeviceNotFound);
}

}  // namespace
}  // namespace qrt::sim
