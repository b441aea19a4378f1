// Texts composed with values, shown through a loaded translation and written as they are: the
// values land where the translation puts them, a value is never translated or filled in again,
// and every carried translation keeps the values of its source.
#include "app/translations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTranslator>
#include <QXmlStreamReader>
#include <algorithm>

#include "app/driver_choice.h"

namespace qrt {
namespace {

// A translation of a few templates, reordering their values as another language may.
class ReorderingTranslator final : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int) const override {
        const QString key = QString(context) + "|" + source;
        if (key == "test|Block %1 of %2 at %3") return "at %3: %2 blocks, number %1 failed";
        if (key == "test|unplug it") return "pull it out";
        if (key == QString(kFaceTextContext) + "|Time out") return "No reply";
        return {};
    }
};

class TranslationsTest : public ::testing::Test {
protected:
    void SetUp() override { QCoreApplication::installTranslator(&m_translator); }
    void TearDown() override { QCoreApplication::removeTranslator(&m_translator); }
    ReorderingTranslator m_translator;
};

TEST_F(TranslationsTest, ValuesGoWhereTheTranslationPutsThem) {
    const Text text("test", "Block %1 of %2 at %3",
                    {Text::Value("7"), Text::Value("260"), Text::Value("0x01C0")});
    EXPECT_EQ(text.Written(), "Block 7 of 260 at 0x01C0");
    EXPECT_EQ(Shown(text), "at 0x01C0: 260 blocks, number 7 failed");
}

TEST_F(TranslationsTest, PartsAreTranslatedAndValuesAreNot) {
    // A value that reads like a template, or like a text with a translation, stays as it is; a
    // template put in as a part is translated on its own.
    const Text text("test", "Block %1 of %2 at %3",
                    {Text::Value("%2"), Text::Value("Time out"), Text("test", "unplug it", {})});
    EXPECT_EQ(text.Written(), "Block %2 of Time out at unplug it");
    EXPECT_EQ(Shown(text), "at pull it out: Time out blocks, number %2 failed");
    // A plain text is looked up by itself in the faces' context, as the status texts are.
    EXPECT_EQ(Shown(Text("Time out")), "No reply");
    EXPECT_EQ(Text("Time out").Written(), "Time out");
}

TEST(FillIn, ReplacesEachNumberOnceAndLeavesTheRestAlone) {
    struct Row {
        const char* pattern;
        std::vector<std::string> values;
        const char* filled;
    } rows[] = {
        {"%1 of %2", {"a", "b"}, "a of b"},
        {"%2 then %1", {"a", "b"}, "b then a"},
        {"%1 and %1", {"x"}, "x and x"},
        {"100% sure, %3 missing", {"a"}, "100% sure, %3 missing"},
        {"%10 is ten", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}, "ten is ten"},
        {"ends in %", {}, "ends in %"},
        {"%1", {"%1%2"}, "%1%2"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FillIn(row.pattern, row.values), row.filled) << row.pattern;
}

// The value texts of a template: %1 ... %99, in order, with repeats.
QStringList Placeholders(const QString& text) {
    QStringList found;
    static const QRegularExpression number("%[0-9]{1,2}");
    for (auto it = number.globalMatch(text); it.hasNext();) found << it.next().captured();
    std::sort(found.begin(), found.end());
    return found;
}

TEST(CarriedTranslations, EveryTranslationKeepsTheValuesOfItsSource) {
    // A translation that loses or invents a %n would show a sentence without its number, or with
    // a stray marker, only in that language.
    const QDir dir(QRT_TRANSLATIONS_DIR);
    const QStringList files = dir.entryList({"*.ts"}, QDir::Files);
    ASSERT_FALSE(files.isEmpty()) << QRT_TRANSLATIONS_DIR;
    for (const QString& name : files) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        QXmlStreamReader xml(&file);
        QString source;
        bool counted = false;
        int checked = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            if (xml.name() == u"source") source = xml.readElementText();
            // A counted text's translation is a form per plural form of its language, each
            // with every value of the source.
            if (xml.name() == u"message") counted = xml.attributes().value("numerus") == u"yes";
            const bool whole = xml.name() == u"translation" && !counted;
            if (whole || xml.name() == u"numerusform") {
                const QString translation = xml.readElementText();
                EXPECT_EQ(Placeholders(translation).join(' ').toStdString(),
                          Placeholders(source).join(' ').toStdString())
                    << name.toStdString() << ": " << source.toStdString();
                ++checked;
            }
        }
        EXPECT_FALSE(xml.hasError())
            << name.toStdString() << ": " << xml.errorString().toStdString();
        EXPECT_GT(checked, 0) << name.toStdString();
    }
}

TEST(CarriedTranslations, EnglishShowsTheAccessFixWithItsPaths) {
    // Through the carried English translation the sentence is the one written, with the rule's
    // directory in place.
    ASSERT_EQ(InstallTranslations("en"), "en");
    const Text fix = AccessFixText({"/nonexistent/rules.d"});
    EXPECT_EQ(Shown(fix), fix.Written());
    EXPECT_NE(fix.Written().find("copy 70-qrt-usb-interface.rules to /etc/udev/rules.d, run"),
              std::string::npos)
        << fix.Written();
    EXPECT_NE(fix.Written().find("replug the device. The rule opens"), std::string::npos);
}

}  // namespace
}  // namespace qrt
