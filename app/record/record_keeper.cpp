// The production record on a thread of its own.
#include "app/record/record_keeper.h"

#include <QSqlDatabase>
#include <QStringList>
#include <algorithm>
#include <set>
#include <utility>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace qrt {

RecordKeeper::RecordKeeper(const RecordTarget& target, const RecordOptions& options)
    : m_target(target), m_options(options), m_thread([this] { Loop(); }) {}

std::unique_ptr<RecordKeeper> RecordKeeper::Open(const RecordTarget& target,
                                                 const RecordOptions& options, Text* refusal) {
    // Qt SQL's driver list, made here on the opening thread before the keeper's thread starts.
    // Its first use scans the plugin folders with a regular expression, and Qt keeps the
    // expression's match stack in a thread_local object of the thread that matched. In the
    // Windows build (MinGW's emulated thread-local storage) a thread's thread_local objects are
    // destroyed after their storage has been freed, so a keeper thread that made the scan read
    // freed memory as it ended: an access violation once another thread had reused that memory.
    // The opening thread is the program's own, which ends with the process.
    (void)QSqlDatabase::drivers();
    std::unique_ptr<RecordKeeper> keeper(new RecordKeeper(target, options));
    const bool opened = keeper->Call([&keeper, refusal] {
        RecordKeeper& k = *keeper;
        k.m_record = ProductionRecord::Open(k.m_target, k.m_options, refusal);
        if (!k.m_record) return false;
        k.m_spoolFolder = k.m_record->SpoolFolder();
        // What an earlier run left in the spool goes to the record now, when it can.
        if (k.m_record->StoreReachable()) k.RetryWaiting();
        return true;
    });
    if (!opened) return nullptr;
    return keeper;
}

RecordKeeper::~RecordKeeper() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_cv.notify_one();
    if (m_thread.joinable()) m_thread.join();
}

template <typename Work>
auto RecordKeeper::Call(Work work) -> decltype(work()) {
    using Result = decltype(work());
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
    std::future<Result> result = task->get_future();
    {
        std::lock_guard lock(m_mutex);
        m_calls.emplace_back([task] { (*task)(); });
    }
    m_cv.notify_one();
    return result.get();
}

void RecordKeeper::Loop() {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), "qrt-record");
#endif
    std::unique_lock lock(m_mutex);
    const auto ready = [this] { return !m_calls.empty() || m_stopping; };
    for (;;) {
        bool due = false;
        if (m_waiting && m_record) {
            // Something waits: it is tried again once the interval has passed without a call.
            due = !m_cv.wait_for(lock, m_options.retryInterval, ready);
        } else {
            m_cv.wait(lock, ready);
        }
        if (!m_calls.empty()) {
            std::function<void()> call = std::move(m_calls.front());
            m_calls.pop_front();
            lock.unlock();
            call();
            lock.lock();
            continue;
        }
        if (m_stopping) break;
        if (due) {
            lock.unlock();
            RetryWaiting();
            lock.lock();
        }
    }
    lock.unlock();
    // The connections go on the thread that made them.
    m_record.reset();
}

void RecordKeeper::RetryWaiting() {
    const RetryOutcome outcome = m_record->Retry();
    m_waiting = outcome.waiting > 0;
    if (outcome.written > 0) {
        std::lock_guard lock(m_writtenMutex);
        m_written += outcome.written;
    }
}

Text RecordKeeper::StoreProblem() {
    return Call([this] { return m_record->StoreProblem(); });
}

AddOutcome RecordKeeper::Add(const UnitUpload& upload) {
    return Call([this, &upload] {
        AddOutcome outcome = m_record->Add(upload);
        if (outcome.written > 0) {
            std::lock_guard lock(m_writtenMutex);
            m_written += outcome.written;
        }
        if (outcome.kept != Kept::Stored) {
            m_waiting = true;
            m_notStored.emplace(outcome.id, upload.serial);
            m_notStoredOrder.push_back(outcome.id);
            if (outcome.kept == Kept::Lost && m_lostProblem.Empty()) {
                m_lostProblem = outcome.problem;
            }
        }
        return outcome;
    });
}

bool RecordKeeper::CanKeep(Text* why) {
    return Call([this, why] { return m_record->CanKeep(why); });
}

std::size_t RecordKeeper::TakeWritten() {
    std::lock_guard lock(m_writtenMutex);
    return std::exchange(m_written, 0);
}

RecordKeeper::End RecordKeeper::Finish() {
    return Call([this] {
        End end;
        if (m_notStored.empty()) return end;
        RetryWaiting();
        std::set<std::string> spooled, lost;
        for (const RecordedUpload& upload : m_record->SpooledUploads()) spooled.insert(upload.id);
        for (const RecordedUpload& upload : m_record->LostUploads()) lost.insert(upload.id);
        std::vector<std::string> still;
        for (const std::string& id : m_notStoredOrder) {
            const bool inSpool = spooled.count(id) > 0, inMemory = lost.count(id) > 0;
            if (!inSpool && !inMemory) {
                m_notStored.erase(id);
                continue;
            }
            (inSpool ? end.spooled : end.lost).push_back(m_notStored.at(id));
            still.push_back(id);
        }
        m_notStoredOrder = std::move(still);
        if (!end.lost.empty()) end.lostProblem = m_lostProblem;
        return end;
    });
}

}  // namespace qrt
