// The record tests' shared parts.
#include "tests/record/record_test_support.h"

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <cstdlib>
#include <stdexcept>

namespace qrt::test {

namespace {

std::unique_ptr<PgServer>& ServerSlot() {
    static std::unique_ptr<PgServer> server;
    return server;
}

// Stops the shared server when the test program ends.
class ServerEnvironment : public ::testing::Environment {
public:
    void TearDown() override { ServerSlot().reset(); }
};

}  // namespace

UnitUpload SampleUpload(const std::string& serial, std::int64_t endedAt, const std::string& station,
                        bool succeeded) {
    UnitUpload upload;
    upload.endedAt = RecordTime(std::chrono::milliseconds(endedAt));
    upload.station = station;
    upload.serial = serial;
    upload.location = "1-2.1";
    upload.loaderVersion = "1.5";
    upload.versionBefore = "2.3";
    upload.carriedVersion = "2.10";
    upload.imageSha256 = "1fdea3cc3e376ef1b772b67d5ab5efeff536bcdee94e0de3fc4e32bf7c4173ea";
    upload.succeeded = succeeded;
    upload.exitCode = succeeded ? 0 : 4;
    upload.state = succeeded ? "finished" : "write-failed";
    if (succeeded) {
        upload.versionAfter = "2.10";
    } else {
        upload.failedBlock = 100;
        upload.error = "The device did not acknowledge block 100.";
    }
    upload.duration = std::chrono::milliseconds(3221);
    upload.programVersion = "1.0.0";
    return upload;
}

RecordTarget Target(const std::string& text) {
    Text error;
    std::optional<RecordTarget> target = ParseRecordTarget(text, &error);
    EXPECT_TRUE(target.has_value()) << text << ": " << error.Written();
    return target.value_or(RecordTarget{});
}

Inspector::Inspector(const RecordTarget& target)
    : m_name(QStringLiteral("inspector-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    if (target.kind == RecordTarget::Kind::Sqlite) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(QString::fromStdString(target.path));
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=20000"));
        m_open = db.open();
        if (!m_open) m_error = db.lastError().text();
    } else {
        const PgServer& server = SharedServer();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setHostName(QString::fromStdString(server.SocketFolder()));
        db.setPort(server.Port());
        db.setUserName(QString::fromLatin1(PgServer::kSuperuser));
        db.setDatabaseName(QString::fromStdString(target.Parameter("dbname").value_or("")));
        m_open = db.open();
        if (!m_open) m_error = db.lastError().text();
    }
}

Inspector::~Inspector() {
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

std::vector<QVariantList> Inspector::Rows(const QString& sql, const QVariantList& values) {
    std::vector<QVariantList> rows;
    QSqlQuery query(QSqlDatabase::database(m_name, false));
    if (!query.prepare(sql)) {
        m_error = query.lastError().text();
        return rows;
    }
    for (const QVariant& value : values) query.addBindValue(value);
    if (!query.exec()) {
        m_error = query.lastError().text();
        return rows;
    }
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.record().count(); ++i) row << query.value(i);
        rows.push_back(row);
    }
    return rows;
}

bool Inspector::Exec(const QString& sql) {
    QSqlQuery query(QSqlDatabase::database(m_name, false));
    if (query.exec(sql)) return true;
    m_error = query.lastError().text();
    return false;
}

QString Inspector::Value(const QString& sql, const QVariantList& values) {
    const std::vector<QVariantList> rows = Rows(sql, values);
    return rows.empty() || rows.front().isEmpty() ? QString() : rows.front().front().toString();
}

std::int64_t Inspector::Count(const QString& where, const QVariantList& values) {
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM qrt_uploads") +
                        (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
    const std::vector<QVariantList> rows = Rows(sql, values);
    return rows.empty() ? -1 : rows.front().front().toLongLong();
}

PgServer& SharedServer() {
    std::unique_ptr<PgServer>& server = ServerSlot();
    if (!server) {
        static const bool registered = [] {
            ::testing::AddGlobalTestEnvironment(new ServerEnvironment);
            return true;
        }();
        (void)registered;
        std::string error;
        server = PgServer::Start(&error);
        // GoogleTest fails the test that asked, with this reason.
        if (!server)
            throw std::runtime_error("the tests' PostgreSQL server did not start: " + error);
    }
    return *server;
}

void IsolateLibpq(const std::string& folder) {
    for (const char* name : {"PGHOST", "PGHOSTADDR", "PGPORT", "PGDATABASE", "PGUSER", "PGPASSWORD",
                             "PGSERVICE", "PGSSLMODE", "PGOPTIONS", "PGAPPNAME",
                             "PGCONNECT_TIMEOUT", "PGTARGETSESSIONATTRS", "PGSYSCONFDIR"}) {
        ::unsetenv(name);
    }
    ::setenv("PGPASSFILE", (folder + "/pgpass").c_str(), 1);
    ::setenv("PGSERVICEFILE", (folder + "/pg_service.conf").c_str(), 1);
    // The system-wide service file is looked for in PGSYSCONFDIR: a folder without one.
    ::setenv("PGSYSCONFDIR", folder.c_str(), 1);
}

Backend::Backend(Kind kind) : m_kind(kind) {}

std::string Backend::NewTarget() {
    if (m_kind == Kind::Sqlite) {
        return (m_folder.path() + QStringLiteral("/record-%1.sqlite").arg(++m_files)).toStdString();
    }
    PgServer& server = SharedServer();
    std::string error;
    const std::string database = server.NewDatabase(&error);
    EXPECT_FALSE(database.empty()) << error;
    return server.SocketUri(database);
}

std::string KindName(Kind kind) { return kind == Kind::Sqlite ? "SQLite" : "PostgreSQL"; }

QString SchemaVersionOne(bool postgres) {
    QString sql = QStringLiteral(
        "CREATE TABLE qrt_record_schema (version INTEGER NOT NULL);\n"
        "INSERT INTO qrt_record_schema (version) VALUES (1);\n"
        "CREATE TABLE qrt_uploads (id TEXT%C PRIMARY KEY, ended_at TEXT%C NOT NULL, "
        "station TEXT%C NOT NULL, serial TEXT%C NOT NULL, location TEXT%C NOT NULL, "
        "loader_version TEXT%C, version_before TEXT%C, version_after TEXT%C, "
        "carried_version TEXT%C NOT NULL, image_sha256 TEXT%C, "
        "result TEXT%C NOT NULL CHECK (result IN ('ok', 'failed')), exit_code INTEGER NOT NULL, "
        "state TEXT%C NOT NULL, failed_block INTEGER, duration_ms BIGINT NOT NULL, "
        "program_version TEXT%C NOT NULL, error TEXT%C)");
    sql.replace(QStringLiteral("%C"), postgres ? QStringLiteral(" COLLATE \"C\"") : QString());
    return sql;
}

}  // namespace qrt::test
