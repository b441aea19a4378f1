// The production record as the uploading commands say it: the run's record (app/run_record.h)
// opened before any device is touched and its first words, each unit's outcome, and what the
// record lacks at the end of the run.
#pragma once

#include <string>
#include <vector>

#include "app/record/record_keeper.h"
#include "app/run_record.h"
#include "cli/command_line.h"
#include "cli/json_events.h"
#include "cli/output.h"

namespace qrt::cli {

// Opens the record `request` asks for (`stationDefault`: the station's own file when no --db is
// given; app/run_record.h) and says where it records; results that cannot reach the store now go
// to the spool, and that is said too. False, said as a usage error, when the record refuses to be
// written (a newer schema, a file that is not a record, no driver) or neither it nor its spool can
// keep a result.
bool OpenRunRecord(OutputWriter& writer, const RunRequest& request, bool stationDefault,
                   RunRecord* record);

// A warning for one unit whose upload is not committed (`kept` Spooled or Lost); empty when it is.
Text UnitRecordWarning(Kept kept, const std::string& serial, const Text& problem);
// The JSON result's word for `kept`.
const char* KeptWord(Kept kept);

// At the end of a run: what of its uploads waits in the spool (a warning) or is lost to the
// record (an error), said on standard error and, with --json, as warnings; the summary's part of
// it in `gaps`. True when the record lost a unit, which makes a successful run's exit code 11.
bool SayRecordEnd(OutputWriter& writer, const RunRequest& request, const RunRecord& record,
                  RecordGaps* gaps);

}  // namespace qrt::cli
