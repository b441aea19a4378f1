// The back-end on the real libftdi1 and libusb, with no device opened: the real table is built
// and linked here, and every call that needs an open device fails cleanly without one.
#include <gtest/gtest.h>

#include "link/libftdi/libftdi_driver.h"

namespace qrt {
namespace {

TEST(RealLibftdiTest, WithNothingOpenTheDeviceCallsFailAndListingIsSafe) {
    LibftdiDriver driver;
    std::uint32_t n = 0;
    std::uint8_t byte = 0;
    EXPECT_EQ(driver.GetQueueStatus(&n), kFtInvalidHandle);
    EXPECT_EQ(driver.Read(&byte, 1, &n), kFtInvalidHandle);
    EXPECT_EQ(driver.Write(&byte, 1, &n), kFtInvalidHandle);
    EXPECT_EQ(driver.SetTimeouts(100, 100), kFtInvalidHandle);
    EXPECT_EQ(driver.ResetDevice(), kFtInvalidHandle);
    EXPECT_EQ(driver.SetLatencyTimer(2), kFtInvalidHandle);
    EXPECT_EQ(driver.Close(), kFtInvalidHandle);

    // Without a USB subsystem (a container) the context cannot be made and listing fails,
    // leaving the count alone; with one, the count is whatever is attached.
    std::uint32_t count = 0xC0FFEE;
    const FtStatus listed = driver.ListDevices(&count);
    RecordProperty("list_status", static_cast<int>(listed));
    if (listed == kFtOk) {
        EXPECT_LT(count, 128u);
    } else {
        EXPECT_EQ(count, 0xC0FFEEu);
    }
    EXPECT_NE(driver.OpenEx("no device answers to this description"), kFtOk);
    EXPECT_EQ(driver.Close(), kFtInvalidHandle);
}

}  // namespace
}  // namespace qrt
