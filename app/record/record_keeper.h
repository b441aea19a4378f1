// The production record for callers on any thread: a ProductionRecord that lives on a thread of
// its own, since Qt SQL's connections belong to the thread that made them. The workers of an
// upload pool each hand their unit's upload over and wait until it is committed (or in the spool)
// before they report the unit done; a window's thread or a command line's asks whether a result
// can be kept before it starts a unit. While uploads wait in the spool, the keeper's thread tries
// to write them every retry interval, so a station that stands idle after the server came back
// does not hold them until its next unit.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/record/production_record.h"
#include "app/record/record_target.h"
#include "app/record/upload_record.h"
#include "base/text.h"

namespace qrt {

class RecordKeeper {
public:
    // Opens the record of `target` (not Kind::None) on the keeper's thread. Nothing, with one
    // sentence in `refusal`, when ProductionRecord::Open refuses it (a newer schema, a file that
    // is not a record, no driver). A store that cannot be reached now is no refusal: StoreProblem
    // says why, and results go to the spool until it can.
    static std::unique_ptr<RecordKeeper> Open(const RecordTarget& target,
                                              const RecordOptions& options, Text* refusal);
    // Ends the keeper's thread after the call in hand; what waits stays in the spool.
    ~RecordKeeper();
    RecordKeeper(const RecordKeeper&) = delete;
    RecordKeeper& operator=(const RecordKeeper&) = delete;

    const RecordTarget& Target() const { return m_target; }
    const std::string& SpoolFolder() const { return m_spoolFolder; }
    // Empty while the store took the last write or connection; else why it did not.
    Text StoreProblem();

    // Any thread: records one unit's upload and returns once it is committed to the store or kept
    // in the spool (or neither could take it: Kept::Lost).
    AddOutcome Add(const UnitUpload& upload);
    // Any thread: whether a result could be kept now, in the store or in the spool; false with
    // why neither can.
    bool CanKeep(Text* why);
    // Uploads that waited (in the spool, also an earlier run's, or in memory) and were written to
    // the record since the last call: at an Add, by the keeper's own retries, at Finish.
    std::size_t TakeWritten();

    // What of this keeper's uploads is not in the record.
    struct End {
        // Serial numbers as they were handed over, in the order the uploads were added.
        std::vector<std::string> spooled;  // in the spool: written when the record can take them
        std::vector<std::string> lost;     // neither the store nor the spool took them
        Text lostProblem;                  // why the first of the lost was lost
    };
    // Tries once more to write what of this keeper's uploads waits, then says what still does.
    End Finish();

private:
    RecordKeeper(const RecordTarget& target, const RecordOptions& options);

    // Runs `work` on the keeper's thread and returns its result.
    template <typename Work>
    auto Call(Work work) -> decltype(work());
    void Loop();
    // The keeper's thread: one attempt to write what waits.
    void RetryWaiting();

    const RecordTarget m_target;
    const RecordOptions m_options;
    std::string m_spoolFolder;

    std::mutex m_mutex;  // the calls waiting for the keeper's thread, and the stop mark
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_calls;
    bool m_stopping = false;

    std::mutex m_writtenMutex;
    std::size_t m_written = 0;  // since the last TakeWritten

    // The keeper's thread only.
    std::unique_ptr<ProductionRecord> m_record;
    bool m_waiting = true;  // something may wait in the spool or in memory
    // This keeper's uploads that the store did not take when they were added: their identity
    // and serial number as handed over, and why the first lost one was lost.
    std::map<std::string, std::string> m_notStored;
    std::vector<std::string> m_notStoredOrder;
    Text m_lostProblem;

    std::thread m_thread;  // last: it starts once everything above is made
};

}  // namespace qrt
