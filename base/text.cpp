// Filling in the templates of texts for people.
#include "base/text.h"

namespace qrt {

std::string FillIn(std::string_view pattern, const std::vector<std::string>& values) {
    std::string out;
    out.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const auto digit = [&](std::size_t at) {
            return at < pattern.size() && pattern[at] >= '0' && pattern[at] <= '9';
        };
        if (pattern[i] != '%' || !digit(i + 1)) {
            out += pattern[i];
            continue;
        }
        // Qt's own rule: one or two digits name the argument.
        std::size_t end = i + 1;
        int number = pattern[end++] - '0';
        if (digit(end)) number = number * 10 + (pattern[end++] - '0');
        if (number >= 1 && static_cast<std::size_t>(number) <= values.size()) {
            out += values[static_cast<std::size_t>(number) - 1];
            i = end - 1;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::string Text::Written() const {
    if (args.empty()) return source;
    std::vector<std::string> values;
    values.reserve(args.size());
    for (const Text& arg : args) values.push_back(arg.Written());
    return FillIn(source, values);
}

}  // namespace qrt
