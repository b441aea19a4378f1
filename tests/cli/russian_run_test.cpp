// The command line in Russian: whole runs under --lang ru against the same runs under --lang C,
// every human line the carried Russian translation of the line written in English (its values
// in place), no English text of the program's left over, and the output for scripts the same in
// both languages.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <optional>
#include <set>

#include "tests/cli/cli_runner.h"

namespace qrt::test {
namespace {

// One template of the Russian translation: its source with each value as a group, and its
// translation (a form per Russian plural form for a counted one).
struct Entry {
    QString source;
    QStringList forms;
    QRegularExpression pattern;
    QList<int> numbers;  // the value number of each group, in the order of the groups
    int literal = 0;     // how much of the source is not a value: the longer, the better a match
};

// The texts whose Russian is deliberately the text as written: the window's message boxes
// ("Time out", "Error Write") and its title's parts, which the window shows the same in Russian.
const std::set<QString> kKeptAsWritten = {"Time out", "Error Write", "(demo)",
                                          "QRT USB Interface loader"};

Entry MakeEntry(const QString& source, const QStringList& forms) {
    // The source as a pattern: its text literally, each value any text.
    static const QRegularExpression kValue("%([0-9]{1,2})");
    Entry entry{source, forms, {}, {}, 0};
    QString regex = "^";
    qsizetype at = 0;
    for (auto it = kValue.globalMatch(source); it.hasNext();) {
        const auto m = it.next();
        regex += QRegularExpression::escape(source.mid(at, m.capturedStart() - at));
        entry.literal += static_cast<int>(m.capturedStart() - at);
        regex += "(.*?)";
        entry.numbers << m.captured(1).toInt();
        at = m.capturedEnd();
    }
    regex += QRegularExpression::escape(source.mid(at)) + "$";
    entry.literal += static_cast<int>(source.size() - at);
    entry.pattern = QRegularExpression(regex, QRegularExpression::DotMatchesEverythingOption);
    return entry;
}

std::vector<Entry> ReadRussian() {
    std::vector<Entry> entries;
    QFile file(QString(QRT_TRANSLATIONS_DIR) + "/qrt_ru.ts");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    QXmlStreamReader xml(&file);
    QString source;
    QStringList forms;
    bool counted = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == u"message") {
            counted = xml.attributes().value("numerus") == u"yes";
            source.clear();
            forms.clear();
        } else if (xml.name() == u"source") {
            source = xml.readElementText();
        } else if (xml.name() == u"numerusform" || (xml.name() == u"translation" && !counted)) {
            forms << xml.readElementText();
        } else {
            continue;
        }
        if (source.isEmpty() || forms.size() != (counted ? 3 : 1)) continue;
        entries.push_back(MakeEntry(source, forms));
        // A text of several lines is printed as they are: each line is a template too, where
        // its translation has as many.
        const QStringList sourceLines = source.split('\n');
        const QStringList shownLines = forms.front().split('\n');
        if (sourceLines.size() > 1 && !counted && shownLines.size() == sourceLines.size()) {
            for (qsizetype i = 0; i < sourceLines.size(); ++i)
                if (!sourceLines[i].trimmed().isEmpty())
                    entries.push_back(MakeEntry(sourceLines[i], {shownLines[i]}));
        }
    }
    return entries;
}

// Russian's plural form for a count: 1, 21 ... (one); 2-4, 22-24 ... (few); the rest (many).
int RussianForm(long long n) {
    if (n % 10 == 1 && n % 100 != 11) return 0;
    if (n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 12 || n % 100 > 14)) return 1;
    return 2;
}

class Russian {
public:
    Russian() : m_entries(ReadRussian()) {}

    // Every Russian the English `line` can be a translation of: one per template that matches
    // the whole of it, each value that is itself a text translated the same way. Records the
    // templates used.
    QStringList Candidates(const QString& line) {
        QStringList found;
        for (const Entry* e : Matching(line)) found << Fill(*e, line);
        // A line the program prefixes with its name or a device's tag, which stay as they are.
        static const QRegularExpression kPrefix(R"(^(qrt-loader-cli: |\[[^\]]*\] )(.+)$)");
        if (const auto m = kPrefix.match(line); m.hasMatch()) {
            for (const QString& rest : Candidates(m.captured(2))) found << m.captured(1) + rest;
        }
        return found;
    }

    // A line of no template: a table's row, its cells apart (two spaces or more), each cell
    // that is a text of the program translated; a bar's line comes out as it was.
    QString Cells(const QString& line) {
        static const QRegularExpression kGap(" {2,}");
        QStringList cells = line.split(kGap);
        for (QString& cell : cells) cell = Value(cell);
        return cells.join(" | ");
    }

    std::set<QString> used;

private:
    std::vector<const Entry*> Matching(const QString& text) const {
        std::vector<const Entry*> matching;
        for (const Entry& e : m_entries)
            if (e.pattern.match(text).hasMatch()) matching.push_back(&e);
        std::sort(matching.begin(), matching.end(),
                  [](const Entry* a, const Entry* b) { return a->literal > b->literal; });
        return matching;
    }

    // A value as the Russian run shows it: a text of the program (a duration, a driver's name,
    // a sentence put in another) translated; anything else as it is.
    QString Value(const QString& value) {
        if (value.isEmpty()) return value;
        for (const Entry* e : Matching(value)) {
            if (e->literal < 2) continue;  // "%1." and the like read into any value
            return Fill(*e, value);
        }
        return value;
    }

