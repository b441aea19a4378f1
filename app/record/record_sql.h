// What the record's store and reader share: a Qt SQL connection of their own to an SQLite file or
// a PostgreSQL server, the driver's error as one line, and the schema with its version.
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "app/record/record_target.h"
#include "base/text.h"

namespace qrt::record {

// The schema this program knows. A record of an older version is upgraded in place by the
// store; one of a newer version is refused, and nothing is written to it.
inline constexpr int kSchemaVersion = 2;

// Why opening failed: the target is not one this program may write (a newer schema, a file that
// is not a record, no driver), or it cannot be reached now (a server down, a file locked or on a
// full disk), when results go to the spool until it can.
enum class OpenFailure { None, Refused, Unreachable };

// One Qt SQL connection, under a name of its own so several can live side by side; removed when
// this goes. Used by one thread, the one that made it, as Qt SQL asks.
class SqlConnection {
public:
    struct Options {
        bool readOnly = false;
        std::chrono::milliseconds busyTimeout{5000};  // SQLite: how long a locked file is waited on
    };

    // Connects to `target`; nothing, with the reason and its kind, when that fails.
    static std::unique_ptr<SqlConnection> Open(const RecordTarget& target, const Options& options,
                                               Text* problem, OpenFailure* failure);
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    QSqlDatabase Database() const;
    bool Postgres() const { return m_postgres; }
    const RecordTarget& Target() const { return m_target; }
    std::chrono::milliseconds BusyTimeout() const { return m_busyTimeout; }

private:
    SqlConnection(QString name, RecordTarget target, bool postgres,
                  std::chrono::milliseconds busyTimeout);

    const QString m_name;
    const RecordTarget m_target;
    const bool m_postgres;
    const std::chrono::milliseconds m_busyTimeout;
};

// The driver's and the database's error as one line of visible text (libpq's are several lines
// with tabs), for a sentence's value. Neither ever holds a password: the program never gives
// one to the driver, and libpq's messages name the user and the password file, not the secret.
std::string DriverText(const QSqlError& error);
// True when an SQLite error means the file can be written again later (locked, busy, full,
// an I/O error), false when it is not a record this program can use at all.
bool SqliteTransient(const QSqlError& error);

// The record's schema version in `db`: 0 when it holds no record yet. Nothing, with the reason,
// when it cannot be read or the database holds tables this program does not know (an SQLite
// file of another program, a qrt_uploads table without a version).
std::optional<int> ReadSchemaVersion(SqlConnection& connection, Text* problem,
                                     OpenFailure* failure);
// Creates the schema or upgrades it to kSchemaVersion, in one transaction that other writers
// wait for (several stations starting at once create it once). Refuses a newer version.
bool EnsureSchema(SqlConnection& connection, Text* problem, OpenFailure* failure);

// The sentence for a record of a schema newer than this program's.
Text NewerSchemaText(const RecordTarget& target, int version);

}  // namespace qrt::record
