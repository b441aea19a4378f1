// The command line's JSON events (--json): one object per line, each with its "event", one
// function per event. An event of one device of several carries that device's "serial" (its
// shown form, base/device_text.h); a single device's run leaves it out. Every text is as written,
// never translated, so a script reads the same words whatever the language.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/loader_session.h"
#include "app/outcome.h"
#include "base/text.h"
#include "link/ft_driver.h"

namespace qrt::cli {

// The serial number an event of one device of several carries, as the device sent it; none for
// a single device's run.
using EventSerial = std::optional<std::string>;

QJsonObject VersionsEvent(const DeviceVersions& versions, const std::string& carried,
                          const EventSerial& serial);
QJsonObject BlocksEvent(int count, const EventSerial& serial);
QJsonObject BlockEvent(int index, int total, const EventSerial& serial);
QJsonObject StatusEvent(const std::string& text, const EventSerial& serial);
// What the window shows in a box ("Time out", "Error Write").
QJsonObject MessageEvent(const std::string& text, const EventSerial& serial);
QJsonObject WarningEvent(const Text& text, const EventSerial& serial);

// What a result event says; the fields not given are left out.
struct ResultFields {
    Command command = Command::Upload;
    ExitCode exit = ExitCode::Success;
    // The failure's sentence as written ("error"; null on success).
    std::string error;
    // How the flow ended and the window's last status text.
    std::optional<LoaderSession::State> state;
    std::optional<std::string> status;
    // The device: its serial number as the device sent it (null when none was used or it is
    // unknown, for a single device), its location and the upload's duration (several devices).
    std::optional<std::string> serial;
    bool serialNullWhenEmpty = false;
    std::optional<std::string> location;
    std::optional<std::chrono::milliseconds> duration;
    // The underlying problem as reported, when there is one.
    std::string detail;
    // The block not acknowledged (exit 4); an interrupted upload's last acknowledged block
    // (-1: none yet, null).
    int failedBlock = -1;
    std::optional<int> lastAcknowledgedBlock;
    // With --log: whether the device's line is in the log.
    std::optional<bool> logged;
    // With a production record: "stored", "spooled" or "lost".
    std::optional<std::string> recorded;
};
QJsonObject ResultEvent(const ResultFields& fields);

// What a run's production record lacks at its end, for the summary: the record's target as
// shown, and the units whose uploads wait in the spool or neither the record nor the spool took.
struct RecordGaps {
    std::string target;
    std::vector<std::string> spooled;
    std::vector<std::string> unrecorded;
};

// The last line of upload --all: every device's exit code, how many failed and were left alone,
// and the devices whose log lines are missing.
struct DeviceExit {
    std::string serial;
    ExitCode exit;
};
QJsonObject UploadSummaryEvent(ExitCode exit, const std::vector<DeviceExit>& devices,
                               std::size_t failed, std::size_t leftAlone,
                               const std::vector<std::string>& unlogged,
                               const RecordGaps* record = nullptr);
// The last line of a station's session: its uploads, how many succeeded and failed, and the
// devices whose log lines are missing.
QJsonObject StationSummaryEvent(ExitCode exit, std::size_t uploads, std::size_t failed,
                                const std::vector<std::string>& unlogged,
                                const RecordGaps* record = nullptr);

// One attached device of `list`, with the words of its access as written.
QJsonObject DeviceEvent(const FtDeviceInfo& device, const char* access);

}  // namespace qrt::cli
