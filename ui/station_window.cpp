// The station window: the bus looked at off the GUI thread, the pool's events drained on it, a
// tile per unit, the totals, and the two-step stop.
#include "ui/station_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "app/carried_image.h"
#include "app/program_options.h"
#include "app/translations.h"
#include "app/unit_record.h"
#include "base/device_text.h"
#include "link/ft_driver.h"
#include "loader/loader_client.h"
#include "ui/tform1.h"

namespace qrt {

namespace {

// Polls the bus on a thread of its own and does everything else on the GUI thread. ListLoop leaves
// the newest listing under m_listMutex; TakeLook picks it up, starts uploads in the pool, and adds
// or removes tiles. The pool's wake comes back as a queued signal, and Drain passes its events
// through Show to the tiles. m_units leads from a running upload to its serial number, m_entries
// from there to the tile. Open comes before Begin, and KeepRecord too when results are recorded.
// Stopping goes through RequestStop, Interrupt and CheckStopped.
QString Tr(const char* text) { return QCoreApplication::translate("qrt::StationWindow", text); }

// The SHA-256's digits the header shows; the whole is in its tooltip.
constexpr int kShortSha = 12;
// Used both by the grid and by Relayout's column count, which have to agree.
constexpr int kTileSpacing = 10;

}  // namespace

// Builds the widgets and connections only. No driver is opened and no thread started here, and the
// stop button stays disabled until Begin has made the pool.
StationWindow::StationWindow(const Release& release, LinkOptions options, QWidget* parent)
    : QWidget(parent),
      m_release(release),
      m_options(std::move(options)),
      m_version(new QLabel(this)),
      m_sha(new QLabel(this)),
      m_driver(new QLabel(this)),
      m_record(new QLabel(this)),
      m_totals(new QLabel(this)),
      m_status(new QLabel(this)),
      m_scroll(new QScrollArea(this)),
      m_board(new QWidget),
      m_grid(new QGridLayout(m_board)),
      m_stopButton(new QPushButton(this)) {
    setWindowTitle(Title());
    auto* layout = new QVBoxLayout(this);
    auto* header = new QGridLayout;
    header->addWidget(m_version, 0, 0);
    header->addWidget(m_sha, 0, 1);
    header->addWidget(m_driver, 1, 0);
    header->addWidget(m_record, 1, 1);
    header->setColumnStretch(1, 1);
    layout->addLayout(header);
    QFont big = m_totals->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.2);
    m_totals->setFont(big);
    for (QLabel* label : {m_version, m_sha, m_driver, m_record, m_totals, m_status}) {
        label->setTextFormat(Qt::PlainText);
    }
    m_status->setWordWrap(true);
    layout->addWidget(m_totals);
    layout->addWidget(m_status);
    m_grid->setSpacing(kTileSpacing);
    m_grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_scroll->setWidget(m_board);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_scroll, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_stopButton);
    layout->addLayout(buttons);

    m_version->setText(Tr(QT_TRANSLATE_NOOP("qrt::StationWindow", "Загружаемая версия: %1"))
                           .arg(QString::fromStdString(
                               VersionText(m_release.versionMajor, m_release.versionMinor))));
    const std::optional<ImageFacts> facts = ReleaseImageFacts(m_release);
    const QString sha = facts ? QString::fromStdString(facts->sha256) : QStringLiteral("—");
    m_sha->setText(Tr(QT_TRANSLATE_NOOP("qrt::StationWindow", "SHA-256 образа: %1"))
                       .arg(facts ? sha.left(kShortSha) + QChar(0x2026) : sha));
    m_sha->setToolTip(sha);
    m_sha->setAccessibleDescription(sha);
    m_driver->setText(Tr(QT_TRANSLATE_NOOP("qrt::StationWindow", "Драйвер: %1")).arg("—"));
    m_record->hide();
    m_stopButton->setText(Tr(QT_TRANSLATE_NOOP("qrt::StationWindow", "Остановить после этих")));
    m_stopButton->setEnabled(false);
    connect(m_stopButton, &QPushButton::clicked, this, &StationWindow::RequestStop);
    m_status->setAccessibleName(Tr(QT_TRANSLATE_NOOP("qrt::StationWindow", "Состояние станции")));
    m_totals->setAccessibleName(Tr(QT_TRANSLATE_NOOP("qrt::StationWindow", "Итоги")));
    // Progress arrives in events that do not each wake the window: it drains on its own
    // rhythm too while uploads run.
    m_drainTimer.setInterval(kDrainPeriod);
    connect(&m_drainTimer, &QTimer::timeout, this, &StationWindow::Drain);
    // Queued, so that Woken runs on the GUI thread whichever thread the pool's wake is called on.
    connect(this, &StationWindow::PoolWoke, this, &StationWindow::Woken, Qt::QueuedConnection);
    // ListLoop emits this with m_listMutex held, and TakeLook locks the same mutex. The queued
    // connection keeps TakeLook off the lister thread, where a direct call would deadlock.
    connect(this, &StationWindow::ListingReady, this, &StationWindow::TakeLook,
            Qt::QueuedConnection);
    // Queued, so the window closes after the Drain or RequestStop that asked for it has returned,
    // not in the middle of it.
    connect(this, &StationWindow::CloseWhenIdle, this, &QWidget::close, Qt::QueuedConnection);
    m_gapTimer.setSingleShot(true);
    connect(&m_gapTimer, &QTimer::timeout, this, &StationWindow::Drain);
    ShowTotals();
    // 4 * 310 + 40 = 1280 pixels wide, for four tiles in a row, and 2 * 196 + 200 = 592 high, for
    // two rows and the rest of the window.
    resize(4 * (StationTile::kWidth + kTileSpacing) + 40, 2 * StationTile::kHeight + 200);
}

