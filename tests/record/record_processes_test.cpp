// Several processes on one record: four writers appending at once to one SQLite file and to one
// PostgreSQL database (the first of them making the schema), and writers killed with SIGKILL
// while they commit or spool, after which the record and the spool hold whole uploads only and
// every upload a writer said it kept is there once.
#include <gtest/gtest.h>

#include <QProcess>
#include <QSet>
#include <QStringList>
#include <csignal>

#include "app/record/production_record.h"
#include "app/record/record_spool.h"
#include "tests/record/record_test_support.h"

namespace qrt::test {
namespace {

using namespace std::chrono_literals;

struct Writer {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QStringList kept;  // "stored <id>" lines read so far
    QString buffer;

    void Start(const std::string& db, const QString& spool, const QString& station, long count,
               const QString& serial) {
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->start(
            QStringLiteral(QRT_RECORD_APPEND),
            {QStringLiteral("--db"), QString::fromStdString(db), QStringLiteral("--spool"), spool,
             QStringLiteral("--station"), station, QStringLiteral("--count"),
             QString::number(count), QStringLiteral("--serial"), serial});
    }
    // Reads whole lines that came; a line cut by a kill is not one.
    void Read() {
        buffer += QString::fromUtf8(process->readAllStandardOutput());
        qsizetype end = 0;
        while ((end = buffer.indexOf(QLatin1Char('\n'))) >= 0) {
            kept << buffer.left(end);
            buffer.remove(0, end + 1);
        }
    }
    // Waits until at least `lines` lines came (or the writer ended).
    bool WaitForLines(int lines) {
        while (kept.size() < lines) {
            if (!process->waitForReadyRead(60000)) return false;
            Read();
        }
        return true;
    }
    QStringList Ids(const QString& kind) const {
        QStringList ids;
        for (const QString& line : kept) {
            if (line.startsWith(kind + QLatin1Char(' '))) ids << line.mid(kind.size() + 1);
        }
        return ids;
    }
};

class RecordProcessesTest : public ::testing::TestWithParam<Kind> {
protected:
    QString Spool() const { return backend.Folder() + QStringLiteral("/spool"); }
    Backend backend{GetParam()};
};

TEST_P(RecordProcessesTest, FourWritersAppendAtOnceAndEveryUploadIsThereOnce) {
    constexpr int kWriters = 4;
    constexpr int kEach = 25;
    const std::string db = backend.NewTarget();
    std::vector<Writer> writers(kWriters);
    for (int i = 0; i < kWriters; ++i) {
        writers[i].Start(db, Spool(), QStringLiteral("station-%1").arg(i), kEach,
                         QStringLiteral("QRT%1-").arg(i));
    }
    QSet<QString> told;
    for (Writer& writer : writers) {
        ASSERT_TRUE(writer.process->waitForFinished(120000));
        writer.Read();
        EXPECT_EQ(writer.process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(writer.process->exitCode(), 0)
            << writer.process->readAllStandardError().toStdString();
        EXPECT_EQ(writer.Ids(QStringLiteral("stored")).size(), kEach)
            << writer.kept.join(QLatin1Char('\n')).toStdString()
            << writer.process->readAllStandardError().toStdString();
        for (const QString& id : writer.Ids(QStringLiteral("stored"))) told.insert(id);
    }
    EXPECT_EQ(told.size(), kWriters * kEach);

    Inspector inspector(Target(db));
    EXPECT_EQ(inspector.Count(), kWriters * kEach);
    EXPECT_EQ(inspector.Value(QStringLiteral("SELECT COUNT(DISTINCT id) FROM qrt_uploads")),
              QString::number(kWriters * kEach));
    for (int i = 0; i < kWriters; ++i) {
        EXPECT_EQ(
            inspector.Count(QStringLiteral("station = ?"), {QStringLiteral("station-%1").arg(i)}),
            kEach);
    }
    for (const QString& id : told) {
        EXPECT_EQ(inspector.Count(QStringLiteral("id = ?"), {id}), 1) << id.toStdString();
    }
    EXPECT_EQ(inspector.Value(QStringLiteral("SELECT COUNT(*) FROM qrt_record_schema")), "1");
}

// A writer killed at a random point of its run, most of which is a commit (SQLite syncs each): the
// record stays whole, holds every upload the writer said it had stored, and at most the one it
// was committing besides; another writer goes on at once.
TEST_P(RecordProcessesTest, AWriterKilledMidCommitLeavesTheRecordWhole) {
    const std::string db = backend.NewTarget();
    QSet<QString> told;
    int kills = 0;
    for (int round = 0; round < 3; ++round) {
        Writer writer;
        writer.Start(db, Spool(), QStringLiteral("killed"), 0, QStringLiteral("K%1-").arg(round));
        ASSERT_TRUE(writer.WaitForLines(5 + 7 * round))
            << writer.process->readAllStandardError().toStdString();
        ::kill(static_cast<pid_t>(writer.process->processId()), SIGKILL);
        ASSERT_TRUE(writer.process->waitForFinished(30000));
        EXPECT_EQ(writer.process->exitStatus(), QProcess::CrashExit);
        ++kills;
        writer.Read();
        EXPECT_TRUE(writer.Ids(QStringLiteral("spooled")).isEmpty());
        for (const QString& id : writer.Ids(QStringLiteral("stored"))) told.insert(id);
    }

    Inspector inspector(Target(db));
    ASSERT_TRUE(inspector.Open());
    if (GetParam() == Kind::Sqlite) {
        EXPECT_EQ(inspector.Value(QStringLiteral("PRAGMA integrity_check")), "ok");
    }
    for (const QString& id : told) {
        EXPECT_EQ(inspector.Count(QStringLiteral("id = ?"), {id}), 1) << id.toStdString();
    }
    const std::int64_t rows = inspector.Count();
    EXPECT_GE(rows, told.size());
    EXPECT_LE(rows, told.size() + kills);
    // Every row whole: each field as the writer made it.
    EXPECT_EQ(inspector.Count(QStringLiteral("station = 'killed' AND serial LIKE 'K_-%' AND "
                                             "version_after = '2.10' AND duration_ms >= 3000 "
                                             "AND program_version = '1.0.0'")),
              rows);

    Text refusal;
    RecordOptions options;
    options.spoolRoot = Spool().toStdString();
    std::unique_ptr<ProductionRecord> after = ProductionRecord::Open(Target(db), options, &refusal);
    ASSERT_TRUE(after) << refusal.Written();
    EXPECT_EQ(after->Add(SampleUpload("QRT-after")).kept, Kept::Stored);
}

INSTANTIATE_TEST_SUITE_P(Stores, RecordProcessesTest,
                         ::testing::Values(Kind::Sqlite, Kind::Postgres),
                         [](const auto& info) { return KindName(info.param); });

// With the server down every upload goes to the spool; a writer killed there leaves whole files
// only, and once the server is back every upload it said it spooled is written, once.
TEST(RecordSpoolProcesses, AWriterKilledWhileSpoolingLeavesWholeUploads) {
    Backend backend(Kind::Postgres);
    const std::string db = backend.NewTarget();
    const QString spool = backend.Folder() + QStringLiteral("/spool");
    PgServer& server = SharedServer();
    std::string error;
    ASSERT_TRUE(server.Stop(&error)) << error;

    Writer writer;
    writer.Start(db, spool, QStringLiteral("offline"), 0, QStringLiteral("S-"));
    const bool came = writer.WaitForLines(20);
    ::kill(static_cast<pid_t>(writer.process->processId()), SIGKILL);
    writer.process->waitForFinished(30000);
    writer.Read();
    ASSERT_TRUE(server.Restart(&error)) << error;
    ASSERT_TRUE(came) << writer.process->readAllStandardError().toStdString();

    const QStringList spooled = writer.Ids(QStringLiteral("spooled"));
    EXPECT_GE(spooled.size(), 20);
    const RecordTarget target = Target(db);
    const std::vector<RecordSpool::Entry> pending =
        RecordSpool(spool.toStdString(), target).Pending();
    for (const RecordSpool::Entry& entry : pending) {
        EXPECT_TRUE(entry.upload.has_value()) << entry.file;
    }
    // Each file the writer said was kept, and at most the one it was writing besides.
    EXPECT_GE(pending.size(), static_cast<std::size_t>(spooled.size()));
    EXPECT_LE(pending.size(), static_cast<std::size_t>(spooled.size()) + 1);

    RecordOptions options;
    options.spoolRoot = spool.toStdString();
    Text refusal;
    std::unique_ptr<ProductionRecord> record = ProductionRecord::Open(target, options, &refusal);
    ASSERT_TRUE(record) << refusal.Written();
    const RetryOutcome retry = record->Retry();
    EXPECT_EQ(retry.written, pending.size());
    EXPECT_EQ(retry.waiting, 0u);
    EXPECT_EQ(retry.unreadable, 0u);
    Inspector inspector(target);
    EXPECT_EQ(inspector.Count(), static_cast<std::int64_t>(pending.size()));
    for (const QString& id : spooled) {
        EXPECT_EQ(inspector.Count(QStringLiteral("id = ?"), {id}), 1) << id.toStdString();
    }
}

}  // namespace
}  // namespace qrt::test
