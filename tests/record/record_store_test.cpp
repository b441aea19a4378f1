// The production record on real stores: SQLite files through Qt SQL, and a PostgreSQL server of
// the test program's own. The schema made, upgraded and refused; each upload committed once;
// hostile texts through bound parameters; the report's queries and totals, reading only; the
// spool while a file is locked or the server is down; passwords from libpq's own files and never
// in a sentence.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <fstream>
#include <map>

#include "app/record/production_record.h"
#include "app/record/record_reader.h"
#include "app/record/record_spool.h"
#include "base/device_text.h"
#include "tests/record/record_test_support.h"

namespace qrt::test {
namespace {

using namespace std::chrono_literals;

QString Q(const std::string& text) { return QString::fromStdString(text); }

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<RecordedUpload> ReadAll(const RecordTarget& target, const RecordFilter& filter = {}) {
    Text problem;
    std::unique_ptr<RecordReader> reader = RecordReader::Open(target, &problem);
    EXPECT_TRUE(reader) << problem.Written();
    std::vector<RecordedUpload> uploads;
    if (!reader) return uploads;
    EXPECT_TRUE(reader->Uploads(
        filter,
        [&](const RecordedUpload& upload) {
            uploads.push_back(upload);
            return true;
        },
        &problem))
        << problem.Written();
    return uploads;
}

bool ExecAll(Inspector& inspector, const QString& statements) {
    for (const QString& statement : statements.split(QStringLiteral(";\n"))) {
        if (!inspector.Exec(statement)) return false;
    }
    return true;
}

// An upload of version 1's days, written the way that program wrote it.
const char* const kOldRow =
    "INSERT INTO qrt_uploads VALUES ('old-1', '2026-11-02T08:00:00.000Z', 'bench-0', 'QRT00007', "
    "'1-1', '1.5', '2.2', '2.3', '2.3', NULL, 'ok', 0, 'finished', NULL, 3300, '0.9.0', NULL)";

class RecordStoreTest : public ::testing::TestWithParam<Kind> {
protected:
    RecordOptions Options() const {
        RecordOptions options;
        options.spoolRoot = (backend.Folder() + QStringLiteral("/spool")).toStdString();
        options.busyTimeout = 2000ms;
        return options;
    }
    std::unique_ptr<ProductionRecord> OpenRecord(const RecordTarget& target, Text* refusal) {
        return ProductionRecord::Open(target, Options(), refusal);
    }
    bool Postgres() const { return GetParam() == Kind::Postgres; }
    QString IndexCount() const {
        return Postgres() ? QStringLiteral(
                                "SELECT COUNT(*) FROM pg_indexes WHERE indexname IN "
                                "('qrt_uploads_serial', 'qrt_uploads_ended_at', "
                                "'qrt_uploads_station')")
                          : QStringLiteral(
                                "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                                "name IN ('qrt_uploads_serial', 'qrt_uploads_ended_at', "
                                "'qrt_uploads_station')");
    }

    Backend backend{GetParam()};
};

TEST_P(RecordStoreTest, MakesItsSchemaOnFirstUseAndCommitsEachUpload) {
    const RecordTarget target = Target(backend.NewTarget());
    Text refusal;
    std::unique_ptr<ProductionRecord> record = OpenRecord(target, &refusal);
    ASSERT_TRUE(record) << refusal.Written();
    EXPECT_TRUE(record->StoreReachable()) << record->StoreProblem().Written();

    const UnitUpload upload = SampleUpload("QRT00041");
    const AddOutcome outcome = record->Add(upload);
    EXPECT_EQ(outcome.kept, Kept::Stored) << outcome.problem.Written();

    // Committed before Add returned: another connection sees it at once.
    Inspector inspector(target);
    ASSERT_TRUE(inspector.Open()) << inspector.Error().toStdString();
    EXPECT_EQ(inspector.Value(QStringLiteral("SELECT version FROM qrt_record_schema")), "2");
    EXPECT_EQ(inspector.Value(IndexCount()), "3");
    EXPECT_EQ(inspector.Count(), 1);
    const std::vector<QVariantList> rows = inspector.Rows(QStringLiteral(
        "SELECT id, ended_at, station, serial, result, exit_code, failed_block, duration_ms "
        "FROM qrt_uploads"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toString(), Q(outcome.id));
    EXPECT_EQ(rows[0][1].toString(), "2026-12-21T04:22:11.240Z");
    EXPECT_EQ(rows[0][2].toString(), "bench-1");
    EXPECT_EQ(rows[0][3].toString(), "QRT00041");
    EXPECT_EQ(rows[0][4].toString(), "ok");
    EXPECT_EQ(rows[0][5].toInt(), 0);
    EXPECT_TRUE(rows[0][6].isNull());
    EXPECT_EQ(rows[0][7].toLongLong(), 3221);
    if (!Postgres()) {
        EXPECT_EQ(inspector.Value(QStringLiteral("PRAGMA journal_mode")), "wal");
    }

    RecordedUpload expected = Recorded(upload);
    expected.id = outcome.id;
    const std::vector<RecordedUpload> read = ReadAll(target);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0], expected);
}

TEST_P(RecordStoreTest, UpgradesAnOlderRecordInPlace) {
    const RecordTarget target = Target(backend.NewTarget());
    {
        Inspector older(target);
        ASSERT_TRUE(older.Open());
        ASSERT_TRUE(ExecAll(older, SchemaVersionOne(Postgres()))) << older.Error().toStdString();
        ASSERT_TRUE(older.Exec(QString::fromLatin1(kOldRow))) << older.Error().toStdString();
    }
    // The report of a newer program reads an older record as it is.
    ASSERT_EQ(ReadAll(target).size(), 1u);

    Text refusal;
    std::unique_ptr<ProductionRecord> record = OpenRecord(target, &refusal);
    ASSERT_TRUE(record) << refusal.Written();
    EXPECT_EQ(record->Add(SampleUpload("QRT00042")).kept, Kept::Stored);

    Inspector inspector(target);
    EXPECT_EQ(inspector.Value(QStringLiteral("SELECT version FROM qrt_record_schema")), "2");
    EXPECT_EQ(inspector.Count(QStringLiteral("1 = 1")), 2);
    EXPECT_EQ(inspector.Value(IndexCount()), "3");
    const std::vector<RecordedUpload> read = ReadAll(target);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].id, "old-1");
    EXPECT_EQ(read[0].serial, "QRT00007");
    EXPECT_EQ(read[0].versionAfter, "2.3");
    EXPECT_EQ(read[1].serial, "QRT00042");
}

