// The record's queries: every condition a constant text, every value a bound parameter.
#include "app/record/record_reader.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace qrt {

namespace {

Text Sentence(const char* source, std::vector<Text> args) {
    return Text("qrt::Record", source, std::move(args));
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

// " WHERE ..." for the filter's conditions, with their values in order.
QString Where(const RecordFilter& filter, QVariantList* values, const QString& also = {}) {
    QStringList conditions;
    const auto text = [&](const std::optional<std::string>& value, const char* condition) {
        if (!value) return;
        conditions << QLatin1String(condition);
        values->append(Q(*value));
    };
    text(filter.serial, "serial = ?");
    text(filter.station, "station = ?");
    text(filter.result, "result = ?");
    text(filter.carriedVersion, "carried_version = ?");
    if (filter.since) {
        conditions << QStringLiteral("ended_at >= ?");
        values->append(Q(RecordTimeText(*filter.since)));
    }
    if (filter.until) {
        conditions << QStringLiteral("ended_at < ?");
        values->append(Q(RecordTimeText(*filter.until)));
    }
    if (!also.isEmpty()) conditions << also;
    return conditions.isEmpty()
               ? QString()
               : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

std::string Shown(const QVariant& value) { return ShownForm(value.toString().toStdString()); }

std::optional<std::string> ShownOrNull(const QVariant& value) {
    if (value.isNull()) return std::nullopt;
    return Shown(value);
}

}  // namespace

RecordReader::RecordReader(std::unique_ptr<record::SqlConnection> connection, int version)
    : m_connection(std::move(connection)), m_version(version) {}

RecordReader::~RecordReader() = default;

std::unique_ptr<RecordReader> RecordReader::Open(const RecordTarget& target, Text* problem) {
    record::SqlConnection::Options options;
    options.readOnly = true;
    record::OpenFailure failure = record::OpenFailure::None;
    std::unique_ptr<record::SqlConnection> connection =
        record::SqlConnection::Open(target, options, problem, &failure);
    if (!connection) return nullptr;
    const std::optional<int> version = record::ReadSchemaVersion(*connection, problem, &failure);
    if (!version) return nullptr;
    if (*version == 0) {
        *problem = Sentence(QT_TRANSLATE_NOOP("qrt::Record", "%1 holds no production record."),
                            {Text::Value(target.shown)});
        return nullptr;
    }
    if (*version > record::kSchemaVersion) {
        *problem = record::NewerSchemaText(target, *version);
        return nullptr;
    }
    // Every older version has the columns read here.
    return std::unique_ptr<RecordReader>(new RecordReader(std::move(connection), *version));
}

bool RecordReader::Uploads(const RecordFilter& filter,
                           const std::function<bool(const RecordedUpload&)>& each, Text* problem) {
    QVariantList values;
    const QString sql =
        QStringLiteral(
            "SELECT id, ended_at, station, serial, location, loader_version, version_before, "
            "version_after, carried_version, image_sha256, result, exit_code, state, "
            "failed_block, duration_ms, program_version, error FROM qrt_uploads") +
        Where(filter, &values) + QStringLiteral(" ORDER BY ended_at, id");
    QSqlQuery query(m_connection->Database());
    query.setForwardOnly(true);
    bool ok = query.prepare(sql);
    if (ok) {
        for (const QVariant& value : values) query.addBindValue(value);
        ok = query.exec();
    }
    while (ok && query.next()) {
        RecordedUpload upload;
        upload.id = Shown(query.value(0));
        upload.endedAt = Shown(query.value(1));
        upload.station = Shown(query.value(2));
        upload.serial = Shown(query.value(3));
        upload.location = Shown(query.value(4));
        upload.loaderVersion = ShownOrNull(query.value(5));
        upload.versionBefore = ShownOrNull(query.value(6));
        upload.versionAfter = ShownOrNull(query.value(7));
        upload.carriedVersion = Shown(query.value(8));
        upload.imageSha256 = ShownOrNull(query.value(9));
        upload.result = Shown(query.value(10));
        upload.exitCode = query.value(11).toInt();
        upload.state = Shown(query.value(12));
        if (!query.value(13).isNull()) upload.failedBlock = query.value(13).toInt();
        upload.durationMs = query.value(14).toLongLong();
        upload.programVersion = Shown(query.value(15));
        upload.error = ShownOrNull(query.value(16));
        if (!each(upload)) return true;
    }
    if (ok && !query.lastError().isValid()) return true;
    *problem = Sentence(QT_TRANSLATE_NOOP("qrt::Record", "The record %1 could not be read: %2"),
                        {Text::Value(m_connection->Target().shown),
                         Text::Value(record::DriverText(query.lastError()))});
    return false;
}

std::optional<RecordSummary> RecordReader::Summary(const RecordFilter& filter, Text* problem) {
    RecordSummary summary;
    const auto run = [&](const QString& sql, const QVariantList& values,
                         const std::function<void(const QSqlQuery&)>& row) {
        QSqlQuery query(m_connection->Database());
        query.setForwardOnly(true);
        bool ok = query.prepare(sql);
        if (ok) {
            for (const QVariant& value : values) query.addBindValue(value);
            ok = query.exec();
        }
        while (ok && query.next()) row(query);
        if (ok && !query.lastError().isValid()) return true;
        *problem = Sentence(QT_TRANSLATE_NOOP("qrt::Record", "The record %1 could not be read: %2"),
                            {Text::Value(m_connection->Target().shown),
                             Text::Value(record::DriverText(query.lastError()))});
        return false;
    };

    // Days in UTC: the first ten characters of the time ("2026-12-21"), alike in SQLite and
    // PostgreSQL.
    QVariantList values;
    const QString totals = QStringLiteral(
                               "SELECT substr(ended_at, 1, 10), station, carried_version, result, "
                               "COUNT(*), COUNT(DISTINCT serial) FROM qrt_uploads") +
                           Where(filter, &values) +
                           QStringLiteral(" GROUP BY 1, 2, 3, 4 ORDER BY 1, 2, 3, 4");
    if (!run(totals, values, [&](const QSqlQuery& q) {
            summary.totals.push_back({Shown(q.value(0)), Shown(q.value(1)), Shown(q.value(2)),
                                      Shown(q.value(3)), q.value(4).toLongLong(),
                                      q.value(5).toLongLong()});
        })) {
        return std::nullopt;
    }
    values.clear();
    const QString blocks =
        QStringLiteral("SELECT station, failed_block, COUNT(*) FROM qrt_uploads") +
        Where(filter, &values, QStringLiteral("failed_block IS NOT NULL")) +
        QStringLiteral(" GROUP BY station, failed_block ORDER BY station, failed_block");
    if (!run(blocks, values, [&](const QSqlQuery& q) {
            summary.failedBlocks.push_back(
                {Shown(q.value(0)), q.value(1).toInt(), q.value(2).toLongLong()});
        })) {
        return std::nullopt;
    }
    return summary;
}

}  // namespace qrt
