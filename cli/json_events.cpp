// The command line's JSON events.
#include "cli/json_events.h"

#include <QJsonArray>
#include <QString>

#include "base/device_text.h"
#include "loader/loader_client.h"
#include "loader/protocol.h"

namespace qrt::cli {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The event with its serial number, when it is one device's of several.
QJsonObject Event(const char* name, const EventSerial& serial) {
    QJsonObject event{{"event", name}};
    if (serial) event.insert("serial", Q(DisplayText(*serial)));
    return event;
}

QJsonArray Serials(const std::vector<std::string>& serials) {
    QJsonArray array;
    for (const std::string& serial : serials) array.append(Q(DisplayText(serial)));
    return array;
}

}  // namespace

QJsonObject VersionsEvent(const DeviceVersions& v, const std::string& carried,
                          const EventSerial& serial) {
    QJsonObject event = Event("versions", serial);
    event.insert("loader", Q(VersionText(v.loaderMajor, v.loaderMinor)));
    event.insert("current", Q(VersionText(v.currentMajor, v.currentMinor)));
    event.insert("carried", Q(carried));
    return event;
}

QJsonObject BlocksEvent(int count, const EventSerial& serial) {
    QJsonObject event = Event("blocks", serial);
    event.insert("count", count);
    event.insert("size", static_cast<int>(protocol::kBlockSize));
    return event;
}

QJsonObject BlockEvent(int index, int total, const EventSerial& serial) {
    QJsonObject event = Event("block", serial);
    event.insert("index", index);
    event.insert("address", static_cast<int>(static_cast<unsigned>(index) * protocol::kBlockSize));
    event.insert("done", index + 1);
    event.insert("total", total);
    return event;
}

QJsonObject StatusEvent(const std::string& text, const EventSerial& serial) {
    QJsonObject event = Event("status", serial);
    event.insert("text", Q(text));
    return event;
}

QJsonObject MessageEvent(const std::string& text, const EventSerial& serial) {
    QJsonObject event = Event("message", serial);
    event.insert("text", Q(text));
    return event;
}

QJsonObject WarningEvent(const Text& text, const EventSerial& serial) {
    QJsonObject event = Event("warning", serial);
    event.insert("text", Q(text.Written()));
    return event;
}

QJsonObject ResultEvent(const ResultFields& f) {
    QJsonObject event{{"event", "result"},
                      {"command", CommandName(f.command)},
                      {"exit", static_cast<int>(f.exit)},
                      {"error", f.exit == ExitCode::Success ? QJsonValue() : Q(f.error)}};
    if (f.state) event.insert("state", StateName(*f.state));
    if (f.status) event.insert("status", Q(*f.status));
    if (f.serial) {
        event.insert("serial", f.serial->empty() && f.serialNullWhenEmpty
                                   ? QJsonValue()
                                   : QJsonValue(Q(DisplayText(*f.serial))));
    }
    if (f.location) event.insert("location", Q(*f.location));
    if (f.duration) event.insert("durationMs", static_cast<qint64>(f.duration->count()));
    if (!f.detail.empty()) event.insert("detail", Q(f.detail));
    if (f.failedBlock >= 0) event.insert("failedBlock", f.failedBlock);
    if (f.lastAcknowledgedBlock) {
        event.insert("lastAcknowledgedBlock", *f.lastAcknowledgedBlock >= 0
                                                  ? QJsonValue(*f.lastAcknowledgedBlock)
                                                  : QJsonValue());
    }
    if (f.logged) event.insert("logged", *f.logged);
    if (f.recorded) event.insert("recorded", Q(*f.recorded));
    return event;
}

namespace {

// The production record's part of a summary: where, and which units it lacks.
void AddRecord(QJsonObject& summary, const RecordGaps* record) {
    if (!record) return;
    summary.insert("record", Q(record->target));
    summary.insert("spooled", Serials(record->spooled));
    summary.insert("unrecorded", Serials(record->unrecorded));
}

}  // namespace

QJsonObject UploadSummaryEvent(ExitCode exit, const std::vector<DeviceExit>& devices,
                               std::size_t failed, std::size_t leftAlone,
                               const std::vector<std::string>& unlogged, const RecordGaps* record) {
    QJsonArray codes;
    for (const DeviceExit& device : devices) {
        codes.append(QJsonObject{{"serial", Q(DisplayText(device.serial))},
                                 {"exit", static_cast<int>(device.exit)}});
    }
    QJsonObject summary{{"event", "summary"},
                        {"command", "upload"},
                        {"exit", static_cast<int>(exit)},
                        {"devices", codes},
                        {"failed", static_cast<int>(failed)},
                        {"leftAlone", static_cast<int>(leftAlone)},
                        {"unlogged", Serials(unlogged)}};
    AddRecord(summary, record);
    return summary;
}

QJsonObject StationSummaryEvent(ExitCode exit, std::size_t uploads, std::size_t failed,
                                const std::vector<std::string>& unlogged,
                                const RecordGaps* record) {
    QJsonObject summary{{"event", "summary"},
                        {"command", "station"},
                        {"exit", static_cast<int>(exit)},
                        {"uploads", static_cast<int>(uploads)},
                        {"succeeded", static_cast<int>(uploads - failed)},
                        {"failed", static_cast<int>(failed)},
                        {"unlogged", Serials(unlogged)}};
    AddRecord(summary, record);
    return summary;
}

QJsonObject DeviceEvent(const FtDeviceInfo& device, const char* access) {
    return {{"event", "device"},
            {"serial", Q(DisplayText(device.serialNumber))},
            {"description", Q(DisplayText(device.description))},
            {"location", Q(device.location)},
            {"qrt", device.description == kDeviceDescription},
            {"mayOpen", device.mayOpen},
            {"access", access}};
}

}  // namespace qrt::cli
