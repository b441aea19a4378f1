// The Linux desktop files agree with the program: the udev rule grants the device the link
// opens, under the file name the access message gives; the desktop entry names the program and
// its icon; the icon exists as SVG and as a square PNG.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/driver_choice.h"
#include "link/ft_driver.h"
#include "link/libftdi/libftdi_driver.h"
#include "link/usb_thread.h"

namespace qrt {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

const std::filesystem::path kDir = QRT_RES_LINUX_DIR;

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

// The rule and the libftdi1 back-end agree on the device: FTDI's vendor ID with the product
// string, and no product ID, as the back-end tries every product ID of that vendor.
TEST(LinuxFilesTest, UdevRuleGivesTheSeatUserAndPlugdevTheDeviceTheLinkOpens) {
    const std::string name = kUdevRuleFile;
    // uaccess is applied by 73-seat-late.rules: the tag must be set by an earlier file.
    EXPECT_LT(std::stoi(name.substr(0, name.find('-'))), 73);
    const std::string rules = ReadAll(kDir / name);
    ASSERT_FALSE(rules.empty()) << (kDir / name);

    std::vector<std::string> ruleLines;
    for (const std::string& line : Split(rules, '\n')) {
        if (!line.empty() && line[0] != '#') ruleLines.push_back(line);
    }
    ASSERT_EQ(ruleLines.size(), 1u);
    // The rule's keys, split at ", ".
    std::vector<std::string> keys;
    std::string rest = ruleLines[0];
    for (std::size_t at; (at = rest.find(", ")) != std::string::npos; rest.erase(0, at + 2)) {
        keys.push_back(rest.substr(0, at));
    }
    keys.push_back(rest);
    EXPECT_THAT(keys, Contains("SUBSYSTEM==\"usb\""));
    char vendor[5];
    std::snprintf(vendor, sizeof vendor, "%04x", LibftdiDriver::kVendorId);
    EXPECT_THAT(keys, Contains("ATTR{idVendor}==\"" + std::string(vendor) + "\""));
    for (const std::string& key : keys) EXPECT_EQ(key.find("idProduct"), std::string::npos) << key;
    EXPECT_THAT(keys, Contains("ATTR{product}==\"" + std::string(qrt::kDeviceDescription) + "\""));
    EXPECT_THAT(keys, Contains("TAG+=\"uaccess\""));
    EXPECT_THAT(keys, Contains("GROUP=\"plugdev\""));
    EXPECT_THAT(keys, Contains("MODE=\"0660\""));
}

TEST(LinuxFilesTest, DesktopEntryStartsTheLoaderWithItsIcon) {
    const std::string entry = ReadAll(kDir / "qrt-loader.desktop");
    std::map<std::string, std::string> values;
    for (const std::string& line : Split(entry, '\n')) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    EXPECT_THAT(entry, HasSubstr("[Desktop Entry]\n"));
    EXPECT_EQ(values["Type"], "Application");
    EXPECT_EQ(values["Name"], "QRT USB Interface loader");
    EXPECT_EQ(values["Exec"], "qrt-loader");
    EXPECT_EQ(values["Icon"], "qrt-loader");
    const std::vector<std::string> categories = Split(values["Categories"], ';');
    EXPECT_THAT(categories, Contains("Utility"));
    EXPECT_THAT(categories, Contains("Electronics"));
}

TEST(LinuxFilesTest, IconIsAnSvgAndASquarePngRenderedFromIt) {
    const std::string svg = ReadAll(kDir / "qrt-loader.svg");
    EXPECT_THAT(svg, HasSubstr("<svg"));
    EXPECT_THAT(svg, HasSubstr("viewBox=\"0 0 256 256\""));

    const std::string png = ReadAll(kDir / "qrt-loader.png");
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    auto be32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(png[at + i]);
        return v;
    };
    EXPECT_EQ(be32(16), 256u);  // width
    EXPECT_EQ(be32(20), 256u);  // height
}

}  // namespace
}  // namespace qrt