TEST_P(RecordStoreTest, RefusesANewerRecordAndWritesNothingToIt) {
    const RecordTarget target = Target(backend.NewTarget());
    {
        Inspector newer(target);
        ASSERT_TRUE(ExecAll(newer, SchemaVersionOne(Postgres())));
        ASSERT_TRUE(newer.Exec(QStringLiteral("UPDATE qrt_record_schema SET version = 3")));
        ASSERT_TRUE(newer.Exec(QString::fromLatin1(kOldRow)));
    }
    const QByteArray before = Postgres() ? QByteArray() : FileBytes(Q(target.path));

    Text refusal;
    EXPECT_FALSE(OpenRecord(target, &refusal));
    const std::string sentence = refusal.Written();
    EXPECT_NE(sentence.find("newer program"), std::string::npos) << sentence;
    EXPECT_NE(sentence.find("version 3"), std::string::npos) << sentence;
    EXPECT_NE(sentence.find("nothing is written"), std::string::npos) << sentence;
    Text problem;
    EXPECT_FALSE(RecordReader::Open(target, &problem));
    EXPECT_NE(problem.Written().find("version 3"), std::string::npos) << problem.Written();

    Inspector inspector(target);
    EXPECT_EQ(inspector.Value(QStringLiteral("SELECT version FROM qrt_record_schema")), "3");
    EXPECT_EQ(inspector.Count(), 1);
    EXPECT_EQ(inspector.Value(IndexCount()), "0");
    if (!Postgres()) {
        // Not even its journal mode was changed.
        EXPECT_EQ(FileBytes(Q(target.path)), before);
        EXPECT_FALSE(QFileInfo::exists(Q(target.path + "-wal")));
        EXPECT_EQ(inspector.Value(QStringLiteral("PRAGMA journal_mode")), "delete");
    }
    // Nothing waits in a spool for it either: the refusal ends the matter.
    EXPECT_FALSE(QFileInfo::exists(backend.Folder() + QStringLiteral("/spool")));
}

TEST_P(RecordStoreTest, RefusesTablesItDoesNotKnow) {
    const RecordTarget target = Target(backend.NewTarget());
    {
        Inspector other(target);
        ASSERT_TRUE(other.Exec(QStringLiteral("CREATE TABLE qrt_uploads (serial TEXT)")));
    }
    Text refusal;
    EXPECT_FALSE(OpenRecord(target, &refusal));
    EXPECT_NE(refusal.Written().find("not a production record"), std::string::npos)
        << refusal.Written();
    Inspector inspector(target);
    EXPECT_EQ(inspector.Value(
                  Postgres() ? QStringLiteral("SELECT to_regclass('qrt_record_schema') IS NULL")
                             : QStringLiteral("SELECT COUNT(*) = 0 FROM sqlite_master "
                                              "WHERE name = 'qrt_record_schema'")),
              Postgres() ? "true" : "1");
}

// A record written twice (a spooled copy of an upload that had reached the store after all, or
// the same upload added again) is there once.
TEST_P(RecordStoreTest, AnUploadWrittenAgainIsThereOnce) {
    const RecordTarget target = Target(backend.NewTarget());
    Text refusal;
    std::unique_ptr<ProductionRecord> record = OpenRecord(target, &refusal);
    ASSERT_TRUE(record) << refusal.Written();
    UnitUpload upload = SampleUpload("QRT00043");
    const AddOutcome first = record->Add(upload);
    ASSERT_EQ(first.kept, Kept::Stored);

    upload.id = first.id;
    RecordedUpload copy = Recorded(upload);
    RecordSpool spool(Options().spoolRoot, target);
    Text problem;
    ASSERT_TRUE(spool.Keep(copy, &problem)) << problem.Written();
    ASSERT_EQ(spool.Pending().size(), 1u);

    const RetryOutcome retry = record->Retry();
    EXPECT_EQ(retry.written, 1u);
    EXPECT_EQ(retry.waiting, 0u);
    EXPECT_EQ(record->Add(upload).kept, Kept::Stored);
    EXPECT_TRUE(spool.Pending().empty());

    Inspector inspector(target);
    EXPECT_EQ(inspector.Count(QStringLiteral("id = ?"), {Q(first.id)}), 1);
    EXPECT_EQ(inspector.Count(), 1);
}

