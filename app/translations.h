// The language of the programs' texts: the program's own translation and Qt's, chosen by the
// system's languages or by --lang, loaded from the translations the program carries.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <string>

#include "base/text.h"

namespace qrt {

// The context the faces look texts up in when the lower layers handed them over as plain text
// (Text's plain texts, the status texts, "Time out"): the flows' own, where the status texts are
// marked for the translation tools.
inline constexpr const char* kFaceTextContext = "qrt::LoaderSession";

// The texts are written in Russian (the window's) and in English (the command line's own). Each
// translation the program carries (English, Russian) gives every text in its language: the
// Russian one leaves the window's texts as written and puts the command line's into Russian. "C"
// (or "POSIX") asks for the texts as written, and so does a language the program carries no
// translation for, once none of the user's other languages has one.

// True when `value` (a --lang value) names a language: a locale name such as "en", "en_GB" or
// "ru_RU", or "C" / "POSIX" for the texts as written.
bool IsLanguageName(const QString& value);

// Of `languages` (locale names, most wanted first), the language code of the first that is "C"
// (then an empty text: nothing to load) or one whose translation the program carries; an empty
// text when none is.
QString ChooseTranslation(const QStringList& languages);

// Installs into the running application the translations for the first of the user's languages
// (`language` alone when given, else the system's, LANGUAGE first) that is either "C" (nothing is
// loaded, every text stays as written) or one the program carries: then the program's
// translation and Qt's own for that language (when Qt's is installed). Returns the language code
// loaded, or an empty text when none was. Call once, after the application object exists.
QString InstallTranslations(const QString& language);

// The flows, the link and the loader's client hand a face their texts as plain text in the
// source language (the status texts, "Time out", "Error Write", the demonstration's refusal);
// the face shows them through the loaded translation, looked up by that text. A text without a
// translation is shown as it is.
inline QString FaceText(const std::string& text) {
    return QCoreApplication::translate(kFaceTextContext, text.c_str());
}

// A text as people see it: its template through the loaded translation (a counted one in the
// plural form for its count), with its arguments shown the same way put in. A template without a
// translation is shown as written.
std::string Shown(const Text& text);
inline QString ShownText(const Text& text) { return QString::fromStdString(Shown(text)); }

}  // namespace qrt
