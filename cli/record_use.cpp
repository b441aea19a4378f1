// The production record in the uploading commands.
#include "cli/record_use.h"

#include "app/translations.h"
#include "app/unit_record.h"
#include "base/device_text.h"
#include "cli/reporter.h"

namespace qrt::cli {

namespace {

Text Sentence(const char* source, std::vector<Text> args) {
    return Text("qrt::cli::Record", source, std::move(args));
}

void SayUsage(OutputWriter& writer, const Text& problem) {
    std::string text = UsageText(Shown(problem));
    text.pop_back();
    writer.Err(text);
}

void Warn(OutputWriter& writer, bool json, const Text& text) {
    if (json) writer.Json(WarningEvent(text, std::nullopt));
    writer.Err(WarningLine(text));
}

// The uploads that waited in the spool and reached the record, said once they have.
void SayWritten(OutputWriter& writer, const RunRequest& request, std::size_t written) {
    if (written == 0 || request.quiet) return;
    const Text text = WrittenFromSpoolText(written);
    if (request.json) writer.Json(WarningEvent(text, std::nullopt));
    writer.Err(Shown(text));
}

}  // namespace

bool OpenRunRecord(OutputWriter& writer, const RunRequest& request, bool stationDefault,
                   RunRecord* record) {
    Text problem;
    if (!qrt::OpenRunRecord(request.db, stationDefault, request.stationName, record, &problem)) {
        SayUsage(writer, problem);
        return false;
    }
    if (!record->keeper) return true;
    // Said before any unit starts: a station's technician sees where the results go.
    if (!request.json && !request.quiet) writer.Err(Shown(RecordingIntoText(*record)));
    const RunRecordStart start = StartRunRecord(*record);
    if (!start.unreachable.Empty()) Warn(writer, request.json, start.unreachable);
    if (!start.canKeep) {
        SayUsage(writer, start.cannotKeep);
        return false;
    }
    SayWritten(writer, request, start.written);
    return true;
}

Text UnitRecordWarning(Kept kept, const std::string& serial, const Text& problem) {
    switch (kept) {
        case Kept::Stored:
            return {};
        case Kept::Spooled:
            return Sentence(QT_TRANSLATE_NOOP("qrt::cli::Record",
                                              "%1 The upload of %2 waits in the spool until the "
                                              "record can take it."),
                            {problem, Text::Value(DisplayText(serial))});
        case Kept::Lost:
            return Sentence(
                QT_TRANSLATE_NOOP("qrt::cli::Record", "%1 The upload of %2 is not in the record."),
                {problem, Text::Value(DisplayText(serial))});
    }
    return {};
}

const char* KeptWord(Kept kept) {
    switch (kept) {
        case Kept::Stored:
            return "stored";
        case Kept::Spooled:
            return "spooled";
        case Kept::Lost:
            return "lost";
    }
    return "lost";
}

bool SayRecordEnd(OutputWriter& writer, const RunRequest& request, const RunRecord& record,
                  RecordGaps* gaps) {
    if (!record.keeper) return false;
    const RunRecordEnd ended = EndRunRecord(record);
    SayWritten(writer, request, ended.written);
    gaps->target = record.keeper->Target().shown;
    gaps->spooled = ended.end.spooled;
    gaps->unrecorded = ended.end.lost;
    if (!ended.spooled.Empty()) Warn(writer, request.json, ended.spooled);
    if (ended.lost.Empty()) return false;
    if (request.json) writer.Json(WarningEvent(ended.lost, std::nullopt));
    writer.Err(ErrorLine(ended.lost));
    return true;
}

}  // namespace qrt::cli