// Serial numbers and station names are anyone's bytes: they go in as bound values only, are kept
// in their shown form, and come back shown. Values that look like SQL, placeholders or escapes
// change nothing of a query.
TEST_P(RecordStoreTest, HostileTextsGoInAsValuesAndComeBackShown) {
    const std::vector<std::string> serials = {
        "Q'R\"T",
        "'); DROP TABLE qrt_uploads; --",
        "\\'\\\\' OR 1=1 --",
        "E'\\x27'",
        "? $1 :name %s %n",
        "QRT\x1b[31mRED\x1b[0m\r\n\t",
        std::string("NUL\0BYTE", 8),
        "\xff\xfe\x80 not UTF-8 \xc3",
        "\xc2\x9b"
        "C1 \xed\xa0\x80 surrogate",
        "UTF-8 \xd0\x9a\xd0\xbe\xd0\xb4 ok",
        std::string(300, '\''),
    };
    const RecordTarget target = Target(backend.NewTarget());
    Text refusal;
    std::unique_ptr<ProductionRecord> record = OpenRecord(target, &refusal);
    ASSERT_TRUE(record) << refusal.Written();
    std::map<std::string, std::string> idOf;
    for (const std::string& serial : serials) {
        UnitUpload upload = SampleUpload(serial);
        upload.station = "st'" + serial.substr(0, 5);
        const AddOutcome outcome = record->Add(upload);
        ASSERT_EQ(outcome.kept, Kept::Stored)
            << DisplayText(serial) << ": " << outcome.problem.Written();
        idOf[serial] = outcome.id;
    }

    Inspector inspector(target);
    EXPECT_EQ(inspector.Count(), static_cast<std::int64_t>(serials.size()));
    for (const std::string& serial : serials) {
        const std::string shown = DisplayText(serial);
        // Stored as its shown form ...
        EXPECT_EQ(inspector
                      .Value(QStringLiteral("SELECT serial FROM qrt_uploads WHERE id = ?"),
                             {Q(idOf[serial])})
                      .toStdString(),
                  shown);
        EXPECT_EQ(inspector
                      .Value(QStringLiteral("SELECT station FROM qrt_uploads WHERE id = ?"),
                             {Q(idOf[serial])})
                      .toStdString(),
                  DisplayText("st'" + serial.substr(0, 5)));
        // ... found by it, and no other ...
        RecordFilter filter;
        filter.serial = shown;
        const std::vector<RecordedUpload> found = ReadAll(target, filter);
        ASSERT_EQ(found.size(), 1u) << shown;
        EXPECT_EQ(found[0].id, idOf[serial]);
        EXPECT_EQ(found[0].serial, shown);
        // ... which gives the bytes back.
        EXPECT_EQ(ParseDisplayText(found[0].serial), serial);
    }
}

// A record with texts another writer stored raw: the report gives them back shown.
TEST_P(RecordStoreTest, TheReportShowsRawTextsOfAnotherWriterMadeVisible) {
    const RecordTarget target = Target(backend.NewTarget());
    {
        Text refusal;
        ASSERT_TRUE(OpenRecord(target, &refusal)) << refusal.Written();
    }
    Inspector inspector(target);
    ASSERT_TRUE(inspector.Exec(
        QStringLiteral(
            "INSERT INTO qrt_uploads VALUES ('raw-1', '2026-12-21T04:22:11.240Z', 'bench-1', "
            "'QRT' || CHR(27) || '[2J', '1-1', NULL, NULL, NULL, '2.10', NULL, 'failed', 2, "
            "'no-device', NULL, 500, '1.0.0', 'two' || CHR(10) || 'lines')")
            .replace(QStringLiteral("CHR("),
                     Postgres() ? QStringLiteral("CHR(") : QStringLiteral("CHAR("))))
        << inspector.Error().toStdString();
    const std::vector<RecordedUpload> read = ReadAll(target);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].serial, "QRT\\x1b[2J");
    EXPECT_EQ(read[0].error, "two\\x0alines");
}

