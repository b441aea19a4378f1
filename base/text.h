// Texts for people made where Qt is not at hand: a template with %1, %2 ... and the values for
// them, so a face can show the template's translation with the same values put in.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The translation tools find the templates by these marks; without Qt they are the text itself.
// A template marked with the _N_ form counts something: its translation has a form for each of
// its language's plural forms (Russian: блок, блока, блоков), chosen by the text's count.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif
#ifndef QT_TRANSLATE_N_NOOP
#define QT_TRANSLATE_N_NOOP(scope, x) x
#endif

namespace qrt {

// A template of a translation context (marked where it is written) with its arguments, each
// itself a text: a value (a number, a name, a path) is never translated, a template is. Written()
// is the text as written, for output that scripts read; a face shows the translated form.
struct Text {
    Text() = default;
    // A text handed over as plain text (a status text, "Time out"): a face looks it up by itself
    // in the context it keeps for such texts, and one with no translation is shown as it is.
    Text(const char* text) : source(text), plain(true) {}             // NOLINT: plain text converts
    Text(std::string text) : source(std::move(text)), plain(true) {}  // NOLINT: plain text converts

    Text(const char* context, const char* source, std::vector<Text> args)
        : context(context), source(source), args(std::move(args)) {}

    // A value put into a template as it is, in every language.
    static Text Value(std::string value) {
        Text text;
        text.source = std::move(value);
        return text;
    }

    // A template that counts `count` things (marked with QT_TRANSLATE_N_NOOP): a face shows the
    // plural form of its translation for that number. The number itself is one of `args`, put
    // where the template says; as written the template is the same for every count, so the
    // caller picks the one that reads right in the source language.
    static Text Counted(const char* context, const char* source, long long count,
                        std::vector<Text> args) {
        Text text(context, source, std::move(args));
        text.count = count;
        return text;
    }

    bool Empty() const { return source.empty(); }
    bool Translated() const { return plain || !context.empty(); }
    std::string Written() const;

    std::string context;  // a template's own context; empty for plain text and for a value
    std::string source;
    std::vector<Text> args;
    bool plain = false;    // handed over as plain text: looked up in the face's own context
    long long count = -1;  // what a Counted template counts; -1 for every other text
};

// `pattern` with each %1 ... %99 replaced by the value of that number, in one pass, so a value
// that holds "%2" itself stays as it is. A number with no value, and a % not followed by a
// digit, stay as they are.
std::string FillIn(std::string_view pattern, const std::vector<std::string>& values);

}  // namespace qrt
