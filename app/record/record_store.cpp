// Writing uploads into the record.
#include "app/record/record_store.h"

#include <QSqlQuery>
#include <QVariant>

namespace qrt {

namespace {

QVariant Bound(const std::string& text) { return QVariant(QString::fromStdString(text)); }

QVariant Bound(const std::optional<std::string>& text) {
    return text ? Bound(*text) : QVariant(QMetaType::fromType<QString>());
}

QVariant Bound(const std::optional<int>& number) {
    return number ? QVariant(*number) : QVariant(QMetaType::fromType<int>());
}

// Every value is a bound parameter; the statement's text is this constant alone. An identity
// that is there already leaves the row as it was.
const char* const kInsert =
    "INSERT INTO qrt_uploads (id, ended_at, station, serial, location, loader_version, "
    "version_before, version_after, carried_version, image_sha256, result, exit_code, state, "
    "failed_block, duration_ms, program_version, error) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO NOTHING";

}  // namespace

RecordStore::RecordStore(std::unique_ptr<record::SqlConnection> connection)
    : m_connection(std::move(connection)) {}

RecordStore::~RecordStore() = default;

std::unique_ptr<RecordStore> RecordStore::Open(const RecordTarget& target, const Options& options,
                                               Text* problem, record::OpenFailure* failure) {
    record::SqlConnection::Options connectionOptions;
    connectionOptions.busyTimeout = options.busyTimeout;
    std::unique_ptr<record::SqlConnection> connection =
        record::SqlConnection::Open(target, connectionOptions, problem, failure);
    if (!connection) return nullptr;
    if (!record::EnsureSchema(*connection, problem, failure)) return nullptr;
    return std::unique_ptr<RecordStore>(new RecordStore(std::move(connection)));
}

const RecordTarget& RecordStore::Target() const { return m_connection->Target(); }

bool RecordStore::Insert(const RecordedUpload& upload, Text* problem) {
    QSqlQuery query(m_connection->Database());
    bool done = query.prepare(QString::fromLatin1(kInsert));
    if (done) {
        query.addBindValue(Bound(upload.id));
        query.addBindValue(Bound(upload.endedAt));
        query.addBindValue(Bound(upload.station));
        query.addBindValue(Bound(upload.serial));
        query.addBindValue(Bound(upload.location));
        query.addBindValue(Bound(upload.loaderVersion));
        query.addBindValue(Bound(upload.versionBefore));
        query.addBindValue(Bound(upload.versionAfter));
        query.addBindValue(Bound(upload.carriedVersion));
        query.addBindValue(Bound(upload.imageSha256));
        query.addBindValue(Bound(upload.result));
        query.addBindValue(upload.exitCode);
        query.addBindValue(Bound(upload.state));
        query.addBindValue(Bound(upload.failedBlock));
        query.addBindValue(static_cast<qlonglong>(upload.durationMs));
        query.addBindValue(Bound(upload.programVersion));
        query.addBindValue(Bound(upload.error));
        // One statement outside a transaction: the driver commits it before exec returns.
        done = query.exec();
    }
    if (!done) {
        *problem = Text("qrt::Record",
                        QT_TRANSLATE_NOOP("qrt::Record",
                                          "The record %1 did not take the "
                                          "upload of %2: %3"),
                        {Text::Value(Target().shown), Text::Value(upload.serial),
                         Text::Value(record::DriverText(query.lastError()))});
    }
    return done;
}

bool RecordStore::Ping(Text* problem) {
    QSqlQuery query(m_connection->Database());
    if (query.exec(QStringLiteral("SELECT 1")) && query.next()) return true;
    *problem =
        Text("qrt::Record", QT_TRANSLATE_NOOP("qrt::Record", "The record %1 does not answer: %2"),
             {Text::Value(Target().shown), Text::Value(record::DriverText(query.lastError()))});
    return false;
}

}  // namespace qrt