// A line's week: two days, two stations, two carried versions, failures at two blocks, one unit
// flashed twice.
class ReportTest : public RecordStoreTest {
protected:
    void SetUp() override {
        target = Target(backend.NewTarget());
        Text refusal;
        std::unique_ptr<ProductionRecord> record = OpenRecord(target, &refusal);
        ASSERT_TRUE(record) << refusal.Written();
        constexpr std::int64_t kDay1 = 1797811200000;  // 2026-12-21T00:00:00Z
        constexpr std::int64_t kDay2 = kDay1 + 86400000;
        struct Row {
            const char* serial;
            std::int64_t at;
            const char* station;
            bool ok;
            int block;
            const char* carried;
        };
        const Row rows[] = {
            {"QRT00001", kDay1 + 1000, "bench-1", true, -1, "2.10"},
            {"QRT00002", kDay1 + 2000, "bench-1", false, 100, "2.10"},
            {"QRT00002", kDay1 + 3000, "bench-1", true, -1, "2.10"},
            {"QRT00003", kDay1 + 4000, "bench-2", false, 7, "2.10"},
            {"QRT00004", kDay2 - 1, "bench-2", true, -1, "2.10"},
            {"QRT00005", kDay2, "bench-2", false, 7, "2.11"},
            {"QRT00006", kDay2 + 5000, "bench-1", false, -1, "2.11"},
        };
        for (const Row& row : rows) {
            UnitUpload upload = SampleUpload(row.serial, row.at, row.station, row.ok);
            upload.carriedVersion = row.carried;
            if (!row.ok && row.block < 0) {
                upload.failedBlock.reset();  // failed before the blocks: no device answered
                upload.exitCode = 3;
            } else if (!row.ok) {
                upload.failedBlock = row.block;
            }
            ASSERT_EQ(record->Add(upload).kept, Kept::Stored);
        }
    }
    RecordTarget target;
};

