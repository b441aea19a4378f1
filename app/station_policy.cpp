// The production line's rules over device listings.
#include "app/station_policy.h"

#include <map>

#include "app/driver_choice.h"
#include "base/device_text.h"

namespace qrt {

namespace {

Text Sentence(const char* source, std::vector<Text> args) {
    return Text("qrt::StationPolicy", source, std::move(args));
}
Text Value(std::string value) { return Text::Value(std::move(value)); }

}  // namespace

AttachedQrt SortAttached(const std::vector<FtDeviceInfo>& listing) {
    std::map<std::string, int> bySerial;
    for (const FtDeviceInfo& device : listing) {
        if (device.description == kDeviceDescription) ++bySerial[device.serialNumber];
    }
    AttachedQrt sorted;
    for (const FtDeviceInfo& device : listing) {
        if (device.description != kDeviceDescription) continue;
        if (device.serialNumber.empty()) {
            sorted.leftAlone.push_back(
                device.accessDenied
                    ? Sentence(QT_TRANSLATE_NOOP("qrt::StationPolicy",
                                                 "The QRT USB Interface at %1 is left alone: its "
                                                 "serial number cannot be read. %2"),
                               {Value(device.location), AccessFixText()})
                    : Sentence(QT_TRANSLATE_NOOP("qrt::StationPolicy",
                                                 "The QRT USB Interface at %1 is left alone: its "
                                                 "serial number cannot be read."),
                               {Value(device.location)}));
        } else if (device.serialNumber.find('\0') != std::string::npos) {
            // The drivers open by a serial number up to its first NUL, which would name another
            // device.
            sorted.leftAlone.push_back(Sentence(
                QT_TRANSLATE_NOOP("qrt::StationPolicy",
                                  "The QRT USB Interface at %1 is left alone: its serial number "
                                  "%2 holds a NUL byte, and no driver opens a device by such a "
                                  "serial number."),
                {Value(device.location), Value(DisplayText(device.serialNumber))}));
        } else if (bySerial[device.serialNumber] > 1) {
            sorted.leftAlone.push_back(Sentence(
                QT_TRANSLATE_NOOP("qrt::StationPolicy",
                                  "The QRT USB Interface at %1 is left alone: another attached "
                                  "device has its serial number %2, so the two cannot be told "
                                  "apart; flash them one at a time."),
                {Value(device.location), Value(DisplayText(device.serialNumber))}));
        } else {
            sorted.flashable.push_back(device);
        }
    }
    return sorted;
}

StationPolicy::Look StationPolicy::Attached(const std::vector<FtDeviceInfo>& listing) {
    Look look;
    const AttachedQrt sorted = SortAttached(listing);
    std::set<std::string> warnings;
    for (const Text& sentence : sorted.leftAlone) {
        if (m_warned.count(sentence.Written()) == 0) look.warnings.push_back(sentence);
        warnings.insert(sentence.Written());
    }
    m_warned.swap(warnings);
    std::set<std::string> present;
    for (const FtDeviceInfo& device : sorted.flashable) {
        present.insert(device.serialNumber);
        if (m_served.count(device.serialNumber) != 0) continue;
        m_served.insert(device.serialNumber);
        m_running.insert(device.serialNumber);
        look.flash.push_back(device);
    }
    for (auto it = m_served.begin(); it != m_served.end();) {
        if (present.count(*it) != 0) {
            ++it;
        } else if (m_running.count(*it) != 0) {
            m_leftDuringUpload.insert(*it);
            ++it;
        } else {
            it = m_served.erase(it);  // unplugged: the next plug-in is a new upload
        }
    }
    return look;
}

void StationPolicy::Ended(const std::string& serial) {
    m_running.erase(serial);
    if (m_leftDuringUpload.erase(serial) != 0) m_served.erase(serial);
}

void StationPolicy::NotStarted(const std::string& serial) {
    m_running.erase(serial);
    m_leftDuringUpload.erase(serial);
    m_served.erase(serial);
}

std::size_t StationPolicy::Held() const {
    return m_served.size() + m_running.size() + m_leftDuringUpload.size() + m_warned.size();
}

}  // namespace qrt
