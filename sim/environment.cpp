// The simulated device configured from the environment; see environment.h.
#include "sim/environment.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "base/device_text.h"

namespace qrt::sim {

namespace {

void Warn(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

std::optional<std::pair<std::uint8_t, std::uint8_t>> VersionFromEnv(const char* name,
                                                                    const std::string& who,
                                                                    bool& ok) {
    const char* text = EnvironmentValue(name);
    if (!text || !*text) return std::nullopt;
    auto version = ParseVersion(text);
    if (!version) {
        Warn(who + ": " + name + "=\"" + text +
             "\" is not a version like 1.5; the device is absent.");
        ok = false;
    }
    return version;
}

// Whitespace-separated bytes of two hex digits each, exactly `count` of them.
std::optional<std::vector<std::uint8_t>> HexBytesOf(const char* text, std::size_t count) {
    std::vector<std::uint8_t> bytes;
    const char* at = text;
    for (;;) {
        while (*at == ' ' || *at == '\t') ++at;
        if (!*at) break;
        unsigned value = 0;
        int digits = 0;
        for (; std::isxdigit(static_cast<unsigned char>(*at)); ++at, ++digits) {
            const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(*at)));
            value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'A' + 10);
        }
        if (digits != 2 || (*at && *at != ' ' && *at != '\t')) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    if (bytes.size() != count) return std::nullopt;
    return bytes;
}

// The loader's greeting and marker: the device's defaults, with what the environment says.
protocol::LoaderBytes LoaderBytesFromEnv(const std::string& who, bool& ok) {
    protocol::LoaderBytes loader = SimDevice::kDefaultLoader;
    if (const char* text = EnvironmentValue("QRT_SIM_GREETING"); text && *text) {
        if (const auto bytes = HexBytesOf(text, loader.greeting.size())) {
            std::copy(bytes->begin(), bytes->end(), loader.greeting.begin());
        } else {
            Warn(who + ": QRT_SIM_GREETING=\"" + text +
                 "\" is not three bytes in hex like 51 52 54; the device is absent.");
            ok = false;
        }
    }
    if (const char* text = EnvironmentValue("QRT_SIM_MARKER"); text && *text) {
        if (const auto bytes = HexBytesOf(text, 1)) {
            loader.marker = bytes->front();
        } else {
            Warn(who + ": QRT_SIM_MARKER=\"" + text +
                 "\" is not one byte in hex like A5; the device is absent.");
            ok = false;
        }
    }
    return loader;
}

// An open log file; never closed, as the library that holds it is never unloaded.
struct LineFile {
    std::FILE* file = nullptr;
    std::mutex mutex;
};

}  // namespace

const char* EnvironmentValue(const char* name) {
    // getenv races only with a change of the environment. Nothing in the programs or in these
    // libraries changes it, and whatever sets it for them (a shell, a test, a benchmark) does so
    // before their first call: reading it from whichever thread makes that call is safe.
    return std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
}

namespace {

// One device as the environment describes it; `ownPlan` replaces QRT_SIM_PLAN's when given.
std::unique_ptr<SimDevice> ConfiguredDevice(const std::string& who,
                                            const std::optional<FaultPlan>& ownPlan, bool& ok) {
    FaultPlan plan;
    if (ownPlan) {
        plan = *ownPlan;
    } else if (const char* text = EnvironmentValue("QRT_SIM_PLAN")) {
        std::string error;
        if (auto parsed = FaultPlan::Parse(text, &error)) {
            plan = *parsed;
        } else {
            Warn(who + ": QRT_SIM_PLAN: " + error + "; the device is absent.");
            ok = false;
        }
    }
    const auto loader = VersionFromEnv("QRT_SIM_LOADER_VERSION", who, ok);
    const auto current = VersionFromEnv("QRT_SIM_CURRENT_VERSION", who, ok);
    const protocol::LoaderBytes loaderBytes = LoaderBytesFromEnv(who, ok);
    if (!ok) {
        plan = FaultPlan{};
        plan.absent = true;
    }
    auto device = std::make_unique<SimDevice>(plan);
    device->SetLoaderBytes(loaderBytes);
    if (loader) device->SetLoaderVersion(loader->first, loader->second);
    if (current) device->SetCurrentVersion(current->first, current->second);
    return device;
}

}  // namespace

std::unique_ptr<SimDevice> DeviceFromEnvironment(const std::string& who) {
    bool ok = true;
    auto device = ConfiguredDevice(who, std::nullopt, ok);
    if (auto log = LineLogFromEnvironment("QRT_SIM_LOG", who)) device->SetWireLog(std::move(log));
    return device;
}

std::unique_ptr<SimBus> BusFromEnvironment(const std::string& who) {
    auto bus = std::make_unique<SimBus>();
    for (auto& device : DevicesFromEnvironment(who)) bus->Add(std::move(device));
    return bus;
}

std::vector<std::unique_ptr<SimDevice>> DevicesFromEnvironment(const std::string& who) {
    std::vector<std::unique_ptr<SimDevice>> devices;
    const char* list = EnvironmentValue("QRT_SIM_DEVICES");
    if (!list || !*list) {
        devices.push_back(DeviceFromEnvironment(who));
        return devices;
    }
    std::vector<BusDevice> entries;
    bool ok = true;
    std::string_view rest(list);
    while (!rest.empty()) {
        const std::size_t start = rest.find_first_not_of(" \t");
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        const std::size_t end = rest.find_first_of(" \t");
        const std::string_view item = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
        std::string why;
        if (auto entry = ParseBusDevice(item, &why)) {
            entries.push_back(*entry);
        } else {
            std::fprintf(stderr, "%s: QRT_SIM_DEVICES: %s; no device is attached.\n", who.c_str(),
                         why.c_str());
            ok = false;
        }
    }
    if (!ok) return devices;
    // One log file, however many devices write to it.
    const auto log = LineLogFromEnvironment("QRT_SIM_LOG", who);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        bool configured = true;
        auto device = ConfiguredDevice(
            who, entries[i].ownPlan ? std::optional<FaultPlan>(entries[i].plan) : std::nullopt,
            configured);
        device->SetSerialNumber(entries[i].serialNumber);
        if (log) {
            // The serial number as the programs show it, so every line stays one line.
            device->SetWireLog(
                [log, serial = DisplayText(entries[i].serialNumber)](std::string_view line) {
                    log(serial + " " + std::string(line));
                });
        }
        devices.push_back(std::move(device));
    }
    return devices;
}

std::function<void(std::string_view)> LineLogFromEnvironment(const char* name,
                                                             const std::string& who) {
    const char* path = EnvironmentValue(name);
    if (!path || !*path) return {};
    auto* line = new LineFile;
    // Binary: the same bytes on every platform (no CR before each line break on Windows), so
    // logs of one run on two platforms compare equal.
    line->file = std::fopen(path, "ab");
    if (!line->file) {
        Warn(who + ": cannot open the log file " + path);
        delete line;
        return {};
    }
    return [line](std::string_view text) {
        std::lock_guard lock(line->mutex);
        std::fprintf(line->file, "%.*s\n", static_cast<int>(text.size()), text.data());
        std::fflush(line->file);
    };
}

}  // namespace qrt::sim
