// Texts for people made where Qt is not at hand: a template with %1, %2 ... and the values for
// them, so a face can show the template's translation with the same values put in.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The translation tools find the templates by this mark; without Qt it is the text itself.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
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

    bool Empty() const { return source.empty(); }
    bool Translated() const { return plain || !context.empty(); }
    std::string Written() const;

    std::string context;  // a template's own context; empty for plain text and for a value
    std::string source;
    std::vector<Text> args;
    bool plain = false;  // handed over as plain text: looked up in the face's own context
};

// `pattern` with each %1 ... %99 replaced by the value of that number, in one pass, so a value
// that holds "%2" itself stays as it is. A number with no value, and a % not followed by a
// digit, stay as they are.
std::string FillIn(std::string_view pattern, const std::vector<std::string>& values);

}  // namespace qrt
