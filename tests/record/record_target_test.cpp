// The record's target as --db gives it, the spool's line of an upload, and CSV quoting.
#include "app/record/record_target.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/record/csv.h"
#include "app/record/upload_record.h"
#include "base/device_text.h"

namespace qrt {
namespace {

using Parameters = std::vector<std::pair<std::string, std::string>>;

TEST(RecordTarget, PostgresqlUrisReadAsLibpqReadsThem) {
    struct Case {
        std::string uri;
        Parameters parameters;
    };
    const Case cases[] = {
        {"postgresql://", {}},
        {"postgres://line-db/qrt", {{"host", "line-db"}, {"dbname", "qrt"}}},
        {"postgresql://station@line-db:6432/qrt",
         {{"user", "station"}, {"host", "line-db"}, {"port", "6432"}, {"dbname", "qrt"}}},
        {"postgresql:///qrt?host=/var/run/postgresql&port=5433",
         {{"dbname", "qrt"}, {"host", "/var/run/postgresql"}, {"port", "5433"}}},
        {"postgresql://%2Fvar%2Frun%2Fpostgresql/qrt",
         {{"host", "/var/run/postgresql"}, {"dbname", "qrt"}}},
        {"postgresql://[::1]:5432/qrt", {{"host", "::1"}, {"port", "5432"}, {"dbname", "qrt"}}},
        {"postgresql://a:5432,b/qrt", {{"host", "a,b"}, {"port", "5432,"}, {"dbname", "qrt"}}},
        {"postgresql:///?service=line", {{"service", "line"}}},
        {"postgresql://db/qrt?sslmode=verify-full&connect_timeout=3&application_name=st%201",
         {{"host", "db"},
          {"dbname", "qrt"},
          {"sslmode", "verify-full"},
          {"connect_timeout", "3"},
          {"application_name", "st 1"}}},
        {"postgresql://db/qrt?ssl=true",
         {{"host", "db"}, {"dbname", "qrt"}, {"sslmode", "require"}}},
        {"postgresql://db/my%3Bdb?passfile=/etc/qrt/pgpass",
         {{"host", "db"}, {"dbname", "my;db"}, {"passfile", "/etc/qrt/pgpass"}}},
    };
    for (const Case& c : cases) {
        Text error;
        const std::optional<RecordTarget> target = ParseRecordTarget(c.uri, &error);
        ASSERT_TRUE(target.has_value()) << c.uri << ": " << error.Written();
        EXPECT_EQ(target->kind, RecordTarget::Kind::Postgres) << c.uri;
        EXPECT_EQ(target->parameters, c.parameters) << c.uri;
        EXPECT_EQ(target->shown, c.uri);
    }
}

// A password in the address is refused, and the sentence repeats neither it nor any other part
// of the address (a password with a '/' in it reads as a host and a port).
TEST(RecordTarget, APasswordInTheAddressIsRefusedWithoutRepeatingIt) {
    const std::string secret = "S3cr%65t";
    for (const std::string& uri : {
             "postgresql://station:" + secret + "@db/qrt",
             "postgresql://station:" + secret + "@/qrt",
             "postgresql://db/qrt?password=" + secret,
             "postgresql://db/qrt?sslmode=require&sslpassword=" + secret,
             "postgresql://db/qrt?pass%77ord=" + secret,
             "postgresql://station:" + secret + "/x@db/qrt",
         }) {
        Text error;
        EXPECT_FALSE(ParseRecordTarget(uri, &error).has_value()) << uri;
        const std::string sentence = error.Written();
        EXPECT_FALSE(sentence.empty()) << uri;
        for (const std::string& part :
             {secret, std::string("S3cr"), std::string("S3cret"), std::string("db/qrt")}) {
            EXPECT_EQ(sentence.find(part), std::string::npos) << uri << " -> " << sentence;
        }
    }
}

TEST(RecordTarget, MalformedAddressesAreRefusedWithASentence) {
    for (const char* uri : {
             "postgresql://db/qrt?sslmod=require",        // not a libpq keyword
             "postgresql://db/qrt?host=a&host=b",         // twice
             "postgresql://db/qrt?host=other",            // the host twice
             "postgresql://db:54x2/qrt",                  // port not a number
             "postgresql://[::1/qrt",                     // bracket not closed
             "postgresql://db/q%zzrt",                    // bad escape
             "postgresql://db/q%00rt",                    // encoded zero byte
             "postgresql://db/q%ffrt",                    // not UTF-8
             "postgresql://db/qrt?options=-c%20a=1;b=2",  // ';' Qt would turn into a space
             "postgresql://db/qrt?justakey",              // no '='
             "postgresql://db/qrt?ssl=false",
             "mysql://db/qrt",
             "",
         }) {
        Text error;
        EXPECT_FALSE(ParseRecordTarget(uri, &error).has_value()) << uri;
        EXPECT_FALSE(error.Written().empty()) << uri;
        EXPECT_TRUE(error.Translated()) << uri;
    }
}

TEST(RecordTarget, NoneAndFilePaths) {
    Text error;
    const std::optional<RecordTarget> none = ParseRecordTarget("none", &error);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->kind, RecordTarget::Kind::None);

