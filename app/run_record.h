// The production record of one run as the uploading faces open it from their options: the target
// --db names (a station's own file in the user's data folder when none is given), its keeper and
// the station's name in it; and, at the run's end, what of its uploads the record lacks.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "app/record/record_keeper.h"
#include "app/record/record_target.h"
#include "base/text.h"

namespace qrt {

struct RunRecord {
    std::unique_ptr<RecordKeeper> keeper;  // null: the run records nothing
    std::string station;                   // the station's name in the record
    bool byDefault = false;                // the station's own file, as no --db was given
    RecordKeeper* Keeper() const { return keeper.get(); }
};

// Opens the record `db` names (--db, Kind::None for --db none; not given: the station's own file
// when `stationDefault`, else none) for the station `stationName` (--station-name; empty: this
// machine's host name). False, with one sentence in `refusal`, when the station's own folder
// cannot be made or the record refuses to be written (a newer schema, a file that is not a record,
// no driver). A store that cannot be reached now is no refusal: the keeper's StoreProblem says why
// and its CanKeep whether the spool can take results instead.
bool OpenRunRecord(const std::optional<RecordTarget>& db, bool stationDefault,
                   const std::string& stationName, RunRecord* record, Text* refusal);

// Where an open record's results go, as a station says it first; empty without a record.
Text RecordingIntoText(const RunRecord& record);

// What a run says of its open record before its first unit, in the order it says it.
struct RunRecordStart {
    // The store cannot be reached now, so results go to the spool (a warning); empty when it can.
    Text unreachable;
    // False when neither the store nor its spool can keep a result, so no unit may start; why in
    // `cannotKeep`.
    bool canKeep = true;
    Text cannotKeep;
    // Uploads that waited in the spool from an earlier run and reached the record as it opened.
    std::size_t written = 0;
};
// The start of a run with `record`; nothing to say without a record.
RunRecordStart StartRunRecord(const RunRecord& record);

// The record at the end of a run, its keeper finished.
struct RunRecordEnd {
    RecordKeeper::End end;
    // Uploads that waited in the spool or in memory and reached the record at the end.
    std::size_t written = 0;
    // A warning for what waits in the spool, and an error for what neither the record nor the
    // spool took; each empty when there is nothing to say.
    Text spooled;
    Text lost;
};
// Tries once more to write what of the run's uploads waits and says what still does. Nothing to
// say without a record.
RunRecordEnd EndRunRecord(const RunRecord& record);

}  // namespace qrt