// The lister is joined first, because it uses m_listing and emits signals of this object. The
// interrupt flag is set before WakeAll, so that an upload that wakes finds it set.
StationWindow::~StationWindow() {
    StopListing();
    if (m_pool) {
        // The window goes while uploads may still run (the program is ending): they stop where
        // they are, and the pool waits for them.
        m_interrupt.store(true, std::memory_order_release);
        m_pool->WakeAll();
        m_pool.reset();
    }
}

QString StationWindow::Title() const {
    QString title = Tr(kTitle);
    if (m_release.IsDemo()) title += " " + DemoMark();
    if (m_options.simulate) {
        title += " " + QCoreApplication::translate("qrt::TForm1", TForm1::kSimulatedMark);
    }
    return title;
}

// Returns false only for a usage problem, whose text goes to `usage`; the pointer must not be
// null. Any other failure is kept in m_problem and m_problemText and still returns true, so that
// the window can appear and Begin can show it.
bool StationWindow::Open(std::string* usage) {
    DeviceListing::Problem problem;
    m_listing = DeviceListing::Open(m_options, m_release, &problem);
    if (m_listing) {
        m_driver->setText(Tr(QT_TRANSLATE_NOOP("qrt::StationWindow", "Драйвер: %1"))
                              .arg(ShownText(m_listing->DriverName())));
        return true;
    }
    if (!problem.usage.empty()) {
        *usage = problem.usage;
        return false;
    }
    m_problem = problem;
    m_problemText = problem.code == ExitCode::DemoRefused ? FaceText(DeviceLink::kDemoRefusal)
                                                          : ShownText(problem.sentence);
    return true;
}

// Without a listing it shows the stored problem and starts nothing: m_pool stays null, which Drain
// and RequestStop check for.
void StationWindow::Begin() {
    if (!m_listing) {
        m_status->setText(m_problemText);
        QMessageBox box(m_problem && m_problem->code == ExitCode::DemoRefused
                            ? QMessageBox::Warning
                            : QMessageBox::Critical,
                        Title(), m_problemText, QMessageBox::Ok, this);
        box.exec();
        return;
    }
    // The keeper and station are handed over here, so a later KeepRecord would not reach this
    // pool.
    m_pool = std::make_unique<UploadPool>(m_release, LoaderSession::kStartupPause, m_interrupt,
                                          nullptr, m_keeper, m_station);
    m_pool->SetWake([this] { emit PoolWoke(); });
    ShowWaiting();
    m_stopButton->setEnabled(true);
    // Started last, when the pool and its wake are in place for the first look.
    m_lister = std::thread(&StationWindow::ListLoop, this);
}

// Has to be called before Begin. A record without a keeper leaves the record label hidden. The
// tooltip is set after SetRecordPlace, which puts the bare place there.
void StationWindow::KeepRecord(const RunRecord& record) {
    m_keeper = record.Keeper();
    m_station = record.station;
    if (!m_keeper) return;
    SetRecordPlace(QString::fromStdString(m_keeper->Target().shown));
    m_record->setToolTip(ShownText(RecordingIntoText(record)));
}

