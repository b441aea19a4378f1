// The production record's store: one connection that writes uploads into an SQLite file or a
// PostgreSQL database, each committed before the call returns.
#pragma once

#include <chrono>
#include <memory>

#include "app/record/record_sql.h"
#include "app/record/record_target.h"
#include "app/record/upload_record.h"
#include "base/text.h"

namespace qrt {

class RecordStore {
public:
    struct Options {
        // SQLite: how long a file another writer holds is waited on before the write fails
        // (and the result goes to the spool).
        std::chrono::milliseconds busyTimeout{5000};
    };

    // Connects, creates the schema on first use or upgrades an older one in place. Nothing,
    // with one sentence in `problem`, when that fails; `failure` says whether the target is
    // refused for good (a newer schema, a file that is not a record, no driver) or cannot be
    // reached now. Used by the thread that opened it only.
    static std::unique_ptr<RecordStore> Open(const RecordTarget& target, const Options& options,
                                             Text* problem, record::OpenFailure* failure);
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // Writes `upload` through bound parameters and commits it; true once it is in the record.
    // An upload whose identity is there already is left as it is, and true: writing a record
    // twice keeps it once. False, with the driver's reason, when the store did not take it.
    bool Insert(const RecordedUpload& upload, Text* problem);
    // True when the store answers now.
    bool Ping(Text* problem);

    const RecordTarget& Target() const;

private:
    explicit RecordStore(std::unique_ptr<record::SqlConnection> connection);

    std::unique_ptr<record::SqlConnection> m_connection;
};

}  // namespace qrt
