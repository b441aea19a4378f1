// The exit codes' one table against what people read: --help lists every code with its meaning
// (it is made from the table), and the user documentation's table and the manual page's EXIT
// STATUS list the same codes, each saying first what the table says (either may go on with more).
#include "app/exit_codes.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <map>
#include <set>

#include "cli/command_line.h"

namespace qrt::cli {
namespace {

// Every exit code the programs end with.
const ExitCode kEveryCode[] = {
    ExitCode::Success,
    ExitCode::Usage,
    ExitCode::NoDevice,
    ExitCode::NoAnswer,
    ExitCode::BlockNotAcknowledged,
    ExitCode::CheckMismatch,
    ExitCode::NoAnswerAfterRecord,
    ExitCode::DriverMissing,
    ExitCode::ImageMissing,
    ExitCode::DemoRefused,
    ExitCode::VersionNotCarried,
    ExitCode::OutputIncomplete,
    ExitCode::UnknownSerial,
    ExitCode::SomeFailed,
    ExitCode::CannotList,
    ExitCode::RecordUnreadable,
    ExitCode::Interrupted,
};

QString Collapsed(QString text) { return text.simplified(); }

// A meaning as a sentence is compared: its words, the first letter either case, no full stop.
QString Comparable(QString text) {
    text = Collapsed(text);
    if (text.endsWith('.')) text.chop(1);
    if (!text.isEmpty()) text[0] = text[0].toLower();
    return text;
}

// Whether `documented` says `meaning` first (and perhaps more after it).
bool SaysFirst(const QString& documented, const QString& meaning) {
    const QString doc = Comparable(documented), own = Comparable(meaning);
    return doc == own || (doc.startsWith(own) && !doc.at(own.size()).isLetterOrNumber());
}

QString FileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The user documentation's table of exit codes ("| code | meaning |" under "## Exit codes"), its
// markup taken off: code to meaning.
std::map<int, QString> DocumentedCodes(const QString& markdown) {
    std::map<int, QString> codes;
    const QStringList lines = markdown.split('\n');
    qsizetype at = lines.indexOf(QRegularExpression(R"(^(## )?Exit codes:?\s*$)"));
    if (at < 0) return codes;
    static const QRegularExpression kRow(R"(^\|\s*(\d+)\s*\|(.*)\|\s*$)");
    for (++at; at < lines.size(); ++at) {
        const QString& line = lines.at(at);
        if (line.trimmed().isEmpty() && codes.empty()) continue;
        if (!line.startsWith('|')) break;
        const auto row = kRow.match(line);
        if (!row.hasMatch()) continue;  // the heading and its rule
        QString meaning = row.captured(2);
        meaning.remove('`').remove("**");
        codes[row.captured(1).toInt()] = Collapsed(meaning);
    }
    return codes;
}

// A manual page's line as read: a font macro's words (alternating fonts joined), escapes as
// the characters they stand for.
QString RoffText(const QString& line) {
    QString text = line;
    static const QRegularExpression kMacro(R"(^\.(B|I|BR|RB|IR|RI|BI|IB)\s+(.*)$)");
    if (const auto macro = kMacro.match(line); macro.hasMatch()) {
        QStringList words;
        static const QRegularExpression kWord(R"re("([^"]*)"|(\S+))re");
        for (auto it = kWord.globalMatch(macro.captured(2)); it.hasNext();) {
            const auto word = it.next();
            words << (word.captured(1).isNull() ? word.captured(2) : word.captured(1));
        }
        text = macro.captured(1).size() == 1 ? words.join(' ') : words.join(QString());
    }
    return text.replace("\\-", "-").replace("\\(dq", "\"").replace("\\(aq", "'");
}

// The manual page's EXIT STATUS: ".TP", ".B <code>", then the meaning up to the next one.
std::map<int, QString> ManualCodes(const QString& roff) {
    std::map<int, QString> codes;
    const QStringList lines = roff.split('\n');
    qsizetype at = lines.indexOf(".SH EXIT STATUS");
    if (at < 0) return codes;
    int code = -1;
    static const QRegularExpression kCode(R"(^\.B (\d+)$)");
    for (++at; at < lines.size() && !lines.at(at).startsWith(".SH"); ++at) {
        const QString& line = lines.at(at);
        if (line == ".TP") {
            code = -1;
            if (at + 1 < lines.size()) {
                if (const auto m = kCode.match(lines.at(at + 1)); m.hasMatch()) {
                    code = m.captured(1).toInt();
                    codes[code] = {};
                    ++at;
                }
            }
            continue;
        }
        if (code >= 0) codes[code] = Collapsed(codes[code] + " " + RoffText(line));
    }
    return codes;
}

TEST(ExitCodes, EveryCodeHasOneEntryWithANameAndAMeaning) {
    std::set<std::string> names;
    for (const ExitCode code : kEveryCode) {
        const ExitCodeEntry* entry = FindExitCode(code);
        ASSERT_NE(entry, nullptr) << static_cast<int>(code);
        EXPECT_FALSE(std::string(entry->meaning).empty()) << entry->name;
        EXPECT_TRUE(names.insert(entry->name).second) << entry->name << " twice";
    }
    EXPECT_EQ(ExitCodes().size(), std::size(kEveryCode));
    EXPECT_EQ(FindExitCode(static_cast<ExitCode>(99)), nullptr);
    EXPECT_STREQ(ExitCodeName(static_cast<ExitCode>(99)), "unknown");
}

TEST(ExitCodes, TheHelpListsEveryCodeWithItsMeaning) {
    const Release release;
    const CommandLine help = ParseCommandLine({"qrt-loader-cli", "--help"}, release);
    ASSERT_EQ(help.code, ExitCode::Success);
    const QString text = QString::fromStdString(help.text);
    const qsizetype start = text.indexOf("\nExit codes:\n");
    const qsizetype end = text.indexOf("\n\nOutput:\n");
    ASSERT_TRUE(start >= 0 && end > start) << help.text;
    // "  12 --serial names ..." with the meaning's further lines below it.
    std::map<int, QString> listed;
    int code = -1;
    for (const QString& line : text.mid(start + 1, end - start).split('\n').mid(1)) {
        static const QRegularExpression kCode(R"(^  (\d+) +(.*)$)");
        if (const auto m = kCode.match(line); m.hasMatch()) {
            code = m.captured(1).toInt();
            listed[code] = m.captured(2);
        } else if (code >= 0 && line.startsWith("     ")) {
            listed[code] += " " + line.trimmed();
        }
    }
    ASSERT_EQ(listed.size(), std::size(kEveryCode));
    for (const ExitCodeEntry& entry : ExitCodes()) {
        EXPECT_EQ(listed[static_cast<int>(entry.code)], Collapsed(entry.meaning)) << entry.name;
    }
}

TEST(ExitCodes, TheUserDocumentationAndTheManualPageSayTheSame) {
    // The command line's page of the user documentation, where it is; the README until then.
    QString doc = QStringLiteral(QRT_SOURCE_DIR "/docs/user/command-line.md");
    if (!QFile::exists(doc)) doc = QStringLiteral(QRT_SOURCE_DIR "/README.md");
    const std::map<int, QString> documented = DocumentedCodes(FileText(doc));
    const std::map<int, QString> manual =
        ManualCodes(FileText(QStringLiteral(QRT_SOURCE_DIR "/packaging/qrt-loader-cli.1")));
    for (const auto& [name, codes] :
         {std::pair{doc, documented}, std::pair{QString("qrt-loader-cli.1"), manual}}) {
        SCOPED_TRACE(name.toStdString());
        std::set<int> seen;
        for (const auto& [code, meaning] : codes) seen.insert(code);
        std::set<int> every;
        for (const ExitCode code : kEveryCode) every.insert(static_cast<int>(code));
        EXPECT_EQ(seen, every);
        for (const ExitCodeEntry& entry : ExitCodes()) {
            const auto found = codes.find(static_cast<int>(entry.code));
            if (found == codes.end()) continue;
            EXPECT_TRUE(SaysFirst(found->second, entry.meaning))
                << "code " << static_cast<int>(entry.code) << " (" << entry.name << ") says\n  "
                << found->second.toStdString() << "\nwhere the table says\n  "
                << Collapsed(entry.meaning).toStdString();
        }
    }
}

}  // namespace
}  // namespace qrt::cli
