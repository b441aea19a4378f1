// Choosing and installing the programs' translations.
#include "app/translations.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>
#include <algorithm>
#include <limits>
#include <memory>

namespace qrt {

namespace {

// Texts of the layers without Qt (the loader's client) that reach a face, marked here so the
// translation tools find them; FaceText looks them up.
[[maybe_unused]] constexpr const char* kClientTexts[] = {
    QT_TRANSLATE_NOOP("qrt::LoaderSession", "Time out"),
};

// The program's compiled translation for a language code, carried as a resource.
QString TranslationFile(const QString& code) { return ":/i18n/qrt_" + code + ".qm"; }

}  // namespace

bool IsLanguageName(const QString& value) {
    if (value == "C" || value == "POSIX") return true;
    // QLocale makes the C locale of any name it does not know.
    return !value.isEmpty() && QLocale(value).language() != QLocale::C;
}

QString ChooseTranslation(const QStringList& languages) {
    for (const QString& name : languages) {
        const QLocale locale(name);
        // The first language the texts can be shown in wins: the texts as written, or a
        // translation carried. Russian is one of those: the window's texts are written in it.
        if (locale.language() == QLocale::C) return {};
        QString code = QLocale::languageToCode(locale.language());
        if (QFile::exists(TranslationFile(code))) return code;
    }
    return {};
}

QString InstallTranslations(const QString& language) {
    QString code = ChooseTranslation(language.isEmpty() ? QLocale::system().uiLanguages()
                                                        : QStringList{language});
    if (code.isEmpty()) return {};
    auto own = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (!own->load(TranslationFile(code))) return {};
    QCoreApplication::installTranslator(own.release());
    // Qt's own texts (standard buttons, the option parser's errors) in the same language, where
    // Qt's translations are installed; without them Qt's stay as Qt writes them.
    auto qt = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (qt->load(QLocale(code), "qtbase", "_",
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt.release());
    }
    return code;
}

std::string Shown(const Text& text) {
    if (!text.Translated()) return text.source;
    const char* context = text.plain ? kFaceTextContext : text.context.c_str();
    // Qt chooses a counted template's plural form by the number; the template has no %n, so
    // nothing else of it changes.
    const int count =
        text.count < 0
            ? -1
            : static_cast<int>(std::min<long long>(text.count, std::numeric_limits<int>::max()));
    std::string pattern =
        QCoreApplication::translate(context, text.source.c_str(), nullptr, count).toStdString();
    if (text.args.empty()) return pattern;
    std::vector<std::string> values;
    values.reserve(text.args.size());
    for (const Text& arg : text.args) values.push_back(Shown(arg));
    return FillIn(pattern, values);
}

}  // namespace qrt
