// Recording uploads into the store, or the spool while the store cannot take them.
#include "app/record/production_record.h"

#include <algorithm>

#include "base/device_text.h"

namespace qrt {

namespace {

Text Sentence(const char* source, std::vector<Text> args) {
    return Text("qrt::Record", source, std::move(args));
}

}  // namespace

ProductionRecord::ProductionRecord(RecordTarget target, RecordOptions options)
    : m_target(std::move(target)),
      m_options(std::move(options)),
      m_spool(m_options.spoolRoot, m_target) {}

ProductionRecord::~ProductionRecord() = default;

std::unique_ptr<ProductionRecord> ProductionRecord::Open(const RecordTarget& target,
                                                         const RecordOptions& options,
                                                         Text* refusal) {
    std::unique_ptr<ProductionRecord> record(new ProductionRecord(target, options));
    Text problem;
    record::OpenFailure failure = record::OpenFailure::None;
    record->m_lastAttempt = record->Now();
    record->m_store = RecordStore::Open(target, {options.busyTimeout}, &problem, &failure);
    if (!record->m_store) {
        if (failure == record::OpenFailure::Refused) {
            *refusal = std::move(problem);
            return nullptr;
        }
        record->m_problem = std::move(problem);
    }
    return record;
}

std::chrono::steady_clock::time_point ProductionRecord::Now() const {
    return m_options.clock ? m_options.clock() : std::chrono::steady_clock::now();
}

bool ProductionRecord::Connect(Text* problem) {
    m_lastAttempt = Now();
    record::OpenFailure failure = record::OpenFailure::None;
    m_store = RecordStore::Open(m_target, {m_options.busyTimeout}, problem, &failure);
    if (!m_store) {
        m_problem = *problem;
        return false;
    }
    m_problem = Text();
    return true;
}

bool ProductionRecord::Insert(const RecordedUpload& upload, Text* problem) {
    if (!m_store) {
        if (Now() - m_lastAttempt < m_options.retryInterval) {
            *problem = m_problem;
            return false;
        }
        if (!Connect(problem)) return false;
    }
    if (m_store->Insert(upload, problem)) return true;
    if (m_target.kind == RecordTarget::Kind::Postgres) {
        // The session may have gone with a server that restarted: once more on a new one. Had
        // the first write reached the record after all, the second leaves it as it is.
        m_store.reset();
        Text again;
        if (Connect(&again) && m_store->Insert(upload, problem)) return true;
        m_store.reset();
    }
    // An SQLite file that stayed locked keeps its connection: the next write waits again.
    m_lastAttempt = Now();
    m_problem = *problem;
    return false;
}

std::size_t ProductionRecord::WriteWaiting(std::size_t* unreadable) {
    std::size_t written = 0;
    Text problem;
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (!Insert(*it, &problem)) return written;
        it = m_held.erase(it);
        ++written;
    }
    for (const RecordSpool::Entry& entry : m_spool.Pending()) {
        if (!entry.upload) {
            ++*unreadable;
            m_spoolProblem = Sentence(QT_TRANSLATE_NOOP("qrt::Record",
                                                        "The spool's file %1 is not an upload "
                                                        "this program can read: it is left "
                                                        "there."),
                                      {Text::Value(DisplayText(entry.file))});
            continue;
        }
        if (!Insert(*entry.upload, &problem)) return written;
        ++written;
        // In the record now: a file that cannot be removed is written again next time, which
        // keeps it once.
        Text removal;
        if (!m_spool.Remove(entry.file, &removal)) m_spoolProblem = std::move(removal);
        const std::string& id = entry.upload->id;
        m_spooled.erase(std::remove_if(m_spooled.begin(), m_spooled.end(),
                                       [&](const RecordedUpload& u) { return u.id == id; }),
                        m_spooled.end());
    }
    return written;
}

AddOutcome ProductionRecord::Add(const UnitUpload& upload) {
    const RecordedUpload recorded = Recorded(upload);
    AddOutcome outcome;
    outcome.id = recorded.id;
    Text storeProblem;
    if (Insert(recorded, &storeProblem)) {
        outcome.kept = Kept::Stored;
        std::size_t unreadable = 0;
        outcome.written = WriteWaiting(&unreadable);
        return outcome;
    }
    Text spoolProblem;
    if (m_spool.Keep(recorded, &spoolProblem)) {
        m_spooled.push_back(recorded);
        outcome.kept = Kept::Spooled;
        outcome.problem =
            Sentence(QT_TRANSLATE_NOOP("qrt::Record",
                                       "%1 The upload of %2 is kept in the spool %3 and written "
                                       "to the record when it can be."),
                     {storeProblem, Text::Value(recorded.serial),
                      Text::Value(DisplayText(m_spool.Folder()))});
        return outcome;
    }
    m_held.push_back(recorded);
    outcome.kept = Kept::Lost;
    outcome.problem =
        Sentence(QT_TRANSLATE_NOOP("qrt::Record", "The upload of %1 could not be kept: %2 %3"),
                 {Text::Value(recorded.serial), storeProblem, spoolProblem});
    return outcome;
}

RetryOutcome ProductionRecord::Retry() {
    RetryOutcome outcome;
    Text problem;
    if (m_store || Connect(&problem)) outcome.written = WriteWaiting(&outcome.unreadable);
    outcome.waiting = m_held.size();
    for (const RecordSpool::Entry& entry : m_spool.Pending()) {
        if (entry.upload) ++outcome.waiting;
    }
    if (!m_store) outcome.problem = m_problem;
    return outcome;
}

bool ProductionRecord::CanKeep(Text* why) {
    Text storeProblem;
    if (m_store) {
        if (m_store->Ping(&storeProblem)) return true;
        if (m_target.kind == RecordTarget::Kind::Postgres) {
            m_store.reset();
            Connect(&storeProblem);
        }
        if (m_store) return true;
    } else if (Now() - m_lastAttempt >= m_options.retryInterval) {
        if (Connect(&storeProblem)) return true;
    } else {
        storeProblem = m_problem;
    }
    Text spoolProblem;
    if (m_spool.Probe(&spoolProblem)) return true;
    *why = Sentence(QT_TRANSLATE_NOOP("qrt::Record",
                                      "Neither the record nor its spool can keep a result now: "
                                      "%1 %2"),
                    {storeProblem, spoolProblem});
    return false;
}

std::vector<RecordedUpload> ProductionRecord::SpooledUploads() const {
    // Another process drains the same spool too: what it wrote is no longer in the spool.
    std::vector<RecordedUpload> still;
    for (const RecordedUpload& upload : m_spooled) {
        if (m_spool.Holds(upload.id)) still.push_back(upload);
    }
    return still;
}

}  // namespace qrt
