// The production record as a station writes it: each unit's upload goes into the store (an SQLite
// file or a PostgreSQL database), committed before Add returns; when the store cannot take it,
// into the spool, from where it is written once the store is back. The caller learns of every
// upload whether it is in the record, only in the spool, or lost (neither took it, and it is
// held in memory until the store takes it), and asks before each unit whether a result can be
// kept at all.
//
// One thread uses a ProductionRecord, the one that opened it (Qt SQL's connections belong to
// their thread); several processes may record into one target at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/record/record_spool.h"
#include "app/record/record_store.h"
#include "app/record/record_target.h"
#include "app/record/upload_record.h"
#include "base/text.h"

namespace qrt {

struct RecordOptions {
    // Where spools live (one folder per target under it).
    std::string spoolRoot = DefaultSpoolFolder();
    // SQLite: how long a file another writer holds is waited on before the upload is spooled.
    std::chrono::milliseconds busyTimeout{5000};
    // After the store could not be reached, Add and CanKeep go straight to the spool for this
    // long before they try to reach it again, so a server that does not answer does not hold up
    // every unit for its connection time-out. Retry always tries.
    std::chrono::milliseconds retryInterval{10000};
    // The clock of that interval; std::chrono::steady_clock when empty.
    std::function<std::chrono::steady_clock::time_point()> clock;
};

// Where an upload is now.
enum class Kept {
    Stored,   // in the record, committed
    Spooled,  // in the spool, on the disk; written to the record when it is back
    Lost,     // neither took it: held in memory only, written when the store is back
};

struct AddOutcome {
    std::string id;  // the upload's identity in the record
    Kept kept = Kept::Lost;
    // Spooled: why the store did not take it; Lost: why neither did. Empty when it was stored.
    Text problem;
    // Uploads that waited (in the spool, from this run or an earlier one, or in memory) and are
    // in the record now.
    std::size_t written = 0;
};

struct RetryOutcome {
    std::size_t written = 0;     // uploads that waited and are in the record now
    std::size_t waiting = 0;     // uploads that still wait (in the spool or in memory)
    std::size_t unreadable = 0;  // spool files this program cannot read, left where they are
    Text problem;                // why the store cannot be written now; empty when it can
};

class ProductionRecord {
public:
    // Opens the record of `target` (not Kind::None). Nothing, with one sentence in `refusal`,
    // when the target is one this program must not write: a schema newer than it knows, a file
    // that is not a record, a driver that is not installed. A store that cannot be reached now
    // is not a refusal: the record then spools, and StoreProblem() says why.
    static std::unique_ptr<ProductionRecord> Open(const RecordTarget& target,
                                                  const RecordOptions& options, Text* refusal);
    ~ProductionRecord();
    ProductionRecord(const ProductionRecord&) = delete;
    ProductionRecord& operator=(const ProductionRecord&) = delete;

    const RecordTarget& Target() const { return m_target; }
    const std::string& SpoolFolder() const { return m_spool.Folder(); }
    // Whether the store took the last write or connection, and if not, why.
    bool StoreReachable() const { return m_store != nullptr; }
    const Text& StoreProblem() const { return m_problem; }
    // The last thing that went wrong with the spool while what waited there was written: a file
    // that is in the record but could not be removed (it is written again next time, which keeps
    // it once), or one this program cannot read (left where it is). Empty while nothing did.
    const Text& SpoolProblem() const { return m_spoolProblem; }

    // Records one unit's upload before it returns: into the store, or when the store cannot
    // take it, into the spool. Then, with the store up, what waited is written to it.
    AddOutcome Add(const UnitUpload& upload);
    // Tries the store now and writes to it what waits: spooled uploads (this run's and those an
    // earlier run left) and those held in memory.
    RetryOutcome Retry();
    // True when a result could be kept now, in the store or in the spool: a station asks before
    // it starts a unit's upload. False, with why neither can, otherwise.
    bool CanKeep(Text* why);

    // This object's uploads that are in the spool and not yet in the record.
    std::vector<RecordedUpload> SpooledUploads() const;
    // Its uploads that neither the store nor the spool took (held in memory).
    std::vector<RecordedUpload> LostUploads() const { return m_held; }

private:
    ProductionRecord(RecordTarget target, RecordOptions options);

    std::chrono::steady_clock::time_point Now() const;
    bool Connect(Text* problem);
    bool Insert(const RecordedUpload& upload, Text* problem);
    // Writes what waits while the store takes it.
    std::size_t WriteWaiting(std::size_t* unreadable);

    const RecordTarget m_target;
    const RecordOptions m_options;
    RecordSpool m_spool;
    std::unique_ptr<RecordStore> m_store;  // null while the store cannot be reached
    Text m_problem;
    Text m_spoolProblem;
    std::chrono::steady_clock::time_point m_lastAttempt{};
    std::vector<RecordedUpload> m_spooled;
    std::vector<RecordedUpload> m_held;
};

}  // namespace qrt