    QString Fill(const Entry& e, const QString& text) {
        const auto m = e.pattern.match(text);
        used.insert(e.source);
        QMap<int, QString> values;
        for (int i = 0; i < e.numbers.size(); ++i) values[e.numbers[i]] = Value(m.captured(i + 1));
        QString form = e.forms.front();
        if (e.forms.size() == 3) form = e.forms[RussianForm(values.value(1).toLongLong())];
        static const QRegularExpression kValue("%([0-9]{1,2})");
        QString filled;
        qsizetype at = 0;
        for (auto it = kValue.globalMatch(form); it.hasNext();) {
            const auto v = it.next();
            filled += form.mid(at, v.capturedStart() - at) + values.value(v.captured(1).toInt());
            at = v.capturedEnd();
        }
        return filled + form.mid(at);
    }

    std::vector<Entry> m_entries;
};

// What differs between two runs whatever the language: elapsed times and durations.
QString Masked(QString line) {
    static const QRegularExpression kElapsed(R"(\d+:\d\d\.\d)");
    static const QRegularExpression kDuration(R"(\d+(\.\d+)?(?= (s|ms|с|мс)(?![A-Za-zА-Яа-я])))");
    static const QRegularExpression kDurationMs(R"("durationMs":\d+)");
    static const QRegularExpression kTime(R"("time":"[^"]*")");
    line.replace(kElapsed, "#");
    line.replace(kDuration, "#");
    line.replace(kDurationMs, R"("durationMs":#)");
    line.replace(kTime, R"("time":"#")");
    return line;
}

QStringList Lines(const QByteArray& bytes) {
    QStringList lines = QString::fromUtf8(bytes).split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    for (QString& line : lines) line = Masked(line);
    return lines;
}

// A line with its columns apart as Russian::Cells puts them.
QString Columns(const QString& line) {
    static const QRegularExpression kGap(" {2,}");
    return line.split(kGap).join(" | ");
}

CliResult RunIn(const char* language, const QStringList& arguments) {
    return RunCli(QStringList{"--lang", language} + arguments);
}

TEST(RussianRun, EveryHumanLineIsTheTranslationOfItsEnglishLine) {
    Russian russian;
    const QStringList runs[] = {
        {"upload", "--simulate"},
        {"upload", "--simulate=noreply-block:5"},
        {"info", "--simulate"},
        {"upload", "--all", "--simulate-device", "QRT00001", "--simulate-device",
         "QRT00002=noreply-block:3"},
        {"bogus"},
        {"upload", "--wait", "soon", "--simulate"},
        {"--version"},
    };
    for (const QStringList& arguments : runs) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const CliResult written = RunIn("C", arguments);
        const CliResult shown = RunIn("ru", arguments);
        ASSERT_FALSE(written.crashed || shown.crashed);
        EXPECT_EQ(shown.exitCode, written.exitCode);
        for (const auto& [english, ru] : {std::pair{Lines(written.out), Lines(shown.out)},
                                          std::pair{Lines(written.err), Lines(shown.err)}}) {
            // Several devices' lines interleave as their threads run: compared as sets.
            QStringList expected;
            for (const QString& line : english) {
                const QStringList candidates = russian.Candidates(line);
                const auto hit = std::find_if(candidates.begin(), candidates.end(),
                                              [&](const QString& c) { return ru.contains(c); });
                expected << (hit != candidates.end() ? Columns(*hit) : russian.Cells(line));
            }
            QStringList sortedExpected = expected, sortedShown;
            for (const QString& line : ru) sortedShown << Columns(line);
            sortedExpected.sort();
            sortedShown.sort();
            EXPECT_EQ(sortedShown.join('\n').toStdString(),
                      sortedExpected.join('\n').toStdString());
        }
        EXPECT_NE(shown.ErrText() + shown.OutText(), written.ErrText() + written.OutText());
    }
    // Nothing English of the program's own is left: every template the English lines were
    // made of reads differently in Russian, but for the window's texts kept as written.
    static const QRegularExpression kWord("[A-Za-z]{3,}");
    static const QRegularExpression kValue("%[0-9]{1,2}");
    int checked = 0;
    for (const Entry& e : ReadRussian()) {
        if (!russian.used.count(e.source) || kKeptAsWritten.count(e.source)) continue;
        if (!QString(e.source).remove(kValue).contains(kWord)) continue;
        for (const QString& form : e.forms)
            EXPECT_NE(form, e.source) << "left in English: " << e.source.toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 20);
}

TEST(RussianRun, OutputForScriptsIsTheSameInEveryLanguage) {
    for (const QStringList& arguments :
         {QStringList{"upload", "--simulate=noreply-block:5", "--json"},
          QStringList{"upload", "--all", "--json", "--simulate-device", "QRT00001=noreply-block:2",
                      "--simulate-device", "QRT00002=silence"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const CliResult written = RunIn("C", arguments);
        const CliResult shown = RunIn("ru", arguments);
        EXPECT_EQ(shown.exitCode, written.exitCode);
        QStringList a = Lines(written.out), b = Lines(shown.out);
        a.sort();
        b.sort();
        EXPECT_EQ(b.join('\n').toStdString(), a.join('\n').toStdString());
        EXPECT_FALSE(a.isEmpty());
    }
}

}  // namespace
}  // namespace qrt::test
