// The production record of one run: opened from the options, finished at the end.
#include "app/run_record.h"

#include "app/unit_record.h"

namespace qrt {

bool OpenRunRecord(const std::optional<RecordTarget>& db, bool stationDefault,
                   const std::string& stationName, RunRecord* record, Text* refusal) {
    std::optional<RecordTarget> target = db;
    if (!target && stationDefault) {
        target = DefaultRecordTarget(refusal);
        if (!target) return false;
        record->byDefault = true;
    }
    if (!target || target->kind == RecordTarget::Kind::None) return true;
    record->keeper = RecordKeeper::Open(*target, RecordOptions{}, refusal);
    if (!record->keeper) return false;
    record->station = StationName(stationName);
    return true;
}

Text RecordingIntoText(const RunRecord& record) {
    if (!record.keeper) return {};
    return RecordingIntoText(record.keeper->Target(), record.byDefault);
}

RunRecordStart StartRunRecord(const RunRecord& record) {
    RunRecordStart start;
    if (!record.keeper) return start;
    RecordKeeper& keeper = *record.keeper;
    if (const Text unreachable = keeper.StoreProblem(); !unreachable.Empty()) {
        start.unreachable = StoreUnreachableText(unreachable, keeper.SpoolFolder());
    }
    start.canKeep = keeper.CanKeep(&start.cannotKeep);
    if (!start.canKeep) return start;
    start.cannotKeep = {};
    start.written = keeper.TakeWritten();
    return start;
}

RunRecordEnd EndRunRecord(const RunRecord& record) {
    RunRecordEnd ended;
    if (!record.keeper) return ended;
    RecordKeeper& keeper = *record.keeper;
    ended.end = keeper.Finish();
    ended.written = keeper.TakeWritten();
    const RecordTarget& target = keeper.Target();
    if (!ended.end.spooled.empty()) {
        ended.spooled = SpooledAtEndText(target, keeper.SpoolFolder(), ended.end.spooled);
    }
    if (!ended.end.lost.empty()) {
        ended.lost = UnrecordedText(target, ended.end.lost, ended.end.lostProblem);
    }
    return ended;
}

}  // namespace qrt