TEST_P(ReportTest, FindsUploadsBySerialPeriodStationResultAndVersion) {
    const RecordTime day2{std::chrono::milliseconds(1797811200000 + 86400000)};
    struct Case {
        const char* name;
        RecordFilter filter;
        std::vector<std::string> serials;
    };
    const auto filter = [](auto set) {
        RecordFilter f;
        set(f);
        return f;
    };
    const Case cases[] = {
        {"all",
         {},
         {"QRT00001", "QRT00002", "QRT00002", "QRT00003", "QRT00004", "QRT00005", "QRT00006"}},
        {"one unit, flashed twice",
         filter([](RecordFilter& f) { f.serial = "QRT00002"; }),
         {"QRT00002", "QRT00002"}},
        {"no such unit", filter([](RecordFilter& f) { f.serial = "QRT0000"; }), {}},
        {"since day 2", filter([&](RecordFilter& f) { f.since = day2; }), {"QRT00005", "QRT00006"}},
        {"until day 2",
         filter([&](RecordFilter& f) { f.until = day2; }),
         {"QRT00001", "QRT00002", "QRT00002", "QRT00003", "QRT00004"}},
        {"one station",
         filter([](RecordFilter& f) { f.station = "bench-2"; }),
         {"QRT00003", "QRT00004", "QRT00005"}},
        {"failed",
         filter([](RecordFilter& f) { f.result = kResultFailed; }),
         {"QRT00002", "QRT00003", "QRT00005", "QRT00006"}},
        {"carried 2.11",
         filter([](RecordFilter& f) { f.carriedVersion = "2.11"; }),
         {"QRT00005", "QRT00006"}},
        {"failed on bench-1 before day 2",
         filter([&](RecordFilter& f) {
             f.result = kResultFailed;
             f.station = "bench-1";
             f.until = day2;
         }),
         {"QRT00002"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> serials;
        for (const RecordedUpload& upload : ReadAll(target, c.filter)) {
            serials.push_back(upload.serial);
        }
        EXPECT_EQ(serials, c.serials) << c.name;
    }

    // The reader stops when asked to.
    Text problem;
    std::unique_ptr<RecordReader> reader = RecordReader::Open(target, &problem);
    ASSERT_TRUE(reader);
    int seen = 0;
    EXPECT_TRUE(reader->Uploads(
        {}, [&](const RecordedUpload&) { return ++seen < 2; }, &problem));
    EXPECT_EQ(seen, 2);
}

TEST_P(ReportTest, TotalsPerDayStationVersionAndResultAndTheFailedBlocks) {
    Text problem;
    std::unique_ptr<RecordReader> reader = RecordReader::Open(target, &problem);
    ASSERT_TRUE(reader) << problem.Written();
    const std::optional<RecordSummary> summary = reader->Summary({}, &problem);
    ASSERT_TRUE(summary) << problem.Written();
    const std::vector<SummaryRow> totals = {
        {"2026-12-21", "bench-1", "2.10", "failed", 1, 1},
        {"2026-12-21", "bench-1", "2.10", "ok", 2, 2},
        {"2026-12-21", "bench-2", "2.10", "failed", 1, 1},
        {"2026-12-21", "bench-2", "2.10", "ok", 1, 1},
        {"2026-12-22", "bench-1", "2.11", "failed", 1, 1},
        {"2026-12-22", "bench-2", "2.11", "failed", 1, 1},
    };
    EXPECT_EQ(summary->totals, totals);
    const std::vector<FailedBlockRow> blocks = {{"bench-1", 100, 1}, {"bench-2", 7, 2}};
    EXPECT_EQ(summary->failedBlocks, blocks);

    RecordFilter bench2;
    bench2.station = "bench-2";
    bench2.result = kResultFailed;
    const std::optional<RecordSummary> some = reader->Summary(bench2, &problem);
    ASSERT_TRUE(some);
    ASSERT_EQ(some->totals.size(), 2u);
    EXPECT_EQ(some->failedBlocks, (std::vector<FailedBlockRow>{{"bench-2", 7, 2}}));
}

// A report never makes a record where there is none.
TEST_P(RecordStoreTest, TheReportMakesNothingWhereThereIsNoRecord) {
    const RecordTarget target = Target(backend.NewTarget());
    Text problem;
    EXPECT_FALSE(RecordReader::Open(target, &problem));
    EXPECT_FALSE(problem.Written().empty());
    if (Postgres()) {
        EXPECT_NE(problem.Written().find("holds no production record"), std::string::npos)
            << problem.Written();
        Inspector inspector(target);
        EXPECT_EQ(inspector.Value(
                      QStringLiteral("SELECT COUNT(*) FROM pg_tables WHERE schemaname = 'public'")),
                  "0");
    } else {
        EXPECT_NE(problem.Written().find("There is no record at"), std::string::npos)
            << problem.Written();
        EXPECT_FALSE(QFileInfo::exists(Q(target.path)));
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, RecordStoreTest, ::testing::Values(Kind::Sqlite, Kind::Postgres),
                         [](const auto& info) { return KindName(info.param); });
INSTANTIATE_TEST_SUITE_P(Stores, ReportTest, ::testing::Values(Kind::Sqlite, Kind::Postgres),
                         [](const auto& info) { return KindName(info.param); });

// --- SQLite ------------------------------------------------------------------------------------

class SqliteRecordTest : public ::testing::Test {
protected:
    RecordOptions Options(std::chrono::milliseconds busy = 2000ms) const {
        RecordOptions options;
        options.spoolRoot = (backend.Folder() + QStringLiteral("/spool")).toStdString();
        options.busyTimeout = busy;
        return options;
    }
    Backend backend{Kind::Sqlite};
};

TEST_F(SqliteRecordTest, ALockedFileSpoolsTheUploadUntilItIsFree) {
    const RecordTarget target = Target(backend.NewTarget());
    Text refusal;
    std::unique_ptr<ProductionRecord> record =
        ProductionRecord::Open(target, Options(100ms), &refusal);
    ASSERT_TRUE(record) << refusal.Written();

    Inspector other(target);
    ASSERT_TRUE(other.Exec(QStringLiteral("BEGIN EXCLUSIVE")));
    const AddOutcome outcome = record->Add(SampleUpload("QRT00050"));
    EXPECT_EQ(outcome.kept, Kept::Spooled);
    EXPECT_NE(outcome.problem.Written().find("locked"), std::string::npos)
        << outcome.problem.Written();
    EXPECT_NE(outcome.problem.Written().find(record->SpoolFolder()), std::string::npos);
    ASSERT_EQ(record->SpooledUploads().size(), 1u);
    EXPECT_EQ(record->SpooledUploads()[0].id, outcome.id);
    Text why;
    EXPECT_TRUE(record->CanKeep(&why)) << why.Written();

    ASSERT_TRUE(other.Exec(QStringLiteral("COMMIT")));
    const RetryOutcome retry = record->Retry();
    EXPECT_EQ(retry.written, 1u);
    EXPECT_EQ(retry.waiting, 0u);
    EXPECT_TRUE(record->SpooledUploads().empty());
    EXPECT_EQ(other.Count(QStringLiteral("id = ?"), {Q(outcome.id)}), 1);
}

// What waits in the spool is written oldest first; a file cut short by a crash before its rename
// is not an upload, and a file of something else is left where it is and said.
TEST_F(SqliteRecordTest, TheSpoolWritesWholeUploadsAndLeavesWhatItCannotRead) {
    const RecordTarget target = Target(backend.NewTarget());
    const RecordOptions options = Options();
    RecordSpool spool(options.spoolRoot, target);
    Text problem;
    std::vector<std::string> ids;
    for (const std::int64_t at : {1797826933000, 1797826931000, 1797826932000}) {
        const RecordedUpload upload =
            Recorded(SampleUpload("QRT0008" + std::to_string(at % 10), at));
        ASSERT_TRUE(spool.Keep(upload, &problem)) << problem.Written();
        ids.push_back(upload.id);
    }
    const QString folder = Q(spool.Folder());
    QFile partial(folder + QStringLiteral("/.tmp-cut-short"));
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    partial.write("{\"format\":1,\"id\":\"cut");
    partial.close();
    QFile strange(folder + QStringLiteral("/strange.json"));
    ASSERT_TRUE(strange.open(QIODevice::WriteOnly));
    strange.write("not an upload\n");
    strange.close();

    const std::vector<RecordSpool::Entry> pending = spool.Pending();
    ASSERT_EQ(pending.size(), 4u);
    EXPECT_FALSE(pending[0].upload.has_value());  // no time: first
    EXPECT_EQ(pending[1].upload->id, ids[1]);
    EXPECT_EQ(pending[2].upload->id, ids[2]);
    EXPECT_EQ(pending[3].upload->id, ids[0]);

    Text refusal;
    std::unique_ptr<ProductionRecord> record = ProductionRecord::Open(target, options, &refusal);
    ASSERT_TRUE(record) << refusal.Written();
    const RetryOutcome retry = record->Retry();
    EXPECT_EQ(retry.written, 3u);
    EXPECT_EQ(retry.waiting, 0u);
    EXPECT_EQ(retry.unreadable, 1u);
    EXPECT_NE(record->SpoolProblem().Written().find("strange.json"), std::string::npos)
        << record->SpoolProblem().Written();
    EXPECT_TRUE(strange.exists());
    EXPECT_TRUE(partial.exists());
    std::vector<std::string> order;
    for (const RecordedUpload& upload : ReadAll(target)) order.push_back(upload.id);
    EXPECT_EQ(order, (std::vector<std::string>{ids[1], ids[2], ids[0]}));
}

// A report opens the file read-only: the record's bytes stay as they were, also while a station
// holds it open.
TEST_F(SqliteRecordTest, AReportLeavesTheFileAsItWas) {
    const RecordTarget target = Target(backend.NewTarget());
    {
        Text refusal;
        std::unique_ptr<ProductionRecord> record =
            ProductionRecord::Open(target, Options(), &refusal);
        ASSERT_TRUE(record) << refusal.Written();
        for (int i = 0; i < 3; ++i) record->Add(SampleUpload("QRT0006" + std::to_string(i)));
    }
    const QByteArray before = FileBytes(Q(target.path));
    EXPECT_EQ(ReadAll(target).size(), 3u);
    EXPECT_EQ(FileBytes(Q(target.path)), before);

    Text refusal;
    std::unique_ptr<ProductionRecord> station = ProductionRecord::Open(target, Options(), &refusal);
    ASSERT_TRUE(station);
    station->Add(SampleUpload("QRT00070"));
    const QByteArray main = FileBytes(Q(target.path));
    const QByteArray log = FileBytes(Q(target.path + "-wal"));
    EXPECT_EQ(ReadAll(target).size(), 4u);
    EXPECT_EQ(FileBytes(Q(target.path)), main);
    EXPECT_EQ(FileBytes(Q(target.path + "-wal")), log);
}

TEST_F(SqliteRecordTest, FilesThatAreNoRecordAreRefusedAndLeftAlone) {
    const QString folder = backend.Folder();
    QFile text(folder + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(4096, 'x'));
    text.close();
    const QString other = folder + QStringLiteral("/other.sqlite");
    {
        Inspector inspector(Target(other.toStdString()));
        ASSERT_TRUE(inspector.Exec(QStringLiteral("CREATE TABLE customers (name TEXT)")));
    }
    struct Case {
        QString path;
        const char* says;
    };
    const Case cases[] = {
        {folder + QStringLiteral("/notes.txt"), "not a record this program can use"},
        {other, "not a production record"},
        {folder + QStringLiteral("/no/such/folder/r.sqlite"), "cannot be opened"},
        {folder, "cannot be opened"},
    };
    for (const Case& c : cases) {
        const QByteArray before = FileBytes(c.path);
        Text refusal;
        EXPECT_FALSE(ProductionRecord::Open(Target(c.path.toStdString()), Options(), &refusal))
            << c.path.toStdString();
        EXPECT_NE(refusal.Written().find(c.says), std::string::npos) << refusal.Written();
        EXPECT_EQ(FileBytes(c.path), before);
    }
}

// --- PostgreSQL --------------------------------------------------------------------------------

class PostgresRecordTest : public ::testing::Test {
protected:
    RecordOptions Options() const {
        RecordOptions options;
        options.spoolRoot = (backend.Folder() + QStringLiteral("/spool")).toStdString();
        options.retryInterval = 0ms;
        return options;
    }
    void TearDown() override {
        // A test that stopped the server leaves it running for the next.
        std::string error;
        if (stopped) {
            EXPECT_TRUE(SharedServer().Restart(&error)) << error;
        }
    }
    void StopServer() {
        std::string error;
        ASSERT_TRUE(SharedServer().Stop(&error)) << error;
        stopped = true;
    }
    void StartServer() {
        std::string error;
        ASSERT_TRUE(SharedServer().Restart(&error)) << error;
        stopped = false;
    }
    std::string Psql(const std::string& database, const std::string& sql) {
        std::string output;
        std::string error;
        EXPECT_TRUE(SharedServer().Psql(database, sql, &output, &error)) << error;
        return output;
    }

    Backend backend{Kind::Postgres};
    bool stopped = false;
};

TEST_F(PostgresRecordTest, TheServerStoppedAndStartedAgainLosesNothingAndDoublesNothing) {
    const RecordTarget target = Target(backend.NewTarget());
    Text refusal;
    std::unique_ptr<ProductionRecord> record = ProductionRecord::Open(target, Options(), &refusal);
    ASSERT_TRUE(record) << refusal.Written();
    const AddOutcome a = record->Add(SampleUpload("QRT00101"));
    ASSERT_EQ(a.kept, Kept::Stored);

    StopServer();
    const AddOutcome b = record->Add(SampleUpload("QRT00102"));
    const AddOutcome c = record->Add(SampleUpload("QRT00103"));
    EXPECT_EQ(b.kept, Kept::Spooled) << b.problem.Written();
    EXPECT_EQ(c.kept, Kept::Spooled);
    EXPECT_NE(b.problem.Written().find("QRT00102"), std::string::npos) << b.problem.Written();
    EXPECT_FALSE(record->StoreReachable());
    EXPECT_FALSE(record->StoreProblem().Empty());
    ASSERT_EQ(record->SpooledUploads().size(), 2u);
    EXPECT_EQ(record->SpooledUploads()[0].serial, "QRT00102");
    Text why;
    EXPECT_TRUE(record->CanKeep(&why)) << why.Written();  // the spool can
    const RetryOutcome down = record->Retry();
    EXPECT_EQ(down.written, 0u);
    EXPECT_EQ(down.waiting, 2u);
    EXPECT_FALSE(down.problem.Empty());

    StartServer();
    const AddOutcome d = record->Add(SampleUpload("QRT00104"));
    EXPECT_EQ(d.kept, Kept::Stored) << d.problem.Written();
    EXPECT_EQ(d.written, 2u);
    EXPECT_TRUE(record->SpooledUploads().empty());
    EXPECT_TRUE(record->StoreReachable());

    Inspector inspector(target);
    EXPECT_EQ(inspector.Count(), 4);
    for (const AddOutcome* outcome : {&a, &b, &c, &d}) {
        EXPECT_EQ(inspector.Count(QStringLiteral("id = ?"), {Q(outcome->id)}), 1);
    }
    EXPECT_TRUE(RecordSpool(Options().spoolRoot, target).Pending().empty());
}

// After the server could not be reached, units go straight to the spool for the retry interval
// (measured on the record's clock), then the record tries again and writes what waited.
TEST_F(PostgresRecordTest, ReconnectionsWaitForTheRetryInterval) {
    const RecordTarget target = Target(backend.NewTarget());
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    RecordOptions options = Options();
    options.retryInterval = 10s;
    options.clock = [&] { return now; };
    Text refusal;
    std::unique_ptr<ProductionRecord> record = ProductionRecord::Open(target, options, &refusal);
    ASSERT_TRUE(record) << refusal.Written();

    StopServer();
    EXPECT_EQ(record->Add(SampleUpload("QRT00111")).kept, Kept::Spooled);
    StartServer();
    now += 9s;
    EXPECT_EQ(record->Add(SampleUpload("QRT00112")).kept, Kept::Spooled);
    Text why;
    EXPECT_TRUE(record->CanKeep(&why));
    EXPECT_FALSE(record->StoreReachable());
    now += 2s;
    const AddOutcome back = record->Add(SampleUpload("QRT00113"));
    EXPECT_EQ(back.kept, Kept::Stored) << back.problem.Written();
    EXPECT_EQ(back.written, 2u);
    EXPECT_EQ(Inspector(target).Count(), 3);
}

// With the server down and no spool either, CanKeep says no, an upload is lost (held in memory
// and said so), and written once the server is back.
TEST_F(PostgresRecordTest, NeitherStoreNorSpoolCanKeepAResult) {
    const RecordTarget target = Target(backend.NewTarget());
    QFile blocker(backend.Folder() + QStringLiteral("/not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RecordOptions options = Options();
    options.spoolRoot = (blocker.fileName() + QStringLiteral("/spool")).toStdString();
    Text refusal;
    std::unique_ptr<ProductionRecord> record = ProductionRecord::Open(target, options, &refusal);
    ASSERT_TRUE(record) << refusal.Written();

    StopServer();
    Text why;
    EXPECT_FALSE(record->CanKeep(&why));
    EXPECT_NE(why.Written().find("Neither the record nor its spool"), std::string::npos)
        << why.Written();
    const AddOutcome lost = record->Add(SampleUpload("QRT00121"));
    EXPECT_EQ(lost.kept, Kept::Lost);
    EXPECT_NE(lost.problem.Written().find("QRT00121"), std::string::npos);
    ASSERT_EQ(record->LostUploads().size(), 1u);
    EXPECT_EQ(record->Retry().waiting, 1u);

    StartServer();
    const RetryOutcome retry = record->Retry();
    EXPECT_EQ(retry.written, 1u);
    EXPECT_EQ(retry.waiting, 0u);
    EXPECT_TRUE(record->LostUploads().empty());
    EXPECT_EQ(Inspector(target).Count(QStringLiteral("id = ?"), {Q(lost.id)}), 1);
}

// The password comes from libpq's own password file and service file, as for psql; whatever
// libpq or the driver says when it is wrong or the server is gone, no sentence carries it.
TEST_F(PostgresRecordTest, PasswordsComeFromLibpqsFilesAndNeverShow) {
    PgServer& server = SharedServer();
    std::string error;
    const std::string database = server.NewDatabase(&error);
    ASSERT_FALSE(database.empty()) << error;
    Psql("postgres", "ALTER DATABASE " + database + " OWNER TO " + PgServer::kPasswordUser);
    const std::string passfile = std::getenv("PGPASSFILE");
    const std::string servicefile = std::getenv("PGSERVICEFILE");
    const auto writeFile = [](const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::trunc) << text;
        QFile::setPermissions(QString::fromStdString(path),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    };
    // The password file's escapes: backslash and colon.
    const auto escaped = [](const std::string& password) {
        std::string out;
        for (char c : password) {
            if (c == '\\' || c == ':') out += '\\';
            out += c;
        }
        return out;
    };
    const std::string port = std::to_string(server.Port());
    const std::string right = PgServer::kPassword;
    const std::string wrong = "N0t-" + right;

    const auto open = [&](const std::string& uri) {
        Text refusal;
        std::unique_ptr<ProductionRecord> record =
            ProductionRecord::Open(Target(uri), Options(), &refusal);
        EXPECT_TRUE(record) << refusal.Written();
        return record;
    };
    const auto expectNoPassword = [&](const Text& text, const char* where) {
        for (const std::string& secret : {right, wrong, std::string("Wr0ng-Or")}) {
            EXPECT_EQ(text.Written().find(secret), std::string::npos)
                << where << ": " << text.Written();
        }
    };
    const std::string tcp = server.TcpUri(PgServer::kPasswordUser, database);
    const std::string service = "postgresql:///?service=line";
    const std::string serviceText = "[line]\nhost=127.0.0.1\nport=" + port +
                                    "\nuser=" + PgServer::kPasswordUser + "\ndbname=" + database +
                                    "\n";

    // The password file's right password: through the URI and through the service.
    writeFile(passfile,
              "127.0.0.1:" + port + ":*:" + PgServer::kPasswordUser + ":" + escaped(right) + "\n");
    writeFile(servicefile, serviceText);
    for (const std::string& uri : {tcp, service}) {
        std::unique_ptr<ProductionRecord> record = open(uri);
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->StoreReachable()) << uri << ": " << record->StoreProblem().Written();
        EXPECT_EQ(record->Add(SampleUpload("QRT00131")).kept, Kept::Stored);
        Text problem;
        EXPECT_TRUE(RecordReader::Open(Target(uri), &problem)) << problem.Written();
    }

    // A wrong one in the password file, then one in the service file itself.
    writeFile(passfile,
              "127.0.0.1:" + port + ":*:" + PgServer::kPasswordUser + ":" + escaped(wrong) + "\n");
    for (const std::string& uri : {tcp, service}) {
        std::unique_ptr<ProductionRecord> record = open(uri);
        ASSERT_TRUE(record);
        EXPECT_FALSE(record->StoreReachable());
        EXPECT_NE(record->StoreProblem().Written().find("password authentication failed"),
                  std::string::npos)
            << record->StoreProblem().Written();
        expectNoPassword(record->StoreProblem(), "wrong password file");
        const AddOutcome outcome = record->Add(SampleUpload("QRT00132"));
        EXPECT_EQ(outcome.kept, Kept::Spooled);
        expectNoPassword(outcome.problem, "spooled");
        Text problem;
        EXPECT_FALSE(RecordReader::Open(Target(uri), &problem));
        expectNoPassword(problem, "report");
    }
    writeFile(passfile, "");
    writeFile(servicefile, serviceText + "password=" + wrong + "\n");
    {
        std::unique_ptr<ProductionRecord> record = open(service);
        ASSERT_TRUE(record);
        EXPECT_FALSE(record->StoreReachable());
        expectNoPassword(record->StoreProblem(), "service file's password");
    }
    // No password at all, and the server gone.
    writeFile(servicefile, serviceText);
    {
        std::unique_ptr<ProductionRecord> record = open(tcp);
        ASSERT_TRUE(record);
        EXPECT_FALSE(record->StoreReachable());
        expectNoPassword(record->StoreProblem(), "no password");
    }
    writeFile(passfile,
              "127.0.0.1:" + port + ":*:" + PgServer::kPasswordUser + ":" + escaped(right) + "\n");
    StopServer();
    {
        std::unique_ptr<ProductionRecord> record = open(tcp);
        ASSERT_TRUE(record);
        EXPECT_FALSE(record->StoreReachable());
        expectNoPassword(record->StoreProblem(), "server down");
        expectNoPassword(record->Add(SampleUpload("QRT00133")).problem, "server down, spooled");
    }
    StartServer();
    writeFile(passfile, "");
}

// A role that may only read the record can report from it: the report needs no write.
TEST_F(PostgresRecordTest, AReadOnlyRoleCanReport) {
    const RecordTarget target = Target(backend.NewTarget());
    {
        Text refusal;
        std::unique_ptr<ProductionRecord> record =
            ProductionRecord::Open(target, Options(), &refusal);
        ASSERT_TRUE(record) << refusal.Written();
        record->Add(SampleUpload("QRT00141"));
    }
    const std::string database = *target.Parameter("dbname");
    Psql(database,
         "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'report_only') THEN "
         "CREATE ROLE report_only LOGIN; END IF; END $$; "
         "GRANT SELECT ON qrt_uploads, qrt_record_schema TO report_only");
    const RecordTarget reader = Target(SharedServer().TcpUri("report_only", database));
    EXPECT_EQ(ReadAll(reader).size(), 1u);
    Text problem;
    std::unique_ptr<RecordReader> open = RecordReader::Open(reader, &problem);
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->Summary({}, &problem)) << problem.Written();
}

}  // namespace
}  // namespace qrt::test
