// report: reads the production record (--db, or the station's own file) and writes its uploads,
// oldest first, or with --summary their totals and the failed blocks: a table on standard
// output, one JSON object per line (--json), or comma-separated values (--csv). It never writes
// to the record; every text it shows is the record's shown form, safe on a terminal.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <cstdint>

#include "app/record/csv.h"
#include "app/record/record_reader.h"
#include "app/translations.h"
#include "cli/commands.h"
#include "cli/json_events.h"
#include "cli/output.h"
#include "cli/reporter.h"
#include "cli/results_table.h"

namespace qrt::cli {

namespace {

std::string Tr(const char* text) {
    return QCoreApplication::translate("qrt::cli::Report", text).toStdString();
}

QString Q(const std::string& text) { return QString::fromStdString(text); }
QJsonValue Q(const std::optional<std::string>& text) {
    return text ? QJsonValue(Q(*text)) : QJsonValue();
}
std::string Or(const std::optional<std::string>& text, const char* none = "") {
    return text ? *text : std::string(none);
}

// A text field of a CSV line. A spreadsheet runs a field that begins with =, +, -, @ (or a tab
// or a carriage return) as a formula, so such a field is given a leading apostrophe: a serial
// number a device sends, or a station's name, is then shown as text and never runs.
std::string CsvText(const std::string& text) {
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string::npos) {
        return "'" + text;
    }
    return text;
}

QJsonObject UploadJson(const RecordedUpload& u) {
    return {{"event", "upload"},
            {"id", Q(u.id)},
            {"time", Q(u.endedAt)},
            {"station", Q(u.station)},
            {"serial", Q(u.serial)},
            {"location", Q(u.location)},
            {"loader", Q(u.loaderVersion)},
            {"before", Q(u.versionBefore)},
            {"after", Q(u.versionAfter)},
            {"carried", Q(u.carriedVersion)},
            {"sha256", Q(u.imageSha256)},
            {"result", Q(u.result)},
            {"exit", u.exitCode},
            {"state", Q(u.state)},
            {"failedBlock", u.failedBlock ? QJsonValue(*u.failedBlock) : QJsonValue()},
            {"durationMs", static_cast<qint64>(u.durationMs)},
            {"program", Q(u.programVersion)},
            {"error", Q(u.error)}};
}

const std::vector<std::string> kCsvHeader = {
    "time",         "station",     "serial",  "location", "loader", "before",
    "after",        "carried",     "sha256",  "result",   "exit",   "state",
    "failed_block", "duration_ms", "program", "error",    "id"};

std::vector<std::string> UploadCsv(const RecordedUpload& u) {
    return {u.endedAt,
            CsvText(u.station),
            CsvText(u.serial),
            CsvText(u.location),
            CsvText(Or(u.loaderVersion)),
            CsvText(Or(u.versionBefore)),
            CsvText(Or(u.versionAfter)),
            CsvText(u.carriedVersion),
            Or(u.imageSha256),
            u.result,
            std::to_string(u.exitCode),
            CsvText(u.state),
            u.failedBlock ? std::to_string(*u.failedBlock) : std::string(),
            std::to_string(u.durationMs),
            CsvText(u.programVersion),
            CsvText(Or(u.error)),
            u.id};
}

std::string TableHeader() {
    return Padded(Tr(QT_TRANSLATE_NOOP("qrt::cli::Report", "time")), 25) +
           Padded(Tr(QT_TRANSLATE_NOOP("qrt::cli::Report", "station")), 14) +
           Padded(Tr(QT_TRANSLATE_NOOP("qrt::cli::Report", "serial")), 16) +
           Padded(Tr(QT_TRANSLATE_NOOP("qrt::cli::Report", "location")), 10) +
           Padded(Tr(QT_TRANSLATE_NOOP("qrt::cli::Report", "before")), 8) +
           Padded(Tr(QT_TRANSLATE_NOOP("qrt::cli::Report", "after")), 8) +
           Padded(Tr(QT_TRANSLATE_NOOP("qrt::cli::Report", "carried")), 8) +
           Padded(Tr(QT_TRANSLATE_NOOP("qrt::cli::Report", "result")), 8) +
           Padded(Tr(QT_TRANSLATE_NOOP("qrt::cli::Report", "exit")), 6) +
           Padded(Tr(QT_TRANSLATE_NOOP("qrt::cli::Report", "block")), 7) +
           Tr(QT_TRANSLATE_NOOP("qrt::cli::Report", "time (ms)")) + "\n";
}

std::string TableLine(const RecordedUpload& u) {
    return Padded(u.endedAt, 25) + Padded(u.station, 14) + Padded(u.serial, 16) +
           Padded(u.location, 10) + Padded(Or(u.versionBefore, "-"), 8) +
           Padded(Or(u.versionAfter, "-"), 8) + Padded(u.carriedVersion, 8) + Padded(u.result, 8) +
           Padded(std::to_string(u.exitCode), 6) +
           Padded(u.failedBlock ? std::to_string(*u.failedBlock) : std::string("-"), 7) +
           std::to_string(u.durationMs) + "\n";
}

void WriteSummary(OutputWriter& writer, const RunRequest& request, const RecordSummary& summary) {
    if (request.json) {
        for (const SummaryRow& row : summary.totals) {
            writer.Json({{"event", "total"},
                         {"day", Q(row.day)},
                         {"station", Q(row.station)},
                         {"carried", Q(row.carriedVersion)},
                         {"result", Q(row.result)},
                         {"uploads", static_cast<qint64>(row.uploads)},
                         {"units", static_cast<qint64>(row.units)}});
        }
        for (const FailedBlockRow& row : summary.failedBlocks) {
            writer.Json({{"event", "failedBlock"},
                         {"station", Q(row.station)},
                         {"block", row.failedBlock},
                         {"uploads", static_cast<qint64>(row.uploads)}});
        }
        return;
    }
    if (request.csv) {
        std::string text = CsvLine({"day", "station", "carried", "result", "uploads", "units"});
        for (const SummaryRow& row : summary.totals) {
            text += CsvLine({row.day, CsvText(row.station), CsvText(row.carriedVersion), row.result,
                             std::to_string(row.uploads), std::to_string(row.units)});
        }
        text += CsvLine({});
        text += CsvLine({"station", "failed_block", "uploads"});
        for (const FailedBlockRow& row : summary.failedBlocks) {
            text += CsvLine({CsvText(row.station), std::to_string(row.failedBlock),
                             std::to_string(row.uploads)});
        }
        writer.Out(text);
        return;
    }
    std::string text = Padded(Tr(QT_TRANSLATE_NOOP("qrt::cli::Report", "day")), 12) +
                       Padded(Tr(QT_TRANSLATE_NOOP("qrt::cli::Report", "station")), 14) +
                       Padded(Tr(QT_TRANSLATE_NOOP("qrt::cli::Report", "carried")), 8) +
                       Padded(Tr(QT_TRANSLATE_NOOP("qrt::cli::Report", "result")), 8) +
                       Padded(Tr(QT_TRANSLATE_NOOP("qrt::cli::Report", "uploads")), 9) +
                       Tr(QT_TRANSLATE_NOOP("qrt::cli::Report", "units")) + "\n";
    for (const SummaryRow& row : summary.totals) {
        text += Padded(row.day, 12) + Padded(row.station, 14) + Padded(row.carriedVersion, 8) +
                Padded(row.result, 8) + Padded(std::to_string(row.uploads), 9) +
                std::to_string(row.units) + "\n";
    }
    text += "\n" + Padded(Tr(QT_TRANSLATE_NOOP("qrt::cli::Report", "station")), 14) +
            Padded(Tr(QT_TRANSLATE_NOOP("qrt::cli::Report", "failed block")), 14) +
            Tr(QT_TRANSLATE_NOOP("qrt::cli::Report", "uploads")) + "\n";
    for (const FailedBlockRow& row : summary.failedBlocks) {
        text += Padded(row.station, 14) + Padded(std::to_string(row.failedBlock), 14) +
                std::to_string(row.uploads) + "\n";
    }
    writer.Out(text);
}

}  // namespace

