// The shared record of driver calls and pauses, and its short row form.
#include "tests/support/call_log.h"

namespace qrt::test {

void CallLog::Add(Call call) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(call));
}

std::vector<Call> CallLog::Calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::size_t CallLog::Size() const {
    std::lock_guard lock(m_mutex);
    return m_calls.size();
}

void CallLog::Clear() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

std::vector<std::string> CallLog::Rows(std::size_t from) const { return Rows(Calls(), from); }

std::vector<std::string> CallLog::Rows(const std::vector<Call>& calls, std::size_t from) {
    using Kind = Call::Kind;
    std::vector<std::string> rows;
    auto failed = [](const Call& c) { return c.status != kFtOk ? " failed" : ""; };
    // A poll that found bytes waiting followed by a read of exactly one byte that got one.
    auto isByteStep = [&](std::size_t i) {
        return i + 1 < calls.size() && calls[i].kind == Kind::GetQueueStatus &&
               calls[i].status == kFtOk && calls[i].a > 0 && calls[i + 1].kind == Kind::Read &&
               calls[i + 1].a == 1 && calls[i + 1].bytes.size() == 1;
    };
    for (std::size_t i = from; i < calls.size(); ++i) {
        const Call& c = calls[i];
        if (isByteStep(i)) {
            std::vector<std::uint8_t> run;
            while (isByteStep(i)) {
                run.push_back(calls[i + 1].bytes[0]);
                i += 2;
            }
            --i;
            rows.push_back("rx " + Hex(run));
            continue;
        }
        switch (c.kind) {
            case Kind::ListDevices:
                rows.push_back(c.status != kFtOk ? "list failed" : "list " + std::to_string(c.a));
                break;
            case Kind::OpenEx:
                rows.push_back(std::string("open") + failed(c));
                break;
            case Kind::SetTimeouts:
                rows.push_back("timeouts " + std::to_string(c.a) + " " + std::to_string(c.b) +
                               failed(c));
                break;
            case Kind::ResetDevice:
                rows.push_back(std::string("reset") + failed(c));
                break;
            case Kind::SetLatencyTimer:
                rows.push_back("latency " + std::to_string(c.a) + failed(c));
                break;
            case Kind::GetQueueStatus:
                if (c.status != kFtOk) {
                    rows.push_back("queue failed");
                } else if (c.a == 0) {
                    rows.push_back("empty");
                } else {
                    rows.push_back("queue " + std::to_string(c.a));
                }
                break;
            case Kind::Read:
                rows.push_back("read " + std::to_string(c.a) + " -> " + Hex(c.bytes) + failed(c));
                break;
            case Kind::Write:
                rows.push_back("tx " + Hex(c.bytes) + failed(c));
                break;
            case Kind::Close:
                rows.push_back(std::string("close") + failed(c));
                break;
            case Kind::Sleep:
                rows.push_back("sleep " + std::to_string(c.a));
                break;
        }
    }
    return rows;
}

}  // namespace qrt::test