// Puts the waiting text back, with the store's present problem if it has one. It is built afresh
// on each call, so a store that can be reached again loses the remark.
void StationWindow::ShowWaiting() {
    QString text = Tr(
        QT_TRANSLATE_NOOP("qrt::StationWindow",
                          "Ожидание устройств: подключите QRT USB Interface, и он будет прошит."));
    if (m_keeper) {
        if (const Text unreachable = m_keeper->StoreProblem(); !unreachable.Empty()) {
            text += ' ' + ShownText(StoreUnreachableText(unreachable, m_keeper->SpoolFolder()));
        }
    }
    m_status->setText(text);
}

void StationWindow::SetRecordPlace(const QString& place) {
    m_record->setText(
        Tr(QT_TRANSLATE_NOOP("qrt::StationWindow", "Запись ведётся в: %1")).arg(place));
    m_record->setToolTip(place);
    m_record->setVisible(!place.isEmpty());
}

// Finds tiles made for a serial number; those of devices left alone are made with an empty one and
// are not in m_tiles.
StationTile* StationWindow::TileFor(const std::string& serial) const {
    const auto found = m_tiles.find(serial);
    return found == m_tiles.end() ? nullptr : found->second;
}

std::vector<StationTile*> StationWindow::LeftAloneTiles() const {
    std::vector<StationTile*> tiles;
    for (const auto& [location, tile] : m_leftAlone) tiles.push_back(tile);
    return tiles;
}

void StationWindow::ListLoop() {
    std::unique_lock lock(m_listMutex);
    while (!m_listStop) {
        // The lock is released while the bus is read, so a slow listing holds up neither TakeLook
        // nor the setting of the stop flag.
        lock.unlock();
        std::vector<FtDeviceInfo> devices = m_listing->List();
        lock.lock();
        if (m_listStop) break;
        // True while TakeLook has not yet collected the previous listing. Its signal is still on
        // the way and will find the newer one.
        const bool posted = m_newest.has_value();
        m_newest = std::move(devices);
        // One look waits for the GUI thread at a time; a newer listing replaces it.
        if (!posted) {
            emit ListingReady();
        }
        // Waits for the next poll, but a stop request ends the wait at once.
        m_listCv.wait_for(lock, StationPolicy::kPoll, [this] { return m_listStop; });
    }
}

// The flag changes under the mutex, so the lister cannot test it and then miss the notification.
// The join waits for a listing in progress. A second call, from the destructor after closeEvent,
// finds nothing to join.
void StationWindow::StopListing() {
    {
        std::lock_guard lock(m_listMutex);
        m_listStop = true;
    }
    m_listCv.notify_all();
    if (m_lister.joinable()) m_lister.join();
}

