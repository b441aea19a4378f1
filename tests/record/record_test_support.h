// What the record's tests share: sample uploads, a look into a record through a Qt SQL connection
// of the test's own (not through the code under test), the two kinds of store as test
// parameters, the tests' PostgreSQL server, and libpq's environment kept away from the user's.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <string>
#include <vector>

#include "app/record/record_target.h"
#include "app/record/upload_record.h"
#include "tests/record/pg_server.h"

namespace qrt::test {

// An upload of `serial` that ended at `endedAt` (ms since the epoch), on `station`.
UnitUpload SampleUpload(const std::string& serial, std::int64_t endedAt = 1797826931240,
                        const std::string& station = "bench-1", bool succeeded = true);

// The record's target for a --db text (which must parse).
RecordTarget Target(const std::string& text);

// A Qt SQL connection of the test's own to a record: SQLite files directly, PostgreSQL through
// the tests' server as its superuser.
class Inspector {
public:
    explicit Inspector(const RecordTarget& target);
    ~Inspector();
    Inspector(const Inspector&) = delete;
    Inspector& operator=(const Inspector&) = delete;

    bool Open() const { return m_open; }
    // The rows of a query (each a list of values); empty, with the error in Error(), when it
    // failed.
    std::vector<QVariantList> Rows(const QString& sql, const QVariantList& values = {});
    bool Exec(const QString& sql);
    // The first column of the first row, as text.
    QString Value(const QString& sql, const QVariantList& values = {});
    std::int64_t Count(const QString& where = {}, const QVariantList& values = {});
    QString Error() const { return m_error; }

private:
    QString m_name;
    bool m_open = false;
    QString m_error;
};

// The tests' PostgreSQL server, started at the first call (once per test program) and stopped
// and removed when the program ends; a failure to start fails the test that asked.
PgServer& SharedServer();

// Keeps libpq from the user's settings: no PG* variables from outside, and a password file
// and service file of the test's own (absent until a test writes one).
void IsolateLibpq(const std::string& folder);

enum class Kind { Sqlite, Postgres };

// A new, empty record target of `kind`: a file in a temporary folder, or a new database on the
// shared server.
class Backend {
public:
    explicit Backend(Kind kind);
    Kind GetKind() const { return m_kind; }
    // The --db text of a new, empty target.
    std::string NewTarget();
    // A folder of this test's own for spools and files.
    QString Folder() const { return m_folder.path(); }

private:
    Kind m_kind;
    QTemporaryDir m_folder;
    int m_files = 0;
};

std::string KindName(Kind kind);

// The schema of version 1 as that program made it, to test the upgrade: the uploads without the
// report's indexes.
QString SchemaVersionOne(bool postgres);

}  // namespace qrt::test
