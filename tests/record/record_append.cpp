// A small station for the record's tests: appends uploads to a record, one after another, and
// says on standard output where each went once Add has returned ("stored <id>", "spooled <id>",
// "lost <id>"), so a test that kills it knows what it was told was kept.
//
//   qrt-record-append --db TARGET --spool FOLDER --station NAME [--count N] [--serial PREFIX]
//
// --count 0 appends until killed. Exit code 0 when every upload was added, 2 when the record was
// refused, 1 for a usage error.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <string>

#include "app/record/production_record.h"
#include "app/record/record_target.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string db;
    std::string spool;
    std::string station;
    std::string serial = "QRT";
    long count = 1;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const QString& key = args[i];
        const std::string value = args[i + 1].toStdString();
        if (key == QLatin1String("--db")) {
            db = value;
        } else if (key == QLatin1String("--spool")) {
            spool = value;
        } else if (key == QLatin1String("--station")) {
            station = value;
        } else if (key == QLatin1String("--count")) {
            count = std::stol(value);
        } else if (key == QLatin1String("--serial")) {
            serial = value;
        } else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(key));
            return 1;
        }
    }
    if (db.empty() || spool.empty() || station.empty() || args.size() % 2 == 0) {
        std::fprintf(stderr,
                     "usage: qrt-record-append --db TARGET --spool FOLDER --station NAME "
                     "[--count N] [--serial PREFIX]\n");
        return 1;
    }
    qrt::Text error;
    const std::optional<qrt::RecordTarget> target = qrt::ParseRecordTarget(db, &error);
    if (!target) {
        std::fprintf(stderr, "%s\n", error.Written().c_str());
        return 1;
    }
    qrt::RecordOptions options;
    options.spoolRoot = spool;
    options.busyTimeout = std::chrono::seconds(20);
    std::unique_ptr<qrt::ProductionRecord> record =
        qrt::ProductionRecord::Open(*target, options, &error);
    if (!record) {
        std::fprintf(stderr, "%s\n", error.Written().c_str());
        return 2;
    }
    for (long i = 0; count == 0 || i < count; ++i) {
        qrt::UnitUpload upload;
        upload.station = station;
        upload.serial = serial + std::to_string(i);
        upload.location = "1-" + std::to_string(i % 8);
        upload.loaderVersion = "1.5";
        upload.versionBefore = "2.3";
        upload.versionAfter = "2.10";
        upload.carriedVersion = "2.10";
        upload.succeeded = true;
        upload.state = "finished";
        upload.duration = std::chrono::milliseconds(3000 + i);
        upload.programVersion = "1.0.0";
        const qrt::AddOutcome outcome = record->Add(upload);
        const char* kept = outcome.kept == qrt::Kept::Stored    ? "stored"
                           : outcome.kept == qrt::Kept::Spooled ? "spooled"
                                                                : "lost";
        std::printf("%s %s\n", kept, outcome.id.c_str());
        std::fflush(stdout);
        if (outcome.kept != qrt::Kept::Stored) {
            std::fprintf(stderr, "%s\n", outcome.problem.Written().c_str());
        }
    }
    return 0;
}