void StationWindow::TakeLook() {
    std::vector<FtDeviceInfo> listing;
    {
        std::lock_guard lock(m_listMutex);
        if (!m_newest) return;
        listing = std::move(*m_newest);
        // Moving the vector out leaves the optional set; without the reset, ListLoop would take
        // the look for uncollected and never signal again.
        m_newest.reset();
    }
    if (!m_options.serialNumber.empty()) {
        // --serial: the station serves that one unit and no other.
        std::erase_if(listing, [this](const FtDeviceInfo& device) {
            return device.serialNumber != m_options.serialNumber;
        });
    }
    const AttachedQrt sorted = SortAttached(listing);
    std::set<std::string> present;
    for (const FtDeviceInfo& device : sorted.flashable) present.insert(device.serialNumber);

    // Looks go on after a stop request, so tiles still follow what is plugged in, but nothing new
    // is started.
    if (!m_stopping) {
        const StationPolicy::Look look = m_policy.Attached(listing);
        // While neither the record nor its spool can keep a result, no unit is started: each
        // stays attached and is flashed once a result can be kept again.
        Text why;
        // The keeper is asked only when there is a unit to start and a record to keep.
        const bool keepable = look.flash.empty() || !m_keeper || m_keeper->CanKeep(&why);
        if (!keepable) {
            for (const FtDeviceInfo& device : look.flash) m_policy.NotStarted(device.serialNumber);
            m_status->setText(Tr(QT_TRANSLATE_NOOP("qrt::StationWindow",
                                                   "Новые устройства не прошиваются: результат "
                                                   "некуда сохранить. %1 Устройство будет "
                                                   "прошито, как только это станет возможно."))
                                  .arg(ShownText(why)));
            m_cannotKeep = true;
        } else {
            if (m_cannotKeep) {
                m_cannotKeep = false;
                ShowWaiting();
            }
            for (const FtDeviceInfo& device : look.flash) {
                Entry& entry = m_entries[device.serialNumber];
                // A unit that is flashed again while its entry exists gets its old tile back;
                // Started then clears it.
                if (!entry.tile) entry.tile = MakeTile(device.serialNumber, device.location);
                entry.tile->Started(device.location);
                entry.running = true;
                entry.awayDuringUpload = false;
                // The number Start returns is what the pool's events carry; Show uses it to find
                // the unit.
                m_units[m_pool->Start(device, m_listing->Options())] = device.serialNumber;
            }
        }
        if (!m_units.empty() && !m_drainTimer.isActive()) m_drainTimer.start();
    }

    // The devices left alone, each on a tile of its own by where it is plugged in, with the
    // sentence that says why (one per such device, in the listing's order).
    std::map<std::string, QString> leftAlone;
    std::size_t next = 0;
    std::set<std::string> flashable;
    for (const FtDeviceInfo& device : sorted.flashable) flashable.insert(device.location);
    // Sentences are matched to devices by position. With the listing A, B, C and A flashable, B
    // gets the first sentence and C the second. This loop therefore has to skip exactly the
    // devices for which SortAttached gives no sentence.
    for (const FtDeviceInfo& device : listing) {
        if (device.description != kDeviceDescription || flashable.count(device.location) != 0) {
            continue;
        }
        if (next < sorted.leftAlone.size()) {
            leftAlone[device.location] = ShownText(sorted.leftAlone[next++]);
        }
    }
    for (auto it = m_leftAlone.begin(); it != m_leftAlone.end();) {
        if (leftAlone.count(it->first) == 0) {
            RemoveTile(it->second);
            it = m_leftAlone.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [location, why] : leftAlone) {
        StationTile*& tile = m_leftAlone[location];
        if (!tile) tile = MakeTile({}, location);
        tile->LeftAlone(why, location);
    }

    // A unit's tile stays until it is unplugged; one that left during its upload shows that
    // end a while longer, in case it comes back.
    const auto now = Clock::now();
    // A running or attached unit keeps its tile. One that is neither loses it at this look, unless
    // it was away during its upload; then the tile stays until kAwayTileKept after the end.
    // lookedSinceEnd marks that a look has taken place since the upload ended.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        Entry& entry = it->second;
        const bool here = present.count(it->first) != 0;
        if (entry.running || here) {
            if (entry.running && !here) entry.awayDuringUpload = true;
            entry.lookedSinceEnd = !entry.running;
            ++it;
            continue;
        }
        // This is the first look after the end and the unit is already gone without success. It
        // may have left during the upload between two looks, so it is treated as if it had.
        if (!entry.lookedSinceEnd && entry.tile->State() != TileState::Done) {
            entry.awayDuringUpload = true;
        }
        entry.lookedSinceEnd = true;
        const auto& ended = entry.tile->EndedAt();
        if (!entry.awayDuringUpload || !ended || now - *ended >= kAwayTileKept) {
            m_tiles.erase(it->first);
            RemoveTile(entry.tile);
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    ShowTotals();
}

// Keeps wakes from draining more often than once per kDrainGap. A wake within the gap starts the
// timer for the rest of it, and further wakes until then are covered by that one drain: 20 ms into
// a 50 ms gap, it would fire after 30.
void StationWindow::Woken() {
    if (m_gapTimer.isActive()) return;
    const auto since = Clock::now() - m_lastDrain;
    if (since >= kDrainGap) {
        Drain();
    } else {
        m_gapTimer.start(std::chrono::duration_cast<std::chrono::milliseconds>(kDrainGap - since));
    }
}

// Also called by both timers. The pending gap timer is stopped because this drain does its work.
void StationWindow::Drain() {
    if (!m_pool) return;
    m_gapTimer.stop();
    m_lastDrain = Clock::now();
    std::deque<PoolEvent> events = m_pool->Take(Clock::now());
    for (PoolEvent& event : events) Show(event);
    // A bar moves once per drain, to the last block acknowledged: a progress bar repaints at
    // once when its value changes, and a drain brings several blocks of every unit.
    for (const auto& [unit, block] : m_lastBlock) {
        if (StationTile* tile = TileOfUnit(unit)) tile->Block(block);
    }
    m_lastBlock.clear();
    if (!events.empty()) ShowTotals();
    // With no upload left the regular drain has nothing to do; TakeLook starts it again with the
    // next one.
    if (m_pool->Running() == 0) {
        m_drainTimer.stop();
        CheckStopped();
    }
}

StationTile* StationWindow::TileOfUnit(std::size_t unit) const {
    const auto serial = m_units.find(unit);
    if (serial == m_units.end()) return nullptr;
    const auto found = m_entries.find(serial->second);
    return found == m_entries.end() ? nullptr : found->second.tile;
}

// Events of a unit no longer tracked are dropped. A Block event is only noted in m_lastBlock,
// where a later one replaces it. With blocks 4 and 5 followed by Versions, the bar moves once, to
// 6, before the versions are shown.
void StationWindow::Show(PoolEvent& event) {
    const auto unit = m_units.find(event.unit);
    if (unit == m_units.end()) return;
    const auto found = m_entries.find(unit->second);
    if (found == m_entries.end()) return;
    Entry& entry = found->second;
    StationTile& tile = *entry.tile;
    if (event.kind != PoolEvent::Kind::Block) {
        // What comes after a block sees the bar where that block left it.
        if (const auto block = m_lastBlock.find(event.unit); block != m_lastBlock.end()) {
            tile.Block(block->second);
            m_lastBlock.erase(block);
        }
    }
    switch (event.kind) {
        case PoolEvent::Kind::Versions:
            tile.Versions(event.versions);
            break;
        case PoolEvent::Kind::Blocks:
            tile.Blocks(event.number);
            break;
        case PoolEvent::Kind::Block:
            m_lastBlock[event.unit] = event.number;
            break;
        case PoolEvent::Kind::Status:
        case PoolEvent::Kind::Message:
            break;
        case PoolEvent::Kind::Done:
            if (event.result) tile.Ended(*event.result);
            // What the status line says of the record's store is as of this unit's commit.
            if (event.result && event.result->recorded && !m_stopping && !m_cannotKeep) {
                ShowWaiting();
            }
            tile.SetEndedAt(Clock::now());
            entry.running = false;
            entry.lookedSinceEnd = false;
            m_policy.Ended(unit->second);
            // Erased last, because the policy call above still reads the serial number through
            // this iterator.
            m_units.erase(unit);
            break;
    }
}

// The first request lets running uploads finish; a second one, while some still run, interrupts
// them. Before Begin has made the pool, or once the station has stopped, it does nothing.
void StationWindow::RequestStop() {
    if (!m_pool || m_stopped) return;
    if (!m_stopping) {
        m_stopping = true;
        m_stopButton->setText(Tr(QT_TRANSLATE_NOOP("qrt::StationWindow", "Прервать загрузки")));
        m_status->setText(Tr(QT_TRANSLATE_NOOP(
            "qrt::StationWindow",
            "Остановка: идущие загрузки завершаются, новые не начинаются. Повторный запрос "
            "прервёт их.")));
        // With no upload running there may be no drain to notice the stop, so it is checked here.
        // The status text is set before this, as CheckStopped may replace it.
        CheckStopped();
        return;
    }
    Interrupt();
}

void StationWindow::Interrupt() {
    // The exchange lets only the first call through, so repeated requests change nothing.
    if (m_interrupt.exchange(true, std::memory_order_acq_rel)) return;
    m_status->setText(Tr(
        QT_TRANSLATE_NOOP("qrt::StationWindow",
                          "Загрузки прерваны: каждая плитка говорит, с чем осталось устройство.")));
    m_stopButton->setEnabled(false);
    m_pool->WakeAll();
}

// Completes a stop once no upload runs, and only once. After an interruption the status keeps
// Interrupt's text.
void StationWindow::CheckStopped() {
    if (!m_stopping || m_stopped || Running() > 0) return;
    m_stopped = true;
    m_stopButton->setEnabled(false);
    if (!m_interrupt.load(std::memory_order_acquire)) {
        m_status->setText(Tr(QT_TRANSLATE_NOOP(
            "qrt::StationWindow", "Станция остановлена: новые устройства не прошиваются.")));
    }
    if (m_closeWhenDone) emit CloseWhenIdle();
}

// Closes at once only when nothing runs. Otherwise the event is ignored and the window closes
// later through CloseWhenIdle, sent by CheckStopped.
void StationWindow::closeEvent(QCloseEvent* event) {
    if (Running() == 0) {
        StopListing();
        event->accept();
        return;
    }
    event->ignore();
    if (m_stopping) {
        // The second request: the uploads stop where they are; the window closes once every
        // tile has said what its device was left with.
        m_closeWhenDone = true;
        Interrupt();
        return;
    }
    QMessageBox box(QMessageBox::Question, Title(),
                    Tr(QT_TRANSLATE_NOOP("qrt::StationWindow",
                                         "Идут загрузки: %1. Закрыть окно, когда они "
                                         "завершатся? Новые загрузки не начнутся; повторный "
                                         "запрос на закрытие прервёт их."))
                        .arg(Running()),
                    QMessageBox::NoButton, this);
    QPushButton* finish =
        box.addButton(Tr(QT_TRANSLATE_NOOP("qrt::StationWindow", "Закрыть после завершения")),
                      QMessageBox::AcceptRole);
    box.addButton(Tr(QT_TRANSLATE_NOOP("qrt::StationWindow", "Отмена")), QMessageBox::RejectRole);
    box.setDefaultButton(finish);
    // The box runs its own event loop, so uploads go on behind it and may all be finished when it
    // returns. RequestStop handles that too, through CheckStopped.
    box.exec();
    if (box.clickedButton() != finish) return;
    // Set before RequestStop, which may find the station already idle and read it immediately.
    m_closeWhenDone = true;
    RequestStop();
}

void StationWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}

// The ended count includes the failures: with 5 ended and 2 failed, the line says 3 done and 2
// errors.
void StationWindow::ShowTotals() {
    const std::size_t ended = Ended();
    const std::size_t failed = Failed();
    const QString text =
        Tr(QT_TRANSLATE_NOOP("qrt::StationWindow", "Готово: %1    Ошибки: %2    Идёт запись: %3"))
            .arg(ended - failed)
            .arg(failed)
            .arg(Running());
    if (m_totals->text() != text) m_totals->setText(text);
}

// A tile without a serial number, for a device left alone, goes only into m_order; the caller
// keeps it by location.
StationTile* StationWindow::MakeTile(const std::string& serial, const std::string& location) {
    auto* tile = new StationTile(serial, location, m_board);
    if (!serial.empty()) m_tiles[serial] = tile;
    m_order.push_back(tile);
    Relayout();
    tile->show();
    return tile;
}

// The caller drops its own map entries for the tile, since the pointer is dead once deleteLater
// has run. m_columns is zeroed because the grid and m_order have both lost one, so Relayout would
// see no change and leave a gap.
void StationWindow::RemoveTile(StationTile* tile) {
    std::erase(m_order, tile);
    m_grid->removeWidget(tile);
    tile->deleteLater();
    tile->hide();
    m_columns = 0;
    Relayout();
}

void StationWindow::Relayout() {
    const int width = m_scroll->viewport()->width();
    // The added spacing makes up for the last tile having none after it: three tiles need 3 * 300
    // + 2 * 10 = 920 pixels, and 930 / 310 = 3, while 919 gives 2. A narrower view still gets one
    // column.
    const int columns = std::max(1, (width + kTileSpacing) / (StationTile::kWidth + kTileSpacing));
    if (columns == m_columns && m_grid->count() == static_cast<int>(m_order.size())) return;
    m_columns = columns;
    for (StationTile* tile : m_order) m_grid->removeWidget(tile);
    for (std::size_t i = 0; i < m_order.size(); ++i) {
        // Fills row by row: with 4 columns, the tile at index 5 goes to row 1, column 1.
        m_grid->addWidget(m_order[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
    }
    // Tab goes through the tiles' states in the order they are shown.
    QWidget* previous = nullptr;
    for (StationTile* tile : m_order) {
        if (previous) setTabOrder(previous, tile->Badge());
        previous = tile->Badge();
    }
    if (previous) setTabOrder(previous, m_stopButton);
}

}  // namespace qrt