ExitCode RunReportCommand(const RunRequest& request, const Streams& streams) {
    OutputWriter writer(streams.out, streams.err);
    Text problem;
    std::optional<RecordTarget> target = request.db;
    if (!target) target = ParseRecordTarget(DefaultRecordFile(), &problem);
    const auto fail = [&](ExitCode code, const Text& why) {
        if (request.json) {
            ResultFields result;
            result.command = Command::Report;
            result.exit = code;
            result.error = why.Written();
            writer.Json(ResultEvent(result));
        }
        writer.Err(ErrorLine(why));
        return code;
    };
    if (!target || target->kind == RecordTarget::Kind::None) {
        std::string text = UsageText(Tr(
            QT_TRANSLATE_NOOP("qrt::cli::Report", "report reads a record: --db none names none.")));
        text.pop_back();
        writer.Err(text);
        return ExitCode::Usage;
    }
    const std::unique_ptr<RecordReader> reader = RecordReader::Open(*target, &problem);
    if (!reader) return fail(ExitCode::RecordUnreadable, problem);

    std::size_t count = 0;
    if (request.summary) {
        const std::optional<RecordSummary> summary = reader->Summary(request.filter, &problem);
        if (!summary) return fail(ExitCode::RecordUnreadable, problem);
        WriteSummary(writer, request, *summary);
        count = summary->totals.size();
    } else {
        if (request.csv) {
            writer.Out(CsvLine(kCsvHeader));
        } else if (!request.json) {
            writer.Out(TableHeader());
        }
        const bool read = reader->Uploads(
            request.filter,
            [&](const RecordedUpload& upload) {
                ++count;
                if (request.json) {
                    writer.Json(UploadJson(upload));
                } else {
                    writer.Out(request.csv ? CsvLine(UploadCsv(upload)) : TableLine(upload));
                }
                return writer.OutError() == 0;
            },
            &problem);
        if (!read) return fail(ExitCode::RecordUnreadable, problem);
    }
    ExitCode code = ExitCode::Success;
    if (writer.OutError() != 0) code = ExitCode::OutputIncomplete;
    if (request.json) {
        QJsonObject result{{"event", "result"},
                           {"command", "report"},
                           {"exit", static_cast<int>(code)},
                           {request.summary ? "rows" : "uploads", static_cast<qint64>(count)}};
        writer.Json(result);
    }
    return code;
}

}  // namespace qrt::cli
