// Reading the production record for a report: uploads by serial number, period, station, result
// and carried version, and the totals per day, station, version and result with the failed
// blocks' distribution. It never writes: an SQLite file is opened read-only, a PostgreSQL session
// reads only, and a target that holds no record yet is not made one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/record/record_sql.h"
#include "app/record/record_target.h"
#include "app/record/upload_record.h"
#include "base/text.h"

namespace qrt {

// Which uploads to read. Texts are compared with the record's shown forms (what a report shows,
// DisplayText), exactly; the period is from `since` up to, not including, `until`.
struct RecordFilter {
    std::optional<std::string> serial;
    std::optional<std::string> station;
    std::optional<std::string> result;  // kResultOk or kResultFailed
    std::optional<std::string> carriedVersion;
    std::optional<RecordTime> since;
    std::optional<RecordTime> until;
};

// Uploads of one day (UTC, "2026-12-21"), station, carried version and result.
struct SummaryRow {
    std::string day;
    std::string station;
    std::string carriedVersion;
    std::string result;
    std::int64_t uploads = 0;
    std::int64_t units = 0;  // different serial numbers among them

    bool operator==(const SummaryRow&) const = default;
};

// Failed uploads of one station whose flow stopped at one block (the block not acknowledged).
struct FailedBlockRow {
    std::string station;
    int failedBlock = 0;
    std::int64_t uploads = 0;

    bool operator==(const FailedBlockRow&) const = default;
};

struct RecordSummary {
    std::vector<SummaryRow> totals;            // by day, station, version, result
    std::vector<FailedBlockRow> failedBlocks;  // by station, block
};

class RecordReader {
public:
    // Opens the record of `target` for reading; nothing, with one sentence, when it cannot be
    // read: no such file, no record in the database, a newer schema, a server that cannot be
    // reached.
    static std::unique_ptr<RecordReader> Open(const RecordTarget& target, Text* problem);
    ~RecordReader();
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    // Calls `each` with every upload `filter` takes, oldest first, until it returns false. Every
    // text is a shown form, safe on a terminal (one another writer stored raw is made so). False,
    // with the driver's reason, when the record could not be read to the end.
    bool Uploads(const RecordFilter& filter, const std::function<bool(const RecordedUpload&)>& each,
                 Text* problem);
    // The totals and the failed blocks of the uploads `filter` takes.
    std::optional<RecordSummary> Summary(const RecordFilter& filter, Text* problem);

    int SchemaVersion() const { return m_version; }

private:
    RecordReader(std::unique_ptr<record::SqlConnection> connection, int version);

    std::unique_ptr<record::SqlConnection> m_connection;
    int m_version;
};

}  // namespace qrt
