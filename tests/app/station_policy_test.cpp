// The production line's rules as tables: which attached devices are flashed and which are left
// alone and why, and a station's looks at the bus and the ends of its uploads, step by step: a
// unit flashed once while it stays, again after it was unplugged (also mid-upload), devices that
// cannot be told apart said once while they stay, and what the station holds staying bounded.
#include "app/station_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/device_text.h"
#include "link/ft_driver.h"

namespace qrt {
namespace {

// A device of a listing: "S1" a QRT USB Interface, "other:S1" another chip, "denied:" one whose
// serial number this user cannot read.
FtDeviceInfo Device(const std::string& entry, int port) {
    FtDeviceInfo device;
    device.location = "1-" + std::to_string(port);
    device.description = kDeviceDescription;
    device.mayOpen = true;
    if (entry.rfind("other:", 0) == 0) {
        device.description = "FT232R USB UART";
        device.serialNumber = entry.substr(6);
    } else if (entry == "denied:") {
        device.accessDenied = true;
        device.mayOpen = false;
    } else {
        device.serialNumber = entry;
    }
    return device;
}

std::vector<FtDeviceInfo> Listing(const std::vector<std::string>& specs) {
    std::vector<FtDeviceInfo> devices;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        devices.push_back(Device(specs[i], static_cast<int>(i) + 1));
    }
    return devices;
}

std::vector<std::string> Serials(const std::vector<FtDeviceInfo>& devices) {
    std::vector<std::string> serials;
    for (const FtDeviceInfo& device : devices) serials.push_back(device.serialNumber);
    return serials;
}

TEST(SortAttached, DevicesThatCannotBeToldApartAreLeftAloneWithTheirReason) {
    struct Row {
        const char* name;
        std::vector<std::string> listing;
        std::vector<std::string> flashable;
        std::vector<std::string> says;  // one part of each left-alone sentence, in order
    };
    const std::string nul("Q\0X", 3);
    const Row rows[] = {
        {"distinct", {"S1", "S2"}, {"S1", "S2"}, {}},
        {"other_chips_are_not_mentioned", {"other:A", "S1", "other:S1"}, {"S1"}, {}},
        {"shared_serial",
         {"S1", "S2", "S1"},
         {"S2"},
         {"at 1-1 is left alone: another attached device has its serial number S1",
          "at 1-3 is left alone: another attached device has its serial number S1"}},
        {"unreadable_serial",
         {"", "denied:"},
         {},
         {"at 1-1 is left alone: its serial number cannot be read.",
          "at 1-2 is left alone: its serial number cannot be read. "}},
        {"nul_byte", {nul, "S1"}, {"S1"}, {"its serial number Q\\x00X holds a NUL byte"}},
        {"nothing", {}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const AttachedQrt sorted = SortAttached(Listing(row.listing));
        EXPECT_EQ(Serials(sorted.flashable), row.flashable);
        ASSERT_EQ(sorted.leftAlone.size(), row.says.size());
        for (std::size_t i = 0; i < row.says.size(); ++i) {
            const std::string written = sorted.leftAlone[i].Written();
            EXPECT_NE(written.find(row.says[i]), std::string::npos) << written;
            // Never a raw control byte: every device string in its shown form.
            EXPECT_EQ(written.find('\0'), std::string::npos);
        }
    }
    // The access fix is part of the sentence only where this user may not open the device.
    const AttachedQrt denied = SortAttached(Listing({"denied:"}));
    ASSERT_EQ(denied.leftAlone.size(), 1u);
    EXPECT_GT(denied.leftAlone[0].Written().size(),
              SortAttached(Listing({""})).leftAlone[0].Written().size());
}

// One step of a station: a look at the bus with these devices attached, or the end of the upload
// of one serial number ("end S1"); what the look starts and how many warnings it says.
struct Step {
    std::vector<std::string> attached;
    std::string ended;
    std::vector<std::string> flash;
    std::size_t warnings = 0;
};

void Play(const char* name, const std::vector<Step>& steps) {
    SCOPED_TRACE(name);
    StationPolicy policy;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i + 1));
        const Step& step = steps[i];
        if (!step.ended.empty()) {
            policy.Ended(step.ended);
            continue;
        }
        const StationPolicy::Look look = policy.Attached(Listing(step.attached));
        EXPECT_EQ(Serials(look.flash), step.flash);
        EXPECT_EQ(look.warnings.size(), step.warnings);
    }
}

TEST(StationPolicy, EachUnitIsFlashedOnceWhileItStaysAndAgainAfterItWasUnplugged) {
    Play("appears_stays_leaves_comes_back",
         {{{"S1"}, {}, {"S1"}},
          {{"S1"}, {}, {}},
          {{}, "S1", {}},
          {{"S1"}, {}, {}},  // done, still plugged in: left alone
          {{}, {}, {}},      // unplugged
          {{"S1"}, {}, {"S1"}}});
    Play("unplugged_mid_upload_and_back_before_its_end",
         {{{"S1", "S2"}, {}, {"S1", "S2"}},
          {{"S2"}, {}, {}},  // S1 leaves the bus while its upload runs
          {{"S1", "S2"}, {}, {}},
          {{}, "S1", {}},
          {{"S1", "S2"}, {}, {"S1"}},  // a new plug-in: flashed again
          {{}, "S2", {}},
          {{"S1", "S2"}, {}, {}}});
    Play("unplugged_mid_upload_and_back_after_its_end",
         {{{"S1"}, {}, {"S1"}}, {{}, {}, {}}, {{}, "S1", {}}, {{}, {}, {}}, {{"S1"}, {}, {"S1"}}});
    Play("several_at_once_in_the_listings_order",
         {{{"S3", "S1", "other:X"}, {}, {"S3", "S1"}}, {{"S3", "S1", "S2"}, {}, {"S2"}}});
}

TEST(StationPolicy, DevicesLeftAloneAreSaidOnceWhileTheyStay) {
    Play("twins", {{{"T1", "T1"}, {}, {}, 2},
                   {{"T1", "T1"}, {}, {}, 0},
                   {{"T1"}, {}, {"T1"}, 0},  // one twin left: it can be told apart now
                   {{}, "T1", {}},
                   {{"T1", "T1"}, {}, {}, 2},  // the twin is back: said again
                   {{}, {}, {}, 0},
                   {{"", "T1", "T1"}, {}, {}, 3}});
    Play("a_running_unit_gets_a_twin",
         {{{"S1"}, {}, {"S1"}},
          {{"S1", "S1"}, {}, {}, 2},
          {{}, "S1", {}},
          {{"S1"}, {}, {"S1"}}});  // it was not attached alone while running: a new unit
}

TEST(StationPolicy, HoldsOnlyWhatIsAttachedOrRunning) {
    StationPolicy policy;
    for (int unit = 0; unit < 2000; ++unit) {
        const std::string serial = "P" + std::to_string(unit);
        ASSERT_EQ(Serials(policy.Attached(Listing({serial, "T", "T"})).flash),
                  std::vector<std::string>{serial});
        policy.Ended(serial);
        policy.Attached(Listing({"T", "T"}));  // pulled
    }
    // The twins' two warnings, nothing of the units it is done with.
    EXPECT_EQ(policy.Held(), 2u);
}

}  // namespace
}  // namespace qrt