    // A relative name is made absolute, so SQLite never reads it as ":memory:" or a file: URI.
    for (const char* name :
         {":memory:", "file:line.db?mode=memory", "line.sqlite", "./none", "a/../b.sqlite"}) {
        const std::optional<RecordTarget> file = ParseRecordTarget(name, &error);
        ASSERT_TRUE(file.has_value()) << name;
        EXPECT_EQ(file->kind, RecordTarget::Kind::Sqlite);
        EXPECT_EQ(file->path.front(), '/') << file->path;
        EXPECT_EQ(file->path.find("/../"), std::string::npos) << file->path;
        EXPECT_EQ(file->shown, DisplayText(file->path));
    }
    EXPECT_EQ(ParseRecordTarget("/srv/line/record.sqlite", &error)->path,
              "/srv/line/record.sqlite");
    // Qt's SQLite driver takes names as text: bytes outside UTF-8 would name another file.
    EXPECT_FALSE(ParseRecordTarget("/tmp/rec\xff.sqlite", &error).has_value());
    EXPECT_NE(error.Written().find("\\xff"), std::string::npos) << error.Written();
}

TEST(RecordTarget, IdentityTellsTargetsApart) {
    Text error;
    const auto identity = [&](const std::string& text) {
        return ParseRecordTarget(text, &error)->Identity();
    };
    EXPECT_EQ(identity("postgresql://db/qrt"), identity("postgres://db/qrt"));
    EXPECT_NE(identity("postgresql://db/qrt"), identity("postgresql://db/qrt2"));
    EXPECT_NE(identity("/tmp/a.sqlite"), identity("/tmp/b.sqlite"));
}

TEST(RecordTarget, DefaultFilesLiveInTheUsersDataFolder) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    EXPECT_EQ(DefaultRecordFile(), (home.path() + "/qrt-loader/record.sqlite").toStdString());
    EXPECT_EQ(DefaultSpoolFolder(), (home.path() + "/qrt-loader/spool").toStdString());
    Text error;
    const std::optional<RecordTarget> target = DefaultRecordTarget(&error);
    ASSERT_TRUE(target.has_value()) << error.Written();
    EXPECT_EQ(target->path, DefaultRecordFile());
    EXPECT_TRUE(QDir(home.path() + "/qrt-loader").exists());
    // A data folder that cannot be made is said.
    QFile blocker(home.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_DATA_HOME", (home.path() + "/file").toUtf8());
    EXPECT_FALSE(DefaultRecordTarget(&error).has_value());
    EXPECT_NE(error.Written().find("cannot be made"), std::string::npos) << error.Written();
    qputenv("XDG_DATA_HOME", saved);
}

UnitUpload Sample() {
    UnitUpload upload;
    upload.endedAt = RecordTime(std::chrono::milliseconds(1797827531240));
    upload.station = "bench-1";
    upload.serial = std::string("QRT\x1b[2J\xff\\'\"", 11);
    upload.location = "1-2.1";
    upload.loaderVersion = "1.5";
    upload.versionBefore = "2.3";
    upload.carriedVersion = "2.10";
    upload.imageSha256 = std::string(64, 'a');
    upload.succeeded = false;
    upload.exitCode = 4;
    upload.state = "write-failed";
    upload.failedBlock = 17;
    upload.duration = std::chrono::milliseconds(1572);
    upload.programVersion = "1.0.0";
    upload.error = "The device did not acknowledge block 17.";
    return upload;
}

TEST(UnitUpload, KeptInShownFormsAndReadBackFromTheSpoolsLine) {
    const UnitUpload upload = Sample();
    const RecordedUpload recorded = Recorded(upload);
    EXPECT_EQ(recorded.id.size(), 36u);
    EXPECT_NE(Recorded(upload).id, recorded.id);  // each a new identity
    EXPECT_EQ(recorded.serial, "QRT\\x1b[2J\\xff\\\\'\"");
    EXPECT_EQ(ParseDisplayText(recorded.serial), upload.serial);
    EXPECT_EQ(recorded.endedAt, "2026-12-21T04:32:11.240Z");
    EXPECT_EQ(recorded.result, "failed");
    EXPECT_EQ(recorded.versionAfter, std::nullopt);

    const std::optional<RecordedUpload> back = RecordedFromJson(RecordedJson(recorded));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, recorded);

    // A line cut short, of another format, or with a text that is not a shown form, is not read.
    const QByteArray line = RecordedJson(recorded);
    EXPECT_FALSE(RecordedFromJson(line.left(line.size() - 1)).has_value());
    QByteArray other = line;
    other.replace("\"format\":1", "\"format\":2");
    EXPECT_FALSE(RecordedFromJson(other).has_value());
    QByteArray raw = line;
    raw.replace("\\\\x1b", "\\u001b");
    ASSERT_NE(raw, line);
    EXPECT_FALSE(RecordedFromJson(raw).has_value());
}

TEST(UnitUpload, TimesAndShownForms) {
    EXPECT_EQ(RecordTimeText(RecordTime(std::chrono::milliseconds(0))), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(ParseRecordTime("2026-12-21T04:22:11.240Z"),
              RecordTime(std::chrono::milliseconds(1797826931240)));
    EXPECT_EQ(ParseRecordTime("2026-12-21T04:22:11Z"), std::nullopt);
    EXPECT_EQ(ParseRecordTime("yesterday"), std::nullopt);

    EXPECT_EQ(ShownForm("QRT00042"), "QRT00042");
    EXPECT_EQ(ShownForm("QRT\\x1b"), "QRT\\x1b");         // a shown form stays
    EXPECT_EQ(ShownForm("QRT\x1b[31m"), "QRT\\x1b[31m");  // a raw control byte is made visible
    EXPECT_EQ(ShownForm("a\\b"), "a\\\\b");               // not a shown form: taken as bytes
}

TEST(Csv, FieldsQuotedOnlyWhereNeeded) {
    const std::pair<std::string, std::string> cases[] = {
        {"QRT00042", "QRT00042"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {" padded", "\" padded\""},
        {"QRT\\x1b", "QRT\\x1b"},
    };
    for (const auto& [field, quoted] : cases) EXPECT_EQ(CsvField(field), quoted) << field;
    EXPECT_EQ(CsvLine({"a", "b,c", ""}), "a,\"b,c\",\r\n");
}

}  // namespace
}  // namespace qrt
