// A log for the link's and the loader's log seam that keeps every line it is given, with the
// levels it takes; for tests that check what is said and at which verbosity.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/link_log.h"

namespace qrt::test {

class RecordingLog final : public LinkLog {
public:
    // Detail lines are taken only when `detail` is set; Info lines always.
    explicit RecordingLog(bool detail = true) : m_detail(detail) {}

    bool Enabled(Level level) const override { return level == Level::Info || m_detail; }
    void Write(Level level, const std::string& text) override {
        std::lock_guard lock(m_mutex);
        m_lines.push_back((level == Level::Info ? "info: " : "detail: ") + text);
    }
    std::vector<std::string> Lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    const bool m_detail;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

}  // namespace qrt::test
