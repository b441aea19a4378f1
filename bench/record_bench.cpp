// What the production record adds to a unit: the time ProductionRecord::Add takes to commit one
// upload, into an SQLite file (write-ahead log synced at each commit) and into a PostgreSQL
// server started here with its commits on the disk (fsync on), over its Unix socket, both in a
// folder under FOLDER (default: the current one). One line per store for bench/run:
//   qrt-bench-record [FOLDER]
//   record kind=sqlite adds=50 median_ms=1.234 p90_ms=2.345 max_ms=3.456
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/record/production_record.h"
#include "app/record/record_target.h"
#include "tests/record/pg_server.h"

namespace {

constexpr int kAdds = 50;

qrt::UnitUpload Upload(int i) {
    qrt::UnitUpload upload;
    upload.station = "bench";
    upload.serial = "QRT" + std::to_string(10000 + i);
    upload.location = "1-2." + std::to_string(i % 8);
    upload.loaderVersion = "1.5";
    upload.versionBefore = "2.3";
    upload.versionAfter = "2.10";
    upload.carriedVersion = "2.10";
    upload.imageSha256 = std::string(64, 'a');
    upload.succeeded = true;
    upload.state = "finished";
    upload.duration = std::chrono::milliseconds(1362);
    upload.programVersion = "1.0.0";
    return upload;
}

// Adds kAdds uploads and prints the line; false when one was not stored.
bool Measure(const char* kind, const std::string& db, const std::string& spool) {
    qrt::Text error;
    const std::optional<qrt::RecordTarget> target = qrt::ParseRecordTarget(db, &error);
    if (!target) {
        std::printf("record kind=%s problem=target\n", kind);
        return false;
    }
    qrt::RecordOptions options;
    options.spoolRoot = spool;
    std::unique_ptr<qrt::ProductionRecord> record =
        qrt::ProductionRecord::Open(*target, options, &error);
    if (!record || !record->StoreReachable()) {
        std::fprintf(stderr, "%s\n", (record ? record->StoreProblem() : error).Written().c_str());
        std::printf("record kind=%s problem=open\n", kind);
        return false;
    }
    std::vector<double> ms;
    for (int i = 0; i < kAdds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const qrt::AddOutcome outcome = record->Add(Upload(i));
        const auto end = std::chrono::steady_clock::now();
        if (outcome.kept != qrt::Kept::Stored) {
            std::fprintf(stderr, "%s\n", outcome.problem.Written().c_str());
            std::printf("record kind=%s problem=not-stored\n", kind);
            return false;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("record kind=%s adds=%d median_ms=%.3f p90_ms=%.3f max_ms=%.3f\n", kind, kAdds,
                ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Beside the build by default, on a disk: /tmp may be a tmpfs, where a sync costs nothing.
    const QString parent = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTemporaryDir folder(parent + QStringLiteral("/qrt-bench-record-XXXXXX"));
    if (!folder.isValid()) return 2;
    // The server runs as the postgres user when this runs as root: it must reach its folder.
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                             QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                             QFileDevice::ExeOther);
    const std::string root = folder.path().toStdString();
    bool ok = Measure("sqlite", root + "/record.sqlite", root + "/spool");

    std::string error;
    qrt::test::PgServer::Options durable;
    durable.durable = true;
    durable.parent = root;
    std::unique_ptr<qrt::test::PgServer> server = qrt::test::PgServer::Start(durable, &error);
    std::string database;
    if (server) database = server->NewDatabase(&error);
    if (database.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::printf("record kind=postgresql problem=server\n");
        return 1;
    }
    ok = Measure("postgresql", server->SocketUri(database), root + "/spool") && ok;
    return ok ? 0 : 1;
}
