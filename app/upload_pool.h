// Uploads to several devices at once. Each unit (one device's upload) runs on a worker thread of
// its own, with its own link thread, session and plain pump, since a reply wait blocks its
// thread; everything the flows show reaches the pool's owner as events through one queue, which
// a command line waits on with a deadline and a window drains when it is woken. A unit's line is
// in the log, and its upload committed to the production record (or kept in its spool), before
// its end is reported, and once its owner has taken that end the pool keeps nothing of it but
// the totals and, until its device is closed, its worker. A unit's end is posted as soon as its
// restart has gone out: the device's close (which FTDI's library can take half a second over)
// follows on the unit's own threads, off the owner's way, and the pool's destruction waits for
// every close.
//
// Threads: Start, Take, Running and Totals on the owner's thread; WakeAll from any thread (a
// signal's thread, a window's stop button); the wake callback runs on the workers' threads.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/device_link.h"
#include "app/device_run.h"
#include "app/outcome.h"
#include "app/record/record_keeper.h"
#include "app/upload_log.h"
#include "loader/loader_client.h"
#include "loader/release.h"

namespace qrt {

// How one unit's upload ended: all its owner needs to show and keep it.
struct UnitResult {
    std::size_t unit = 0;  // as Start() numbered it
    std::string serial;    // as the device sent it (base/device_text.h shows it)
    std::string location;
    DeviceRunEnd run;
    Outcome outcome;
    // With a log: whether the unit's line is in it, and why not.
    std::optional<bool> logged;
    Text logProblem;
    // With a record: where the unit's upload is (committed, in the spool, or neither took it),
    // and why it is not committed.
    std::optional<Kept> recorded;
    Text recordProblem;
};

struct PoolEvent {
    enum class Kind { Versions, Blocks, Block, Status, Message, Done };
    std::size_t unit = 0;
    Kind kind = Kind::Status;
    DeviceVersions versions{};  // Versions
    int number = 0;             // Blocks: how many; Block: the index of the one acknowledged
    std::string text;           // Status, Message: as the flows wrote it
    // Done, the unit's last event: how it ended. Its worker has ended or is ending.
    std::unique_ptr<UnitResult> result;
};

class UploadPool {
public:
    using Clock = std::chrono::steady_clock;

    // What the pool has counted of the units whose ends were taken.
    struct Totals {
        std::size_t ended = 0;
        std::size_t failed = 0;
        // The serial numbers of the units whose log lines could not be written, in the order
        // they ended, and why the first could not.
        std::vector<std::string> unlogged;
        Text logProblem;
    };

    // `release` is the carried one; each unit's device gets `wait` to be opened. Once `stop` is
    // raised (then WakeAll), every unit's flow stops where it is. With `log`, each unit's line
    // is written and synced there before its end is posted; with `record`, each unit's upload
    // is then committed there (or kept in its spool), as on `station`. All must outlive the pool.
    UploadPool(const Release& release, std::chrono::milliseconds wait,
               const std::atomic<bool>& stop, UploadLog* log = nullptr,
               RecordKeeper* record = nullptr, std::string station = {});
    // Waits for the units still running.
    ~UploadPool();
    UploadPool(const UploadPool&) = delete;
    UploadPool& operator=(const UploadPool&) = delete;

    // How long block events may wait in the queue for the owner, by default.
    static constexpr std::chrono::milliseconds kProgressInterval{200};

    // Called when an event arrives that the owner should see now, and by WakeAll, on whichever
    // thread that happens: a Qt face posts a call to its own thread there and drains the queue
    // in it. Set before the first Start.
    void SetWake(std::function<void()> wake) { m_wake = std::move(wake); }
    // How soon the owner wants block events (the progress): they wake it (and its Take) only
    // once the oldest of them has waited this long, while every other event wakes it at once.
    // A unit's blocks come every few milliseconds, so at a hundred devices waking for each would
    // keep the owner's thread busy for nothing; an owner that redraws on its own deadline takes
    // them there. Set before the first Start.
    void SetProgressInterval(std::chrono::milliseconds interval) { m_progressInterval = interval; }

    // Starts the upload to `device`, on a link made from `options` that opens this device alone
    // (by its serial number). Returns the unit's number, which its events carry.
    std::size_t Start(const FtDeviceInfo& device, const LinkOptions& options);
    // Every event that has come, waiting until `deadline` for one that wakes the owner (any but a
    // block event, or blocks that have waited the progress interval), or until WakeAll. A Done
    // event's end is counted in the totals here; its worker, which may still be closing the
    // device, is joined once it has ended (here or at a later Take, at the latest by the
    // destructor).
    std::deque<PoolEvent> Take(Clock::time_point deadline);
    // After `stop` was raised: every waiting flow, and the owner's Take, end at once.
    void WakeAll();

    // Units started whose ends have not been taken.
    std::size_t Running() const { return m_units.size(); }
    // Units whose ends were taken but whose workers have not been seen to end (their devices
    // being closed), as of the last Take.
    std::size_t Closing() const { return m_closing.size(); }
    const Totals& Counted() const { return m_totals; }

private:
    class QueueFace;
    // One unit's worker thread, and whether it has ended (the device closed), so the owner
    // joins it without waiting.
    struct Worker {
        std::thread thread;
        std::atomic<bool> ended{false};
    };

    void Work(std::size_t unit, const FtDeviceInfo& device, LinkOptions options,
              std::atomic<bool>* ended);
    // The unit's run, from its link's open to its end posted and its link destroyed (the device
    // closed).
    void Serve(std::size_t unit, const FtDeviceInfo& device, LinkOptions options);
    // Joins the workers whose units' ends were taken and that have ended.
    void JoinEnded();
    // The unit's end kept where it must be before it is reported: the log line, synced, and the
    // record's row, committed.
    void Keep(UnitResult& result);
    // The one place where the queue's wake policy lives: the owner is woken when the queue gets
    // its first event that is due (any but a block event, or a block event once the queue's
    // oldest untaken one has waited the progress interval); it takes every event there is each
    // time.
    void Post(PoolEvent event);

    const Release& m_release;
    const std::chrono::milliseconds m_wait;
    const std::atomic<bool>& m_stop;
    UploadLog* const m_log;
    RecordKeeper* const m_record;
    const std::string m_station;
    std::function<void()> m_wake;

    std::chrono::milliseconds m_progressInterval = kProgressInterval;

    std::mutex m_mutex;  // the queue, its due mark and the woken mark
    std::condition_variable m_cv;
    std::deque<PoolEvent> m_events;
    bool m_due = false;  // the queue holds an event the owner has been woken for
    // When the oldest block event in the queue came, while no event is due.
    std::optional<Clock::time_point> m_blocksSince;
    bool m_woken = false;

    // The running workers' pumps, so that WakeAll ends every reply wait at once.
    std::mutex m_pumpsMutex;
    std::set<EventPump*> m_pumps;

    // Owner's thread only.
    std::map<std::size_t, std::unique_ptr<Worker>> m_units;
    std::vector<std::unique_ptr<Worker>> m_closing;
    std::size_t m_started = 0;
    Totals m_totals;
};

}  // namespace qrt
