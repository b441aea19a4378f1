// The link's and the loader's own account of what they do (the device opened and closed, a
// reply that did not come, a new attempt), handed to whoever shows it. This layer knows no
// logging library: a program plugs its own in (the Qt programs: their logging categories).
#pragma once

#include <string>

namespace qrt {

class LinkLog {
public:
    // Info: what a user asks for with -v (opens, closes, the driver chosen). Detail: also what
    // -vv adds (time-outs, new attempts).
    enum class Level { Info, Detail };

    virtual ~LinkLog() = default;
    // Whether a line of `level` would be shown, so a caller builds its text only when it is.
    virtual bool Enabled(Level level) const = 0;
    // One line without its newline. Called from the link thread and the caller's thread alike:
    // an implementation must be thread-safe and quick.
    virtual void Write(Level level, const std::string& text) = 0;
};

}  // namespace qrt
