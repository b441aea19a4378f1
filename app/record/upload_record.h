// One unit's upload in the production record: what a station hands over when the unit ends
// (UnitUpload, its texts as they came) and what the record keeps and gives back
// (RecordedUpload, every text in the one shown form of base/device_text.h).
#pragma once

#include <QByteArray>
#include <chrono>
#include <optional>
#include <string>

namespace qrt {

// Times in the record: UTC, to the millisecond.
using RecordTime = std::chrono::sys_time<std::chrono::milliseconds>;

RecordTime RecordNow();
// "2026-12-21T04:22:11.240Z": the form the record keeps, which sorts as the times do.
std::string RecordTimeText(RecordTime time);
// The time of such a text; nothing for any other text.
std::optional<RecordTime> ParseRecordTime(const std::string& text);

// A unit's upload as the station saw it. Texts are given as they came, not made visible: the
// serial number and location as the driver read them from the device (any bytes), the station's
// name as the system or the user gave it. The record keeps DisplayText of each.
struct UnitUpload {
    // The record's identity, which makes writing it again harmless (a spooled record written
    // after a reconnection that had in fact already reached the store). Empty: the record gives
    // it a new UUID when it is added.
    std::string id;
    RecordTime endedAt = RecordNow();
    std::string station;
    std::string serial;
    std::string location;
    std::optional<std::string> loaderVersion;  // nothing when the device never answered
    std::optional<std::string> versionBefore;
    std::optional<std::string> versionAfter;
    std::string carriedVersion;
    std::optional<std::string> imageSha256;  // of the carried image, once it was loaded
    bool succeeded = false;
    int exitCode = 0;
    std::string state;  // the state the flow ended in ("finished", "write-failed", ...)
    std::optional<int> failedBlock;
    std::chrono::milliseconds duration{0};
    std::string programVersion;
    std::optional<std::string> error;  // a failed upload's sentence, as written
};

// An upload as the record keeps it: every text in DisplayText form (valid UTF-8, no control
// character, one text for one byte string), as the log and JSON carry them.
struct RecordedUpload {
    std::string id;
    std::string endedAt;  // RecordTimeText
    std::string station;
    std::string serial;
    std::string location;
    std::optional<std::string> loaderVersion;
    std::optional<std::string> versionBefore;
    std::optional<std::string> versionAfter;
    std::string carriedVersion;
    std::optional<std::string> imageSha256;
    std::string result;  // "ok" or "failed"
    int exitCode = 0;
    std::string state;
    std::optional<int> failedBlock;
    std::int64_t durationMs = 0;
    std::string programVersion;
    std::optional<std::string> error;

    bool operator==(const RecordedUpload&) const = default;
};

inline constexpr const char* kResultOk = "ok";
inline constexpr const char* kResultFailed = "failed";

// A new record identity: a random UUID in its 36-character text form.
std::string NewRecordId();

// `upload` as the record keeps it; a new identity when it has none.
RecordedUpload Recorded(const UnitUpload& upload);

// A recorded upload as one line of JSON (the spool's form, no newline), and back; nothing when
// the text is not such a line (a field missing or of the wrong type, a text that is not a shown
// form).
QByteArray RecordedJson(const RecordedUpload& upload);
std::optional<RecordedUpload> RecordedFromJson(const QByteArray& json);

// `text` when it is DisplayText of some byte string, else DisplayText of its bytes: what the
// record gives back is always safe to show, also where another writer stored something raw.
std::string ShownForm(const std::string& text);

}  // namespace qrt
