// The record's connections, the driver's errors, and the schema: its steps and its version.
#include "app/record/record_sql.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <thread>

#include "base/device_text.h"

namespace qrt::record {

namespace {

constexpr const char* kContext = "qrt::Record";

Text Sentence(const char* source, std::vector<Text> args = {}) {
    return Text(kContext, source, std::move(args));
}

Text Value(std::string value) { return Text::Value(std::move(value)); }

QString Q(const std::string& text) { return QString::fromStdString(text); }

// SQLite's primary result codes, as Qt's SQLite driver reports them (extended codes carry the
// primary one in their low byte).
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteNoMem = 7;
constexpr int kSqliteIoErr = 10;
constexpr int kSqliteFull = 13;
constexpr int kSqliteProtocol = 15;
// How often a change into WAL mode that SQLite refused as busy is tried again.
constexpr std::chrono::milliseconds kBusyRetry{10};

// Two schema changes of one database at a time (PostgreSQL): several stations that start on a
// new record at once create its tables once, the others wait and find them made.
constexpr qint64 kSchemaLockKey = 0x51525401;

// The schema's steps: step N takes a record of version N-1 to version N; a new record takes them
// all. PostgreSQL compares the texts byte for byte ("C"), as SQLite does, so both sort and
// filter alike.
QString Step(int step, bool postgres) {
    QString sql;
    switch (step) {
        case 1:
            sql = QStringLiteral(
                "CREATE TABLE qrt_record_schema (\n"
                "    -- The version of the record's schema: one row. A program refuses a record\n"
                "    -- newer than it knows and upgrades an older one in place.\n"
                "    version INTEGER NOT NULL\n"
                ");\n"
                "CREATE TABLE qrt_uploads (\n"
                "    -- One row per unit's upload. Every text holds the shown form of its value\n"
                "    -- (valid UTF-8; control bytes, C1 controls and bytes outside UTF-8 written\n"
                "    -- as \\xNN, a backslash as \\\\), the form the upload log and JSON carry,\n"
                "    -- so a device's serial number is stored whatever bytes it holds, and two\n"
                "    -- different serial numbers never look alike.\n"
                "    id TEXT%C PRIMARY KEY,             -- a UUID made when the unit ended\n"
                "    ended_at TEXT%C NOT NULL,          -- UTC: 2026-12-21T04:22:11.240Z\n"
                "    station TEXT%C NOT NULL,           -- host name or --station-name\n"
                "    serial TEXT%C NOT NULL,            -- the device's USB serial number\n"
                "    location TEXT%C NOT NULL,          -- its bus location\n"
                "    loader_version TEXT%C,             -- null: the device never answered\n"
                "    version_before TEXT%C,\n"
                "    version_after TEXT%C,\n"
                "    carried_version TEXT%C NOT NULL,\n"
                "    image_sha256 TEXT%C,               -- of the carried image, in hex\n"
                "    result TEXT%C NOT NULL CHECK (result IN ('ok', 'failed')),\n"
                "    exit_code INTEGER NOT NULL,        -- qrt-loader-cli's exit code for it\n"
                "    state TEXT%C NOT NULL,             -- the state the flow ended in\n"
                "    failed_block INTEGER,              -- the block not acknowledged\n"
                "    duration_ms BIGINT NOT NULL,       -- from start-up to the flow's end\n"
                "    program_version TEXT%C NOT NULL,   -- of the program that flashed it\n"
                "    error TEXT%C                       -- a failed upload's sentence\n"
                ")");
            break;
        case 2:
            // What the report reads by: a unit's history, a period, a station's period.
            sql = QStringLiteral(
                "CREATE INDEX qrt_uploads_serial ON qrt_uploads (serial, ended_at);\n"
                "CREATE INDEX qrt_uploads_ended_at ON qrt_uploads (ended_at);\n"
                "CREATE INDEX qrt_uploads_station ON qrt_uploads (station, ended_at)");
            break;
        default:
            break;
    }
    sql.replace(QStringLiteral("%C"), postgres ? QStringLiteral(" COLLATE \"C\"") : QString());
    return sql;
}

// libpq's quoting of a connection option's value: in single quotes, with \ and ' escaped.
QString QuotedOption(const std::string& value) {
    QString quoted = Q(value);
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// How long a connection to a server that does not answer is waited on before the result goes
// to the spool, unless the address says otherwise.
constexpr int kConnectTimeoutSeconds = 10;

int SqliteCode(const QSqlError& error) { return error.nativeErrorCode().toInt() & 0xFF; }

class Transaction {
public:
    explicit Transaction(const QSqlDatabase& db) : m_db(db) {}
    ~Transaction() {
        if (m_open) QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool Begin(const QString& statement, QSqlError* error) {
        QSqlQuery query(m_db);
        if (!query.exec(statement)) {
            *error = query.lastError();
            return false;
        }
        m_open = true;
        return true;
    }
    bool Commit(QSqlError* error) {
        QSqlQuery query(m_db);
        if (!query.exec(QStringLiteral("COMMIT"))) {
            *error = query.lastError();
            return false;
        }
        m_open = false;
        return true;
    }

private:
    QSqlDatabase m_db;
    bool m_open = false;
};

bool Exec(const QSqlDatabase& db, const QString& statement, QSqlError* error) {
    QSqlQuery query(db);
    if (query.exec(statement)) return true;
    *error = query.lastError();
    return false;
}

// An SQLite file that cannot be read as one (not a database, damaged).
Text NotARecordText(const RecordTarget& target, const QSqlError& error);

}  // namespace

std::string DriverText(const QSqlError& error) {
    QString text = error.databaseText().trimmed();
    const QString driver = error.driverText().trimmed();
    if (text.isEmpty()) {
        text = driver;
    } else if (!driver.isEmpty() && !text.contains(driver)) {
        text = driver + QStringLiteral(": ") + text;
    }
    // libpq's messages run over several lines, the later ones indented with a tab.
    text = text.simplified();
    return DisplayText(text.toStdString());
}

bool SqliteTransient(const QSqlError& error) {
    switch (SqliteCode(error)) {
        case kSqliteBusy:
        case kSqliteLocked:
        case kSqliteNoMem:
        case kSqliteIoErr:
        case kSqliteFull:
        case kSqliteProtocol:
            return true;
        default:
            return false;
    }
}

SqlConnection::SqlConnection(QString name, RecordTarget target, bool postgres,
                             std::chrono::milliseconds busyTimeout)
    : m_name(std::move(name)),
      m_target(std::move(target)),
      m_postgres(postgres),
      m_busyTimeout(busyTimeout) {}

SqlConnection::~SqlConnection() {
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase SqlConnection::Database() const { return QSqlDatabase::database(m_name, false); }

std::unique_ptr<SqlConnection> SqlConnection::Open(const RecordTarget& target,
                                                   const Options& options, Text* problem,
                                                   OpenFailure* failure) {
    *failure = OpenFailure::Refused;
    const bool postgres = target.kind == RecordTarget::Kind::Postgres;
    if (target.kind == RecordTarget::Kind::None) {
        *problem = Sentence(QT_TRANSLATE_NOOP("qrt::Record", "No record was asked for."));
        return nullptr;
    }
    const QString driver = postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        *problem =
            postgres ? Sentence(QT_TRANSLATE_NOOP("qrt::Record",
                                                  "Qt's PostgreSQL driver (QPSQL) is not "
                                                  "installed, so the record %1 cannot be reached "
                                                  "(on Debian it is the package "
                                                  "libqt6sql6-psql; the Windows build records "
                                                  "into SQLite files only)."),
                                {Value(target.shown)})
                     : Sentence(QT_TRANSLATE_NOOP("qrt::Record",
                                                  "Qt's SQLite driver (QSQLITE) is not installed, "
                                                  "so the record %1 cannot be opened (on Debian "
                                                  "it is the package libqt6sql6-sqlite)."),
                                {Value(target.shown)});
        return nullptr;
    }
    if (!postgres && options.readOnly && !QFileInfo::exists(Q(target.path))) {
        *problem = Sentence(QT_TRANSLATE_NOOP("qrt::Record", "There is no record at %1."),
                            {Value(target.shown)});
        return nullptr;
    }

    const QString name =
        QStringLiteral("qrt-record-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::unique_ptr<SqlConnection> connection(
        new SqlConnection(name, target, postgres, options.busyTimeout));
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
    if (postgres) {
        QStringList extra;
        bool timeoutGiven = false;
        for (const auto& [key, value] : target.parameters) {
            // Host, user and database through the driver's own fields, which it quotes whole;
            // the rest as connection options.
            if (key == "host") {
                db.setHostName(Q(value));
            } else if (key == "user") {
                db.setUserName(Q(value));
            } else if (key == "dbname") {
                db.setDatabaseName(Q(value));
            } else {
                extra << Q(key) + QLatin1Char('=') + QuotedOption(value);
                timeoutGiven = timeoutGiven || key == "connect_timeout";
            }
        }
        if (!timeoutGiven) {
            extra << QStringLiteral("connect_timeout=%1").arg(kConnectTimeoutSeconds);
        }
        db.setConnectOptions(extra.join(QLatin1Char(';')));
    } else {
        db.setDatabaseName(Q(target.path));
        QString connectOptions =
            QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(options.busyTimeout.count());
        if (options.readOnly) connectOptions += QStringLiteral(";QSQLITE_OPEN_READONLY");
        db.setConnectOptions(connectOptions);
    }
    if (!db.open()) {
        const QSqlError error = db.lastError();
        if (postgres) {
            *failure = OpenFailure::Unreachable;
            *problem =
                Sentence(QT_TRANSLATE_NOOP("qrt::Record", "The record %1 cannot be reached: %2"),
                         {Value(target.shown), Value(DriverText(error))});
        } else {
            *failure = SqliteTransient(error) ? OpenFailure::Unreachable : OpenFailure::Refused;
            *problem =
                Sentence(QT_TRANSLATE_NOOP("qrt::Record", "The record %1 cannot be opened: %2"),
                         {Value(target.shown), Value(DriverText(error))});
        }
        return nullptr;
    }
    QSqlError error;
    bool ready = true;
    if (postgres && options.readOnly) {
        // Every transaction of this session reads only: the server itself refuses a write.
        ready = Exec(db, QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"),
                     &error);
    } else if (!postgres && !options.readOnly) {
        // In write-ahead-log mode a commit is on the disk once the log is synced; FULL syncs it
        // at every commit, so a unit's record survives a power cut, as its log line does.
        ready = Exec(db, QStringLiteral("PRAGMA synchronous = FULL"), &error);
    }
    if (!ready) {
        if (postgres || SqliteTransient(error)) {
            *failure = OpenFailure::Unreachable;
            *problem =
                Sentence(QT_TRANSLATE_NOOP("qrt::Record", "The record %1 cannot be used now: %2"),
                         {Value(target.shown), Value(DriverText(error))});
        } else {
            *problem = NotARecordText(target, error);
        }
        return nullptr;
    }
    *failure = OpenFailure::None;
    return connection;
}

namespace {

Text NotARecordText(const RecordTarget& target, const QSqlError& error) {
    return Sentence(
        QT_TRANSLATE_NOOP("qrt::Record", "The file %1 is not a record this program can use: %2"),
        {Value(target.shown), Value(DriverText(error))});
}

}  // namespace

Text NewerSchemaText(const RecordTarget& target, int version) {
    return Sentence(QT_TRANSLATE_NOOP("qrt::Record",
                                      "The record %1 was made by a newer program (its schema is "
                                      "version %2; this program knows up to version %3): "
                                      "nothing is written to it. Use a newer qrt-loader, or "
                                      "another record."),
                    {Value(target.shown), Value(std::to_string(version)),
                     Value(std::to_string(kSchemaVersion))});
}

std::optional<int> ReadSchemaVersion(SqlConnection& connection, Text* problem,
                                     OpenFailure* failure) {
    QSqlDatabase db = connection.Database();
    const RecordTarget& target = connection.Target();
    const auto fail = [&](const QSqlError& error) -> std::optional<int> {
        if (!connection.Postgres() && !SqliteTransient(error)) {
            *failure = OpenFailure::Refused;
            *problem = NotARecordText(target, error);
        } else {
            *failure = OpenFailure::Unreachable;
            *problem =
                Sentence(QT_TRANSLATE_NOOP("qrt::Record", "The record %1 cannot be read now: %2"),
                         {Value(target.shown), Value(DriverText(error))});
        }
        return std::nullopt;
    };
    const auto refuse = [&](Text why) -> std::optional<int> {
        *failure = OpenFailure::Refused;
        *problem = std::move(why);
        return std::nullopt;
    };

    bool hasSchema = false;
    bool hasUploads = false;
    bool hasOthers = false;
    QSqlQuery query(db);
    if (connection.Postgres()) {
        // From the catalog's rows, not its caches (to_regclass): a writer that waited for the
        // schema lock must see the tables the one before it made.
        if (!query.exec(QStringLiteral(
                "SELECT COUNT(*) FILTER (WHERE relname = 'qrt_record_schema') > 0, "
                "COUNT(*) FILTER (WHERE relname = 'qrt_uploads') > 0 FROM pg_catalog.pg_class "
                "WHERE relnamespace = (SELECT oid FROM pg_catalog.pg_namespace "
                "WHERE nspname = current_schema())")) ||
            !query.next()) {
            return fail(query.lastError());
        }
        hasSchema = query.value(0).toBool();
        hasUploads = query.value(1).toBool();
    } else {
        if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
            return fail(query.lastError());
        }
        while (query.next()) {
            const QString name = query.value(0).toString();
            if (name == QLatin1String("qrt_record_schema")) {
                hasSchema = true;
            } else if (name == QLatin1String("qrt_uploads")) {
                hasUploads = true;
            } else if (!name.startsWith(QLatin1String("sqlite_"))) {
                hasOthers = true;
            }
        }
        if (query.lastError().isValid()) return fail(query.lastError());
    }
    query.finish();
    if (!hasSchema) {
        if (hasUploads || hasOthers) {
            return refuse(Sentence(QT_TRANSLATE_NOOP("qrt::Record",
                                                     "%1 holds tables that are not a production "
                                                     "record of this program's (no schema "
                                                     "version): nothing is written to it."),
                                   {Value(target.shown)}));
        }
        *failure = OpenFailure::None;
        return 0;
    }
    if (!query.exec(QStringLiteral("SELECT version FROM qrt_record_schema"))) {
        return fail(query.lastError());
    }
    std::optional<int> version;
    int rows = 0;
    while (query.next()) {
        ++rows;
        bool ok = false;
        const int value = query.value(0).toInt(&ok);
        if (ok) version = value;
    }
    if (rows != 1 || !version || *version < 1) {
        return refuse(Sentence(QT_TRANSLATE_NOOP("qrt::Record",
                                                 "The record %1 has no valid schema version: "
                                                 "nothing is written to it."),
                               {Value(target.shown)}));
    }
    *failure = OpenFailure::None;
    return version;
}

bool EnsureSchema(SqlConnection& connection, Text* problem, OpenFailure* failure) {
    QSqlDatabase db = connection.Database();
    const RecordTarget& target = connection.Target();
    const auto fail = [&](const QSqlError& error) {
        *failure = connection.Postgres() || SqliteTransient(error) ? OpenFailure::Unreachable
                                                                   : OpenFailure::Refused;
        *problem =
            Sentence(QT_TRANSLATE_NOOP("qrt::Record", "The record %1 cannot be made ready: %2"),
                     {Value(target.shown), Value(DriverText(error))});
        return false;
    };

    // Read first, and leave a newer record as it is: not even its journal mode is changed.
    std::optional<int> version = ReadSchemaVersion(connection, problem, failure);
    if (!version) return false;
    if (*version > kSchemaVersion) {
        *failure = OpenFailure::Refused;
        *problem = NewerSchemaText(target, *version);
        return false;
    }
    QSqlError error;
    if (!connection.Postgres()) {
        // Write-ahead logging: readers (a report) never block a station's commit, and several
        // stations' processes append to one file, each waiting its turn within the busy
        // time-out. The mode stays with the file.
        QSqlQuery mode(db);
        // While another connection has the file open (stations starting on a new record at
        // once), SQLite refuses the change into WAL mode with SQLITE_BUSY at once, without
        // waiting in its busy handler: the change is tried again within the busy time-out.
        const auto giveUpAt = std::chrono::steady_clock::now() + connection.BusyTimeout();
        while (!mode.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !mode.next()) {
            if (SqliteCode(mode.lastError()) != kSqliteBusy ||
                std::chrono::steady_clock::now() >= giveUpAt) {
                return fail(mode.lastError());
            }
            std::this_thread::sleep_for(kBusyRetry);
        }
        if (mode.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
            *failure = OpenFailure::Refused;
            *problem =
                Sentence(QT_TRANSLATE_NOOP("qrt::Record",
                                           "The record %1 cannot use write-ahead "
                                           "logging (journal mode %2), which several "
                                           "writers and readers need."),
                         {Value(target.shown), Value(mode.value(0).toString().toStdString())});
            return false;
        }
    }
    if (*version == kSchemaVersion) {
        *failure = OpenFailure::None;
        return true;
    }

    // Create or upgrade, once: the first writer takes the lock, the others wait for it and then
    // find the schema made.
    Transaction transaction(db);
    if (connection.Postgres()) {
        if (!transaction.Begin(QStringLiteral("BEGIN"), &error)) return fail(error);
        QSqlQuery lock(db);
        lock.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)"));
        lock.addBindValue(kSchemaLockKey);
        if (!lock.exec()) return fail(lock.lastError());
    } else if (!transaction.Begin(QStringLiteral("BEGIN IMMEDIATE"), &error)) {
        return fail(error);
    }
    version = ReadSchemaVersion(connection, problem, failure);
    if (!version) return false;
    if (*version > kSchemaVersion) {
        *failure = OpenFailure::Refused;
        *problem = NewerSchemaText(target, *version);
        return false;
    }
    for (int step = *version + 1; step <= kSchemaVersion; ++step) {
        // Qt runs one statement per query.
        for (const QString& statement :
             Step(step, connection.Postgres()).split(QStringLiteral(";\n"))) {
            if (!Exec(db, statement, &error)) return fail(error);
        }
    }
    QSqlQuery set(db);
    set.prepare(*version == 0 ? QStringLiteral("INSERT INTO qrt_record_schema (version) VALUES (?)")
                              : QStringLiteral("UPDATE qrt_record_schema SET version = ?"));
    set.addBindValue(kSchemaVersion);
    if (!set.exec()) return fail(set.lastError());
    if (!transaction.Commit(&error)) return fail(error);
    *failure = OpenFailure::None;
    return true;
}

}  // namespace qrt::record
