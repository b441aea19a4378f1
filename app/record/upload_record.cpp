// A unit's upload made into the record's form, and the spool's JSON of it.
#include "app/record/upload_record.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include "base/device_text.h"

namespace qrt {

namespace {

// The spool's line format: a newer program's line is left in the spool, not misread.
constexpr int kJsonFormat = 1;

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::optional<std::string> Shown(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return DisplayText(*text);
}

QJsonValue OptionalText(const std::optional<std::string>& text) {
    return text ? QJsonValue(Q(*text)) : QJsonValue();
}

bool IsShownForm(const std::string& text) {
    const std::optional<std::string> bytes = ParseDisplayText(text);
    return bytes && DisplayText(*bytes) == text;
}

// Reads the fields of one spooled line; false at the first that is missing or wrong.
class JsonReader {
public:
    explicit JsonReader(const QJsonObject& object) : m_object(object) {}

    bool Text(const char* key, std::string& out) {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (!value.isString()) return m_ok = false;
        out = value.toString().toStdString();
        if (!IsShownForm(out)) m_ok = false;
        return m_ok;
    }
    bool OptionalText(const char* key, std::optional<std::string>& out) {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isNull()) {
            out.reset();
            return m_ok;
        }
        std::string text;
        if (!Text(key, text)) return false;
        out = std::move(text);
        return m_ok;
    }
    bool Integer(const char* key, std::int64_t& out) {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (!value.isDouble()) return m_ok = false;
        out = value.toInteger();
        return m_ok;
    }
    bool OptionalInteger(const char* key, std::optional<int>& out) {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isNull()) {
            out.reset();
            return m_ok;
        }
        if (!value.isDouble()) return m_ok = false;
        out = static_cast<int>(value.toInteger());
        return m_ok;
    }
    bool Ok() const { return m_ok; }

private:
    const QJsonObject& m_object;
    bool m_ok = true;
};

}  // namespace

RecordTime RecordNow() {
    return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

std::string RecordTimeText(RecordTime time) {
    return QDateTime::fromMSecsSinceEpoch(time.time_since_epoch().count(), Qt::UTC)
        .toString(Qt::ISODateWithMs)
        .toStdString();
}

std::optional<RecordTime> ParseRecordTime(const std::string& text) {
    const QDateTime time = QDateTime::fromString(Q(text), Qt::ISODateWithMs);
    if (!time.isValid()) return std::nullopt;
    const RecordTime value{std::chrono::milliseconds(time.toMSecsSinceEpoch())};
    if (RecordTimeText(value) != text) return std::nullopt;
    return value;
}

std::string NewRecordId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

RecordedUpload Recorded(const UnitUpload& upload) {
    RecordedUpload out;
    out.id = upload.id.empty() ? NewRecordId() : DisplayText(upload.id);
    out.endedAt = RecordTimeText(upload.endedAt);
    out.station = DisplayText(upload.station);
    out.serial = DisplayText(upload.serial);
    out.location = DisplayText(upload.location);
    out.loaderVersion = Shown(upload.loaderVersion);
    out.versionBefore = Shown(upload.versionBefore);
    out.versionAfter = Shown(upload.versionAfter);
    out.carriedVersion = DisplayText(upload.carriedVersion);
    out.imageSha256 = Shown(upload.imageSha256);
    out.result = upload.succeeded ? kResultOk : kResultFailed;
    out.exitCode = upload.exitCode;
    out.state = DisplayText(upload.state);
    out.failedBlock = upload.failedBlock;
    out.durationMs = upload.duration.count();
    out.programVersion = DisplayText(upload.programVersion);
    out.error = Shown(upload.error);
    return out;
}

QByteArray RecordedJson(const RecordedUpload& upload) {
    const QJsonObject object{
        {"format", kJsonFormat},
        {"id", Q(upload.id)},
        {"endedAt", Q(upload.endedAt)},
        {"station", Q(upload.station)},
        {"serial", Q(upload.serial)},
        {"location", Q(upload.location)},
        {"loader", OptionalText(upload.loaderVersion)},
        {"before", OptionalText(upload.versionBefore)},
        {"after", OptionalText(upload.versionAfter)},
        {"carried", Q(upload.carriedVersion)},
        {"sha256", OptionalText(upload.imageSha256)},
        {"result", Q(upload.result)},
        {"exit", upload.exitCode},
        {"state", Q(upload.state)},
        {"failedBlock", upload.failedBlock ? QJsonValue(*upload.failedBlock) : QJsonValue()},
        {"durationMs", static_cast<qint64>(upload.durationMs)},
        {"program", Q(upload.programVersion)},
        {"error", OptionalText(upload.error)},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<RecordedUpload> RecordedFromJson(const QByteArray& json) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    if (object.value(QLatin1String("format")).toInt(-1) != kJsonFormat) return std::nullopt;
    RecordedUpload out;
    JsonReader read(object);
    std::int64_t exitCode = 0;
    read.Text("id", out.id);
    read.Text("endedAt", out.endedAt);
    read.Text("station", out.station);
    read.Text("serial", out.serial);
    read.Text("location", out.location);
    read.OptionalText("loader", out.loaderVersion);
    read.OptionalText("before", out.versionBefore);
    read.OptionalText("after", out.versionAfter);
    read.Text("carried", out.carriedVersion);
    read.OptionalText("sha256", out.imageSha256);
    read.Text("result", out.result);
    read.Integer("exit", exitCode);
    read.Text("state", out.state);
    read.OptionalInteger("failedBlock", out.failedBlock);
    read.Integer("durationMs", out.durationMs);
    read.Text("program", out.programVersion);
    read.OptionalText("error", out.error);
    if (!read.Ok() || out.id.empty() || !ParseRecordTime(out.endedAt) ||
        (out.result != kResultOk && out.result != kResultFailed)) {
        return std::nullopt;
    }
    out.exitCode = static_cast<int>(exitCode);
    return out;
}

std::string ShownForm(const std::string& text) {
    return IsShownForm(text) ? text : DisplayText(text);
}

}  // namespace qrt
