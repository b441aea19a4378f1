// A unit's upload as the production record keeps it, made from its run's end, and the sentences
// about the record that the faces share: where a station records, what went to the spool, what
// the record lacks at the end of a run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/device_run.h"
#include "app/record/record_target.h"
#include "app/record/upload_record.h"
#include "base/text.h"

namespace qrt {

// The station's name in the record: `given` (--station-name) when it is not empty, else this
// machine's host name.
std::string StationName(const std::string& given);

// The record's form of a run's end, with the same facts as its log line (RecordOf): ended now,
// on `station`, by this program's version.
UnitUpload UnitUploadOf(const DeviceRunEnd& end, const std::string& station);

// A station's first words about its record: every unit's upload is recorded in `target`
// (`byDefault`: the station's own file, as no --db was given).
Text RecordingIntoText(const RecordTarget& target, bool byDefault);
// The record cannot be reached as the run starts (`problem`): results wait in `spool`.
Text StoreUnreachableText(const Text& problem, const std::string& spool);
// `count` uploads that waited in the spool or in memory are in the record now.
Text WrittenFromSpoolText(std::size_t count);
// At the end of a run: the uploads of `serials` (as the devices sent them) wait in `spool`.
Text SpooledAtEndText(const RecordTarget& target, const std::string& spool,
                      const std::vector<std::string>& serials);
// At the end of a run: the record lacks the uploads of `serials`, for `problem`.
Text UnrecordedText(const RecordTarget& target, const std::vector<std::string>& serials,
                    const Text& problem);
// The same as a clause for a single upload's outcome ("the record ... could not keep ...").
Text UnrecordedClause(const RecordTarget& target, const Text& problem);

}  // namespace qrt
