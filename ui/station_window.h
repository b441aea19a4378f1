// The station window: every attached QRT USB Interface as a tile, each flashed as soon as it
// appears and then left alone until it is unplugged, as the command line's station does, over
// the same pool of uploads and the same station rules (app/upload_pool.h, app/station_policy.h).
// At the top the carried version, the image's SHA-256, the driver and the production record, into
// which each unit's upload is committed before its tile says how it ended; the totals stay in
// view; "Stop after these" and closing the window let the running uploads finish, and a
// second request interrupts them.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/device_link.h"
#include "app/device_listing.h"
#include "app/run_record.h"
#include "app/station_policy.h"
#include "app/upload_pool.h"
#include "loader/release.h"
#include "ui/station_tile.h"

class QGridLayout;

namespace qrt {

class StationWindow final : public QWidget {
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;

    // The window's title, as the one-device window's with the station's word after it.
    static constexpr const char* kTitle =
        QT_TRANSLATE_NOOP("qrt::StationWindow", "QRT USB Interface loader — станция");
    // How long a tile whose unit left the bus during its upload keeps showing that end while
    // the unit stays away; a unit that comes back within it is flashed again on the same tile.
    static constexpr std::chrono::milliseconds kAwayTileKept{10000};
    // How often the queue is drained while uploads run, whether or not the pool woke the window.
    static constexpr std::chrono::milliseconds kDrainPeriod{200};
    // The shortest time between two drains: the pool's wake comes with each event that finds the
    // queue empty, which with many devices writing is every few milliseconds; the tiles are
    // redrawn at most this often, and input never waits behind a stream of drains.
    static constexpr std::chrono::milliseconds kDrainGap{50};

    // `release` is what the window carries; `options` the link options every unit's link is made
    // from (with --serial, only the unit with that serial number is flashed).
    StationWindow(const Release& release, LinkOptions options, QWidget* parent = nullptr);
    ~StationWindow() override;

    // Opens the listing. False only for a usage error, said in `usage` (a fault plan that does
    // not parse); every other problem (a demonstration build reaching for a driver, a driver
    // library that did not load, a back-end that cannot list) is kept and said by Begin().
    bool Open(std::string* usage);
    // Before Begin: each unit's upload is committed to `record`'s keeper (or kept in its spool)
    // under its station's name before the unit's tile says how it ended, and a unit is started
    // only while a result can be kept; the header says where. `record` must outlive the window.
    // Without it the station records nothing.
    void KeepRecord(const RunRecord& record);
    // Starts the station: the bus is looked at every StationPolicy::kPoll. A problem Open() kept
    // is said once in a box instead, and no device is touched.
    void Begin();

    // The first request lets the running uploads finish and starts no new one; the second
    // interrupts them where they are.
    void RequestStop();
    // Keeps the production record's place in the header (shown only while a record is kept).
    void SetRecordPlace(const QString& place);

    // For the tests.
    const std::map<std::string, StationTile*>& Tiles() const { return m_tiles; }
    StationTile* TileFor(const std::string& serial) const;
    std::vector<StationTile*> LeftAloneTiles() const;
    QPushButton* StopButton() const { return m_stopButton; }
    QLabel* TotalsLabel() const { return m_totals; }
    QLabel* StatusLabel() const { return m_status; }
    QLabel* ShaLabel() const { return m_sha; }
    QLabel* DriverLabel() const { return m_driver; }
    QLabel* RecordLabel() const { return m_record; }
    QLabel* VersionLabel() const { return m_version; }
    // Units running now, and those whose ends were taken (failed among them).
    std::size_t Running() const { return m_pool ? m_pool->Running() : 0; }
    std::size_t Ended() const { return m_pool ? m_pool->Counted().ended : 0; }
    std::size_t Failed() const { return m_pool ? m_pool->Counted().failed : 0; }
    bool Stopping() const { return m_stopping; }
    bool Interrupting() const { return m_interrupt.load(std::memory_order_acquire); }
    // What the listing's problem said, when there was one.
    const QString& Problem() const { return m_problemText; }

    QString Title() const;

signals:
    // Emitted from the pool's workers and the listing thread, and by the stop once it is done;
    // each is connected queued, so its slot runs on the GUI thread from its event loop.
    void PoolWoke();
    void ListingReady();
    void CloseWhenIdle();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Entry {
        StationTile* tile = nullptr;
        bool running = false;
        // Its device left the bus during its upload: missing at a look while it ran, or, for an
        // upload that did not succeed, already at the first look after its end (the unit's
        // leaving is what ended it).
        bool awayDuringUpload = false;
        bool lookedSinceEnd = false;
    };

    // The listing thread: lists the bus every kPoll, off the GUI thread (a libftdi1 listing
    // reads every device's strings), and hands the newest listing over.
    void ListLoop();
    void StopListing();
    // On the GUI thread: the newest listing, judged by the station's rules.
    void TakeLook();
    // On the GUI thread, when the pool woke the window: a drain now, or once kDrainGap has
    // passed since the last one.
    void Woken();
    // On the GUI thread: every event the pool has.
    void Drain();
    void Show(PoolEvent& event);
    StationTile* TileOfUnit(std::size_t unit) const;
    void Interrupt();
    // The status line while the station waits for devices; while the record's store cannot be
    // reached, it says so too, and that the results go to the spool.
    void ShowWaiting();
    // Once no upload runs after a stop: the station says it has stopped, and closes if asked.
    void CheckStopped();
    void ShowTotals();
    void Relayout();
    StationTile* MakeTile(const std::string& serial, const std::string& location);
    void RemoveTile(StationTile* tile);

    const Release& m_release;
    LinkOptions m_options;
    std::unique_ptr<DeviceListing> m_listing;
    std::optional<DeviceListing::Problem> m_problem;
    QString m_problemText;
    std::atomic<bool> m_interrupt{false};
    RecordKeeper* m_keeper = nullptr;
    std::string m_station;
    std::unique_ptr<UploadPool> m_pool;
    StationPolicy m_policy;

    // Shared with the listing thread, under m_listMutex.
    std::mutex m_listMutex;
    std::condition_variable m_listCv;
    bool m_listStop = false;
    std::optional<std::vector<FtDeviceInfo>> m_newest;
    std::thread m_lister;

    // GUI thread only.
    std::map<std::string, Entry> m_entries;           // by serial number
    std::map<std::string, StationTile*> m_tiles;      // the same tiles, by serial number
    std::map<std::string, StationTile*> m_leftAlone;  // by location
    std::map<std::size_t, std::string> m_units;       // running unit → serial number
    std::map<std::size_t, int> m_lastBlock;           // a drain's last block of each unit
    std::vector<StationTile*> m_order;                // the tiles in the order they came
    bool m_stopping = false;
    bool m_closeWhenDone = false;
    bool m_stopped = false;
    // Units were given and not started, as no result could be kept: the status line says why.
    bool m_cannotKeep = false;
    QTimer m_drainTimer;
    QTimer m_gapTimer;  // single shot: the drain put off by kDrainGap
    Clock::time_point m_lastDrain{};

    QLabel* m_version;
    QLabel* m_sha;
    QLabel* m_driver;
    QLabel* m_record;
    QLabel* m_totals;
    QLabel* m_status;
    QScrollArea* m_scroll;
    QWidget* m_board;
    QGridLayout* m_grid;
    QPushButton* m_stopButton;
    int m_columns = 0;
};

}  // namespace qrt
