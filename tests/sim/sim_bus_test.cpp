// Several simulated devices on one bus: how a device is described on the command line and in the
// environment, and drivers of their own opening different devices, by description and by serial
// number, with the handle calls reaching the device each opened.
#include "sim/sim_bus.h"

#include <gtest/gtest.h>

#include "link/frame_codec.h"

namespace qrt::sim {
namespace {

struct DeviceCase {
    const char* text;
    bool valid;
    const char* serial;
    bool ownPlan;
};

TEST(BusDevice, SerialNumberAndOptionalPlan) {
    const DeviceCase cases[] = {
        {"QRT00002", true, "QRT00002", false},
        {"Q-2_b=noreply-block:3,latency:2", true, "Q-2_b", true},
        {"X=", true, "X", true},  // an empty plan: a healthy device
        {"", false, "", false},
        {"=noreply-block:3", false, "", false},
        {"A B", false, "", false},
        {"A:B", false, "", false},
        {"ABCDEFGHIJKLMNOP", false, "", false},  // 16 characters
        {"A=bogus", false, "", false},
    };
    for (const DeviceCase& c : cases) {
        std::string error;
        const auto entry = ParseBusDevice(c.text, &error);
        EXPECT_EQ(entry.has_value(), c.valid) << c.text;
        if (!entry) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(entry->serialNumber, c.serial);
        EXPECT_EQ(entry->ownPlan, c.ownPlan) << c.text;
    }
    EXPECT_EQ(ParseBusDevice("Q=noreply-block:3", nullptr)->plan.ToString(),
              FaultPlan::Parse("noreply-block:3", nullptr)->ToString());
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
