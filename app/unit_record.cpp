// A unit's upload for the production record, and the record's shared sentences.
#include "app/unit_record.h"

#include <QString>
#include <QSysInfo>

#include "app/outcome.h"
#include "base/device_text.h"
#include "loader/loader_client.h"

namespace qrt {

namespace {

Text Sentence(const char* source, std::vector<Text> args) {
    return Text("qrt::UnitRecord", source, std::move(args));
}
Text Value(std::string value) { return Text::Value(std::move(value)); }

Text SerialList(const std::vector<std::string>& serials) {
    std::vector<std::string> shown;
    shown.reserve(serials.size());
    for (const std::string& serial : serials) shown.push_back(DisplayText(serial));
    return ListText(shown);
}

}  // namespace

std::string StationName(const std::string& given) {
    if (!given.empty()) return given;
    const std::string host = QSysInfo::machineHostName().toStdString();
    return host.empty() ? std::string("unknown") : host;
}

UnitUpload UnitUploadOf(const DeviceRunEnd& end, const std::string& station) {
    const UploadRecord line = RecordOf(end);
    UnitUpload upload;
    upload.endedAt = RecordNow();
    upload.station = station;
    upload.serial = line.serial;
    upload.location = line.location;
    if (line.before) {
        upload.loaderVersion = VersionText(line.before->loaderMajor, line.before->loaderMinor);
        upload.versionBefore = VersionText(line.before->currentMajor, line.before->currentMinor);
    }
    if (line.after) {
        upload.versionAfter = VersionText(line.after->currentMajor, line.after->currentMinor);
    }
    upload.carriedVersion = line.carried;
    if (!line.sha256.empty()) upload.imageSha256 = line.sha256;
    upload.succeeded = line.outcome.code == ExitCode::Success;
    upload.exitCode = static_cast<int>(line.outcome.code);
    upload.state = StateName(line.state);
    if (line.failedBlock >= 0) upload.failedBlock = line.failedBlock;
    upload.duration = line.duration;
    upload.programVersion = QRT_PROGRAM_VERSION;
    if (!upload.succeeded) upload.error = line.outcome.sentence.Written();
    return upload;
}

Text RecordingIntoText(const RecordTarget& target, bool byDefault) {
    if (byDefault) {
        return Sentence(QT_TRANSLATE_NOOP("qrt::UnitRecord",
                                          "Each unit's upload is recorded in %1 (--db TARGET "
                                          "records elsewhere, --db none not at all)."),
                        {Value(target.shown)});
    }
    return Sentence(QT_TRANSLATE_NOOP("qrt::UnitRecord", "Each unit's upload is recorded in %1."),
                    {Value(target.shown)});
}

Text StoreUnreachableText(const Text& problem, const std::string& spool) {
    return Sentence(QT_TRANSLATE_NOOP("qrt::UnitRecord",
                                      "%1 Results are kept in the spool %2 until the record can "
                                      "take them."),
                    {problem, Value(DisplayText(spool))});
}

Text WrittenFromSpoolText(std::size_t count) {
    return count == 1
               ? Sentence(QT_TRANSLATE_NOOP("qrt::UnitRecord",
                                            "%1 upload that waited in the spool is in the record "
                                            "now."),
                          {Value(std::to_string(count))})
               : Sentence(QT_TRANSLATE_NOOP("qrt::UnitRecord",
                                            "%1 uploads that waited in the spool are in the "
                                            "record now."),
                          {Value(std::to_string(count))});
}

Text SpooledAtEndText(const RecordTarget& target, const std::string& spool,
                      const std::vector<std::string>& serials) {
    return Sentence(QT_TRANSLATE_NOOP("qrt::UnitRecord",
                                      "The uploads of %1 wait in the spool %2: they are written to "
                                      "the record %3 as soon as a run that records there can "
                                      "reach it."),
                    {SerialList(serials), Value(DisplayText(spool)), Value(target.shown)});
}

Text UnrecordedText(const RecordTarget& target, const std::vector<std::string>& serials,
                    const Text& problem) {
    return Sentence(QT_TRANSLATE_NOOP("qrt::UnitRecord",
                                      "The record %1 lacks the uploads of %2, and the spool could "
                                      "not keep them either, so they are lost to the record: %3"),
                    {Value(target.shown), SerialList(serials), problem});
}

Text UnrecordedClause(const RecordTarget& target, const Text& problem) {
    return Sentence(QT_TRANSLATE_NOOP("qrt::UnitRecord",
                                      "the record %1 and its spool could not keep this upload "
                                      "(%2)"),
                    {Value(target.shown), problem});
}

}  // namespace qrt
