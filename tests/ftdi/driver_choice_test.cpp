// The back-end choice: the words, the forced choices, and the quiet fallback to libftdi1.
#include "app/driver_choice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/libftdi/libftdi_driver.h"

namespace qrt {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr const char* kMissingLibrary = "libqrt-no-such-d2xx.so";

TEST(DriverChoiceTest, ParsesTheChoiceWords) {
    struct Case {
        const char* text;
        std::optional<DriverChoice> choice;
    };
    for (const Case& c : {Case{"auto", DriverChoice::Auto}, Case{"d2xx", DriverChoice::D2xx},
                          Case{"libftdi", DriverChoice::Libftdi}, Case{"D2XX", DriverChoice::D2xx},
                          Case{"LibFtdi", DriverChoice::Libftdi}, Case{"", std::nullopt},
                          Case{"ftdi", std::nullopt}, Case{"libftdi1", std::nullopt},
                          Case{"d2xx ", std::nullopt}, Case{"d2x", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseDriverChoice(c.text), c.choice);
    }
    for (DriverChoice choice : {DriverChoice::Auto, DriverChoice::D2xx, DriverChoice::Libftdi}) {
        EXPECT_EQ(ParseDriverChoice(DriverChoiceName(choice)), choice);
    }
}

struct Made {
    std::unique_ptr<FtDriver> driver;
    std::string name;
    std::vector<std::string> reports;
    std::string printed;  // standard error while it was made
};

Made Make(DriverChoice choice, const std::string& library) {
    Made made;
    ::testing::internal::CaptureStderr();
    MadeDriver driver = MakeDeviceDriver(
        choice, [&](const std::string& text) { made.reports.push_back(text); }, library);
    made.driver = std::move(driver.driver);
    made.name = DriverChoiceName(driver.backEnd);
    made.printed = ::testing::internal::GetCapturedStderr();
    return made;
}

TEST(DriverChoiceTest, AutoFallsBackToLibftdiWithoutReportingTheMissingVendorLibrary) {
    Made made = Make(DriverChoice::Auto, kMissingLibrary);
    EXPECT_EQ(made.name, "libftdi");
    EXPECT_NE(dynamic_cast<LibftdiDriver*>(made.driver.get()), nullptr);
    EXPECT_THAT(made.reports, IsEmpty());
    EXPECT_EQ(made.printed, "");
}

TEST(DriverChoiceTest, AutoTakesTheVendorLibraryWhenItLoads) {
    Made made = Make(DriverChoice::Auto, QRT_STUB_D2XX_PATH);
    EXPECT_EQ(made.name, "d2xx");
    auto* d2xx = dynamic_cast<D2xxLibrary*>(made.driver.get());
    ASSERT_NE(d2xx, nullptr);
    EXPECT_TRUE(d2xx->Loaded());
    std::uint32_t count = 0;
    EXPECT_EQ(made.driver->ListDevices(&count), kFtOk);
    EXPECT_EQ(count, 7u);  // the stand-in's answer
    EXPECT_FALSE(AccessDenied(*made.driver));
}

TEST(DriverChoiceTest, ForcedVendorLibraryReportsAFailedLoadAndReadsAsNoDevice) {
    Made made = Make(DriverChoice::D2xx, kMissingLibrary);
    EXPECT_EQ(made.name, "d2xx");
    auto* d2xx = dynamic_cast<D2xxLibrary*>(made.driver.get());
    ASSERT_NE(d2xx, nullptr);
    EXPECT_FALSE(d2xx->Loaded());
    ASSERT_EQ(made.reports.size(), 1u);
    EXPECT_THAT(made.reports[0], HasSubstr(kMissingLibrary));
    std::uint32_t count = 0;
    EXPECT_NE(made.driver->ListDevices(&count), kFtOk);
    EXPECT_EQ(count, 0u);
}

TEST(DriverChoiceTest, ForcedLibftdiIgnoresAnInstalledVendorLibrary) {
    Made made = Make(DriverChoice::Libftdi, QRT_STUB_D2XX_PATH);
    EXPECT_EQ(made.name, "libftdi");
    EXPECT_NE(dynamic_cast<LibftdiDriver*>(made.driver.get()), nullptr);
    EXPECT_THAT(made.reports, IsEmpty());
}

TEST(DriverChoiceTest, ForcedVendorLibraryLoadsTheOneGiven) {
    Made made = Make(DriverChoice::D2xx, QRT_STUB_D2XX_PATH);
    EXPECT_EQ(made.name, "d2xx");
    auto* d2xx = dynamic_cast<D2xxLibrary*>(made.driver.get());
    ASSERT_NE(d2xx, nullptr);
    EXPECT_TRUE(d2xx->Loaded());
    EXPECT_THAT(made.reports, IsEmpty());
}

// The access fix follows where the rule is: installed (by the package or by hand), udev only
// has to read it again; nowhere, it has to be copied first. Both name the group grant.
TEST(DriverChoiceTest, AccessFixTextSaysWhatToDoWhereTheRuleIs) {
    namespace fs = std::filesystem;
    const fs::path base = fs::path(::testing::TempDir()) / "qrt_access_fix_text";
    fs::remove_all(base);
    const std::string packaged = (base / "usr-lib-udev").string();
    const std::string local = (base / "etc-udev").string();
    fs::create_directories(packaged);
    fs::create_directories(local);
    const std::vector<std::string> dirs{packaged, local};

    const std::string copyText = AccessFixText(dirs).Written();
    EXPECT_THAT(copyText, HasSubstr(std::string("copy ") + kUdevRuleFile));
    EXPECT_THAT(copyText, HasSubstr("/etc/udev/rules.d"));
    EXPECT_THAT(copyText, HasSubstr("udevadm control --reload-rules"));
    EXPECT_THAT(copyText, HasSubstr("replug"));
    EXPECT_THAT(copyText, HasSubstr("sudo usermod -aG plugdev $USER"));

    // A directory of the rule's name is no rule.
    fs::create_directories(fs::path(packaged) / kUdevRuleFile);
    EXPECT_EQ(AccessFixText(dirs).Written(), copyText);
    fs::remove_all(fs::path(packaged) / kUdevRuleFile);

    for (const std::string& dir : dirs) {
        SCOPED_TRACE(dir);
        const std::string rule = dir + "/" + kUdevRuleFile;
        std::ofstream(rule) << "# rule\n";
        const std::string text = AccessFixText(dirs).Written();
        EXPECT_THAT(text, HasSubstr(rule + " is installed"));
        EXPECT_THAT(text, HasSubstr("udevadm control --reload-rules && sudo udevadm trigger"));
        EXPECT_THAT(text, HasSubstr("replug"));
        EXPECT_THAT(text, Not(HasSubstr("copy")));
        EXPECT_THAT(text, HasSubstr("members of the group plugdev"));
        fs::remove(rule);
    }
    fs::remove_all(base);
}

}  // namespace
}  // namespace qrt
