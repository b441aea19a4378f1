// Uploads to several devices at once.
#include "app/upload_pool.h"

#include "app/unit_record.h"

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace qrt {

// A worker's face: everything the flows show becomes an event for the owner.
class UploadPool::QueueFace final : public LoaderFace {
public:
    QueueFace(UploadPool& pool, std::size_t unit) : m_pool(pool), m_unit(unit) {}
    void SetStatus(const std::string& text) override { Post(PoolEvent::Kind::Status, 0, text); }
    void ShowVersions(const DeviceVersions& versions) override {
        PoolEvent event;
        event.unit = m_unit;
        event.kind = PoolEvent::Kind::Versions;
        event.versions = versions;
        m_pool.Post(std::move(event));
    }
    void ShowButtons() override {}
    void BeginBlocks(int count) override { Post(PoolEvent::Kind::Blocks, count, {}); }
    void BlockWritten(int index) override { Post(PoolEvent::Kind::Block, index, {}); }
    void EndBlocks() override {}
    void ShowMessage(const std::string& text) override { Post(PoolEvent::Kind::Message, 0, text); }

private:
    void Post(PoolEvent::Kind kind, int number, std::string text) {
        PoolEvent event;
        event.unit = m_unit;
        event.kind = kind;
        event.number = number;
        event.text = std::move(text);
        m_pool.Post(std::move(event));
    }

    UploadPool& m_pool;
    const std::size_t m_unit;
};

UploadPool::UploadPool(const Release& release, std::chrono::milliseconds wait,
                       const std::atomic<bool>& stop, UploadLog* log, RecordKeeper* record,
                       std::string station)
    : m_release(release),
      m_wait(wait),
      m_stop(stop),
      m_log(log),
      m_record(record),
      m_station(std::move(station)) {}

UploadPool::~UploadPool() {
    // Every device closed before the pool goes: a unit's worker ends once its link has.
    for (auto& [unit, worker] : m_units) {
        if (worker->thread.joinable()) worker->thread.join();
    }
    for (auto& worker : m_closing) {
        if (worker->thread.joinable()) worker->thread.join();
    }
}

std::size_t UploadPool::Start(const FtDeviceInfo& device, const LinkOptions& options) {
    JoinEnded();
    const std::size_t unit = m_started++;
    LinkOptions own = options;
    own.serialNumber = device.serialNumber;
    auto worker = std::make_unique<Worker>();
    worker->thread =
        std::thread(&UploadPool::Work, this, unit, device, std::move(own), &worker->ended);
    m_units.emplace(unit, std::move(worker));
    return unit;
}

void UploadPool::Work(std::size_t unit, const FtDeviceInfo& device, LinkOptions options,
                      std::atomic<bool>* ended) {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), "qrt-device");
#endif
    Serve(unit, device, std::move(options));
    ended->store(true, std::memory_order_release);
}

void UploadPool::Serve(std::size_t unit, const FtDeviceInfo& device, LinkOptions options) {
    DeviceLink link(std::move(options), m_release);
    PlainPump pump;
    QueueFace face(*this, unit);
    {
        std::lock_guard lock(m_pumpsMutex);
        m_pumps.insert(&pump);
    }
    auto result = std::make_unique<UnitResult>();
    result->unit = unit;
    result->serial = device.serialNumber;
    result->location = device.location;
    std::string problem;
    const bool opened = link.Open(&problem);
    DeviceRun run(link, face, pump, m_release);
    run.SetStopFlag(&m_stop);
    result->run =
        opened ? run.Run(Command::Upload, m_wait) : run.NotOpened(Command::Upload, m_wait, problem);
    {
        std::lock_guard lock(m_pumpsMutex);
        m_pumps.erase(&pump);
    }
    result->run.facts.location = device.location;
    result->outcome = Judge(result->run.facts);
    Keep(*result);
    PoolEvent done;
    done.unit = unit;
    done.kind = PoolEvent::Kind::Done;
    done.result = std::move(result);
    // Reported now, with the restart out: the link's destruction below waits for the device's
    // close, which the owner need not see.
    Post(std::move(done));
}

void UploadPool::Keep(UnitResult& result) {
    // The log line first, synced to the disk, so a unit reported done is on record.
    if (m_log) {
        Text why;
        result.logged = m_log->Append(LogLine(RecordOf(result.run)), &why);
        if (!*result.logged) result.logProblem = why;
    }
    // Then the production record. Its connection lives on the keeper's thread (Qt SQL's
    // connections belong to the thread that made them); this worker waits there until the row
    // is committed or in the spool, so a unit reported done is in the record too.
    if (m_record) {
        const AddOutcome kept = m_record->Add(UnitUploadOf(result.run, m_station));
        result.recorded = kept.kept;
        result.recordProblem = kept.problem;
    }
}

void UploadPool::Post(PoolEvent event) {
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        const bool block = event.kind == PoolEvent::Kind::Block;
        m_events.push_back(std::move(event));
        if (!m_due) {
            if (!block) {
                m_due = true;
            } else {
                const auto now = Clock::now();
                if (!m_blocksSince) m_blocksSince = now;
                m_due = now - *m_blocksSince >= m_progressInterval;
            }
            wake = m_due;
        }
    }
    if (!wake) return;
    m_cv.notify_one();
    if (m_wake) m_wake();
}

void UploadPool::JoinEnded() {
    std::erase_if(m_closing, [](const std::unique_ptr<Worker>& worker) {
        if (!worker->ended.load(std::memory_order_acquire)) return false;
        if (worker->thread.joinable()) worker->thread.join();
        return true;
    });
}

std::deque<PoolEvent> UploadPool::Take(Clock::time_point deadline) {
    std::deque<PoolEvent> taken;
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait_until(lock, deadline, [this] { return m_due || m_woken; });
        m_woken = false;
        m_due = false;
        m_blocksSince.reset();
        taken.swap(m_events);
    }
    JoinEnded();
    for (const PoolEvent& event : taken) {
        if (event.kind != PoolEvent::Kind::Done) continue;
        const auto found = m_units.find(event.unit);
        if (found != m_units.end()) {
            // Its worker may still be closing the device: joined once it has ended.
            m_closing.push_back(std::move(found->second));
            m_units.erase(found);
        }
        const UnitResult& result = *event.result;
        ++m_totals.ended;
        if (result.outcome.code != ExitCode::Success) ++m_totals.failed;
        if (result.logged && !*result.logged) {
            if (m_totals.unlogged.empty()) m_totals.logProblem = result.logProblem;
            m_totals.unlogged.push_back(result.serial);
        }
    }
    return taken;
}

void UploadPool::WakeAll() {
    {
        std::lock_guard lock(m_pumpsMutex);
        for (EventPump* pump : m_pumps) pump->Wake();
    }
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    m_cv.notify_one();
    if (m_wake) m_wake();
}

}  // namespace qrt
