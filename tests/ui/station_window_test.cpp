// The station window over a bus of simulated devices in this process, on the offscreen platform:
// tiles that appear, move, finish and fail; a unit unplugged during its upload and back; the same
// unit twice; the two-step stop from the button and from closing; --serial; the production
// record (each unit in it by the time its tile has ended, --db none, a record that can keep no
// result); a demonstration build's refusal; and what assistive technology is told of each tile.
#include "ui/station_window.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>

#include "app/device_link.h"
#include "app/record/record_reader.h"
#include "app/run_record.h"
#include "app/translations.h"
#include "app/unit_record.h"
#include "sim/sim_bus.h"
#include "sim/sim_device.h"

using qrt::StationTile;
using qrt::StationWindow;
using qrt::TileState;

namespace {

constexpr int kUploadMs = 30000;

// A fixture that cannot be made ends the test program, saying why.
[[noreturn]] void Broken(const std::string& why) {
    std::fprintf(stderr, "station_window_test: %s\n", why.c_str());
    std::abort();
}

// The requests a device received, by kind.
int CountOf(const qrt::sim::SimDevice& device, qrt::sim::RequestKind kind) {
    const auto requests = device.Requests();
    return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                          [kind](const auto& r) { return r.kind == kind; }));
}

// Answers the next message box by pressing the button with `text` (any button when empty), and
// remembers what the boxes said.
class BoxAnswer : public QObject {
public:
    explicit BoxAnswer(QString text = {}) : m_text(std::move(text)) {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            texts << box->text();
            for (QAbstractButton* button : box->buttons()) {
                if (m_text.isEmpty() || button->text() == m_text) {
                    button->click();
                    return;
                }
            }
        });
        m_timer.start(10);
    }
    QStringList texts;

private:
    QString m_text;
    QTimer m_timer;
};

// The window over simulated devices ("A", "B=noreply-block:3"), every device with its chip
// answering at once so the uploads are short.
struct Station {
    explicit Station(const QStringList& devices, const std::string& serial = {},
                     const std::string& everyPlan = "instant-chip",
                     const qrt::RunRecord* record = nullptr) {
        qrt::LinkOptions options;
        options.simulate = true;
        options.simPlan = everyPlan;
        options.serialNumber = serial;
        for (const QString& text : devices) {
            std::string why;
            auto entry = qrt::sim::ParseBusDevice(text.toStdString(), &why);
            if (!entry) Broken("bad device " + text.toStdString() + ": " + why);
            options.simDevices.push_back(*entry);
        }
        bus = qrt::MakeSimBus(options, release);
        options.simBus = bus;
        window = std::make_unique<StationWindow>(release, options);
        std::string usage;
        if (!window->Open(&usage)) Broken("usage: " + usage);
        if (record) window->KeepRecord(*record);
        window->show();
        window->Begin();
    }
    qrt::sim::SimDevice& Device(const std::string& serial) const {
        qrt::sim::SimDevice* device = bus->Find(serial);
        if (!device) Broken("no device " + serial);
        return *device;
    }
    TileState StateOf(const std::string& serial) const {
        StationTile* tile = window->TileFor(serial);
        return tile ? tile->State() : TileState::Waiting;
    }
    bool Has(const std::string& serial) const { return window->TileFor(serial) != nullptr; }

    const qrt::Release& release = qrt::CarriedRelease();
    std::shared_ptr<qrt::sim::SimBus> bus;
    std::unique_ptr<StationWindow> window;
};

// The serial numbers and stations of the uploads in `target`'s record, read through a connection
// of its own.
std::vector<std::pair<std::string, std::string>> RecordedUnits(const qrt::RecordTarget& target) {
    std::vector<std::pair<std::string, std::string>> units;
    qrt::Text problem;
    const auto reader = qrt::RecordReader::Open(target, &problem);
    if (!reader) return units;
    reader->Uploads(
        {},
        [&units](const qrt::RecordedUpload& upload) {
            units.emplace_back(upload.serial, upload.station);
            return true;
        },
        &problem);
    return units;
}

// The user's data folder of this process (where the station records by default) made a fresh
// one for as long as it lives.
class OwnDataFolder {
public:
    OwnDataFolder() : m_saved(qgetenv("XDG_DATA_HOME")) {
        qputenv("XDG_DATA_HOME", m_folder.path().toUtf8());
    }
    ~OwnDataFolder() { qputenv("XDG_DATA_HOME", m_saved); }
    OwnDataFolder(const OwnDataFolder&) = delete;
    OwnDataFolder& operator=(const OwnDataFolder&) = delete;
    QString Path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    QByteArray m_saved;
};

std::vector<std::pair<QObject*, QAccessible::Event>> g_events;
void RecordAccessEvent(QAccessibleEvent* event) {
    g_events.emplace_back(event->object(), event->type());
}

}  // namespace

class StationWindowTest : public QObject {
    Q_OBJECT

private slots:
    void tilesAppearProgressFinishAndFail();
    void unpluggedDuringUploadAndBack();
    void sameUnitTwice();
    void serialServesOneUnit();
    void stopAfterThese();
    void closeWhileRunningFinishesThenCloses();
    void secondCloseInterrupts();
    void recordsEachUnitBeforeItsTileEnds_data();
    void recordsEachUnitBeforeItsTileEnds();
    void startsNoUnitWhileNothingCanKeepIt();
    void demonstrationBuildRefusesDrivers();
    void tileTexts();
    void accessibleNamesAndAnnouncements();
    // Last: it leaves the English translation installed.
    void englishStation();
};

void StationWindowTest::tilesAppearProgressFinishAndFail() {
    Station s({"QRT00001", "QRT00002=noreply-block:3", "QRT\\x1b[31m", "\"\""});
    QTRY_VERIFY_WITH_TIMEOUT(s.Has("QRT00001") && s.Has("QRT00002") && s.Has("QRT\x1b[31m"), 5000);
    // The device whose serial number cannot be read is left alone, on a tile of its own.
    QTRY_COMPARE(s.window->LeftAloneTiles().size(), std::size_t(1));
    StationTile* alone = s.window->LeftAloneTiles().front();
    QCOMPARE(alone->State(), TileState::LeftAlone);
    QVERIFY(alone->Result().contains("serial number cannot be read"));

    // Progress is seen on the way (the bar moves before the end).
    StationTile* first = s.window->TileFor("QRT00001");
    QTRY_VERIFY_WITH_TIMEOUT(first->Progress()->value() > 0 || first->State() == TileState::Done,
                             kUploadMs);
    QTRY_VERIFY_WITH_TIMEOUT(s.window->Running() == 0 && s.window->Ended() == 3, kUploadMs);

    QCOMPARE(s.StateOf("QRT00001"), TileState::Done);
    QCOMPARE(s.StateOf("QRT\x1b[31m"), TileState::Done);
    QCOMPARE(s.StateOf("QRT00002"), TileState::Failed);
    QCOMPARE(first->Progress()->value(), first->Progress()->maximum());
    QCOMPARE(first->VersionsLabel()->text(), QString::fromUtf8("Версия: 2.3 → 2.10"));
    QVERIFY(!first->TimeLabel()->text().isEmpty());
    StationTile* failed = s.window->TileFor("QRT00002");
    QVERIFY2(failed->Result().startsWith("Block 3 of 260"), qPrintable(failed->Result()));
    QCOMPARE(failed->Progress()->value(), 3);
    // The control byte in the serial number is shown escaped, never as itself.
    QCOMPARE(s.window->TileFor("QRT\x1b[31m")->SerialLabel()->text(), QString("QRT\\x1b[31m"));
    QCOMPARE(s.window->TotalsLabel()->text(),
             QString::fromUtf8("Готово: 2    Ошибки: 1    Идёт запись: 0"));

    // Each device's wire is one upload's: every block once, one record, one restart; the failed
    // one stopped at its block.
    for (const char* serial : {"QRT00001", "QRT\x1b[31m"}) {
        const auto& device = s.Device(serial);
        QCOMPARE(CountOf(device, qrt::sim::RequestKind::WriteMem), 260);
        QCOMPARE(CountOf(device, qrt::sim::RequestKind::WriteVers), 1);
        QCOMPARE(CountOf(device, qrt::sim::RequestKind::Reset), 1);
    }
    QCOMPARE(CountOf(s.Device("QRT00002"), qrt::sim::RequestKind::WriteMem), 4);
    QCOMPARE(CountOf(s.Device("QRT00002"), qrt::sim::RequestKind::WriteVers), 0);

    // Left alone until unplugged: done units are not flashed again while they stay.
    QTest::qWait(500);
    QCOMPARE(s.window->Ended(), std::size_t(3));
    QCOMPARE(s.window->Running(), std::size_t(0));
}

void StationWindowTest::unpluggedDuringUploadAndBack() {
    Station s({"QRT00001=unplug-block:20/400,instant-chip"});
    QTRY_VERIFY_WITH_TIMEOUT(s.window->Failed() == 1, kUploadMs);
    // The tile stays, failed, while the unit is away, and is the one flashed when it returns.
    StationTile* tile = s.window->TileFor("QRT00001");
    QVERIFY(tile);
    QTRY_VERIFY_WITH_TIMEOUT(s.window->Ended() == 2, kUploadMs);
    QCOMPARE(s.window->TileFor("QRT00001"), tile);
    QCOMPARE(tile->State(), TileState::Done);
    QCOMPARE(s.window->Failed(), std::size_t(1));
    QCOMPARE(s.window->TotalsLabel()->text(),
             QString::fromUtf8("Готово: 1    Ошибки: 1    Идёт запись: 0"));
}

void StationWindowTest::sameUnitTwice() {
    Station s({"QRT00001"});
    QTRY_VERIFY_WITH_TIMEOUT(s.window->Ended() == 1, kUploadMs);
    QCOMPARE(s.StateOf("QRT00001"), TileState::Done);
    // Unplugged: its tile leaves, its result stays in the totals.
    s.Device("QRT00001").Unplug();
    QTRY_VERIFY(!s.Has("QRT00001"));
    QCOMPARE(s.window->TotalsLabel()->text(),
             QString::fromUtf8("Готово: 1    Ошибки: 0    Идёт запись: 0"));
    // Plugged in again: a new upload on a new tile.
    s.Device("QRT00001").Plug();
    QTRY_VERIFY(s.Has("QRT00001"));
    QTRY_VERIFY_WITH_TIMEOUT(s.window->Ended() == 2, kUploadMs);
    QCOMPARE(s.StateOf("QRT00001"), TileState::Done);
    QCOMPARE(CountOf(s.Device("QRT00001"), qrt::sim::RequestKind::Reset), 2);
    // Another unit on the same port: its own tile, the first one's gone.
    s.Device("QRT00001").PlugNewUnit("QRT00009");
    QTRY_VERIFY_WITH_TIMEOUT(s.window->Ended() == 3, kUploadMs);
    QVERIFY(!s.Has("QRT00001"));
    QCOMPARE(s.StateOf("QRT00009"), TileState::Done);
    QCOMPARE(s.window->Tiles().size(), std::size_t(1));
}

void StationWindowTest::serialServesOneUnit() {
    Station s({"QRT00001", "QRT00002"}, "QRT00002");
    QTRY_VERIFY_WITH_TIMEOUT(s.window->Ended() == 1, kUploadMs);
    QTest::qWait(300);
    QCOMPARE(s.window->Tiles().size(), std::size_t(1));
    QVERIFY(s.Has("QRT00002"));
    QVERIFY(s.Device("QRT00001").Requests().empty());
}

void StationWindowTest::stopAfterThese() {
    // The chip's own latency timer makes the upload long enough to stop during it.
    Station s({"QRT00001", "QRT00002=appear-after:1500"}, {}, "");
    QTRY_VERIFY_WITH_TIMEOUT(s.StateOf("QRT00001") == TileState::Writing, kUploadMs);
    s.window->StopButton()->click();
    QVERIFY(s.window->Stopping());
    QCOMPARE(s.window->StopButton()->text(), QString::fromUtf8("Прервать загрузки"));
    // The running upload finishes; the unit that appears after the stop is not flashed.
    QTRY_VERIFY_WITH_TIMEOUT(s.window->Running() == 0, kUploadMs);
    QCOMPARE(s.StateOf("QRT00001"), TileState::Done);
    QTRY_VERIFY_WITH_TIMEOUT(s.Device("QRT00002").Attached(), 5000);
    QTest::qWait(400);
    QVERIFY(!s.Has("QRT00002"));
    QVERIFY(s.Device("QRT00002").Requests().empty());
    QVERIFY(!s.window->StopButton()->isEnabled());
    QCOMPARE(s.window->StatusLabel()->text(),
             QString::fromUtf8("Станция остановлена: новые устройства не прошиваются."));
}

void StationWindowTest::closeWhileRunningFinishesThenCloses() {
    Station s({"QRT00001"}, {}, "");
    QTRY_VERIFY_WITH_TIMEOUT(s.StateOf("QRT00001") == TileState::Writing, kUploadMs);
    BoxAnswer answer(QString::fromUtf8("Закрыть после завершения"));
    QVERIFY(!s.window->close());
    QCOMPARE(answer.texts.size(), 1);
    QVERIFY(answer.texts.front().startsWith(QString::fromUtf8("Идут загрузки: 1.")));
    // Still open while the upload runs, closed by itself once it has finished.
    QVERIFY(s.window->isVisible());
    QVERIFY(s.window->Stopping());
    QTRY_VERIFY_WITH_TIMEOUT(!s.window->isVisible(), kUploadMs);
    QCOMPARE(s.StateOf("QRT00001"), TileState::Done);
    QCOMPARE(CountOf(s.Device("QRT00001"), qrt::sim::RequestKind::Reset), 1);
}

void StationWindowTest::secondCloseInterrupts() {
    Station s({"QRT00001", "QRT00002"}, {}, "");
    QTRY_VERIFY_WITH_TIMEOUT(
        s.StateOf("QRT00001") == TileState::Writing && s.StateOf("QRT00002") == TileState::Writing,
        kUploadMs);
    {
        // Cancelled first: nothing changes.
        BoxAnswer cancel(QString::fromUtf8("Отмена"));
        QVERIFY(!s.window->close());
        QCOMPARE(cancel.texts.size(), 1);
        QVERIFY(!s.window->Stopping());
    }
    {
        BoxAnswer answer(QString::fromUtf8("Закрыть после завершения"));
        QVERIFY(!s.window->close());
    }
    QVERIFY(s.window->Stopping());
    // The second request asks nothing more: the uploads stop where they are.
    QVERIFY(!s.window->close());
    QVERIFY(s.window->Interrupting());
    QTRY_VERIFY_WITH_TIMEOUT(!s.window->isVisible(), kUploadMs);
    for (const char* serial : {"QRT00001", "QRT00002"}) {
        StationTile* tile = s.window->TileFor(serial);
        QCOMPARE(tile->State(), TileState::Interrupted);
        // What the device was left with, as the command line says it.
        QVERIFY2(tile->Result().contains("nterrupted"), qPrintable(tile->Result()));
        QVERIFY(CountOf(s.Device(serial), qrt::sim::RequestKind::WriteMem) < 260);
    }
    QCOMPARE(s.window->Failed(), std::size_t(2));
}

void StationWindowTest::recordsEachUnitBeforeItsTileEnds_data() {
    QTest::addColumn<QString>("db");  // as --db gives it; "file" a file in a scratch folder
    QTest::addColumn<QString>("stationName");
    // The station's own file first: on Windows the data folder is the test prefix's, not this
    // test's own, and it must not be there yet for --db none.
    QTest::newRow("--db none") << "none" << QString();
    QTest::newRow("--db FILE --station-name") << "file"
                                              << "bench-3";
    QTest::newRow("the station's own file") << QString() << QString();
}

void StationWindowTest::recordsEachUnitBeforeItsTileEnds() {
    QFETCH(QString, db);
    QFETCH(QString, stationName);
    const OwnDataFolder data;
    QTemporaryDir scratch;
    std::optional<qrt::RecordTarget> target;
    if (!db.isNull()) {
        const QString value = db == "file" ? scratch.path() + "/line.sqlite" : db;
        qrt::Text error;
        target = qrt::ParseRecordTarget(QFile::encodeName(value).toStdString(), &error);
        QVERIFY2(target, qrt::Shown(error).c_str());
    }
    qrt::RunRecord record;
    qrt::Text refusal;
    QVERIFY2(qrt::OpenRunRecord(target, true, stationName.toStdString(), &record, &refusal),
             qrt::Shown(refusal).c_str());
    const QString ownFile = QString::fromStdString(qrt::DefaultRecordFile());
    Station s({"QRT00001", "QRT00002=noreply-block:3"}, {}, "instant-chip", &record);

    // Each time a tile is seen to have ended, its unit is in the record already.
    std::set<std::string> ended;
    std::vector<std::string> missing;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (const auto& [serial, tile] : s.window->Tiles()) {
            if (tile->State() != TileState::Done && tile->State() != TileState::Failed) continue;
            if (!ended.insert(serial).second || !record.keeper) continue;
            const auto units = RecordedUnits(record.keeper->Target());
            if (std::none_of(units.begin(), units.end(),
                             [&](const auto& unit) { return unit.first == serial; })) {
                missing.push_back(serial);
            }
        }
    });
    look.start(0);
    QTRY_VERIFY_WITH_TIMEOUT(ended.size() == 2, kUploadMs);
    look.stop();
    QVERIFY2(missing.empty(), missing.empty() ? "" : missing.front().c_str());
    QCOMPARE(s.StateOf("QRT00001"), TileState::Done);
    QCOMPARE(s.StateOf("QRT00002"), TileState::Failed);

    if (db == "none") {
        QVERIFY(!record.keeper);
        QVERIFY(!s.window->RecordLabel()->isVisibleTo(s.window.get()));
        QVERIFY(!QFileInfo::exists(ownFile));
        return;
    }
    QVERIFY(record.keeper);
    const QString place = db.isNull() ? ownFile : scratch.path() + "/line.sqlite";
    QCOMPARE(QString::fromStdString(record.keeper->Target().shown), place);
    QVERIFY(s.window->RecordLabel()->isVisibleTo(s.window.get()));
    QVERIFY2(s.window->RecordLabel()->text().endsWith(place),
             qPrintable(s.window->RecordLabel()->text()));
    // Each unit once, under the station's name (this machine's host name when none is given),
    // and nothing left waiting at the end.
    const std::string station =
        stationName.isEmpty() ? qrt::StationName({}) : stationName.toStdString();
    auto units = RecordedUnits(record.keeper->Target());
    std::sort(units.begin(), units.end());
    QCOMPARE(units, (std::vector<std::pair<std::string, std::string>>{{"QRT00001", station},
                                                                      {"QRT00002", station}}));
    QVERIFY(!s.window->TileFor("QRT00001")->Result().contains(QString::fromUtf8("базу учёта")));
    const qrt::RunRecordEnd end = qrt::EndRunRecord(record);
    QVERIFY(end.end.spooled.empty() && end.end.lost.empty());
    QVERIFY(end.spooled.Empty() && end.lost.Empty());
}

void StationWindowTest::startsNoUnitWhileNothingCanKeepIt() {
#ifdef Q_OS_WIN
    QSKIP("the Windows build carries no PostgreSQL driver for a record that cannot be reached");
#endif
    // A record whose server is not there (its socket folder holds no socket), and a spool whose
    // folder cannot be made, as a file stands where it should be.
    QTemporaryDir scratch;
    const QString blocker = scratch.path() + "/spools";
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    qrt::Text error;
    const auto target = qrt::ParseRecordTarget(
        "postgresql:///line?host=" + scratch.path().toStdString() + "/no-server&connect_timeout=2",
        &error);
    QVERIFY2(target, qrt::Shown(error).c_str());
    qrt::RecordOptions options;
    options.spoolRoot = blocker.toStdString() + "/spool";
    qrt::RunRecord record;
    record.keeper = qrt::RecordKeeper::Open(*target, options, &error);
    QVERIFY2(record.keeper, qrt::Shown(error).c_str());
    record.station = "bench-4";
    Station s({"QRT00001"}, {}, "instant-chip", &record);

    // The unit stays attached, untouched, and the status line says why.
    QTRY_VERIFY_WITH_TIMEOUT(s.window->StatusLabel()->text().startsWith(
                                 QString::fromUtf8("Новые устройства не прошиваются")),
                             5000);
    QVERIFY2(s.window->StatusLabel()->text().contains("Neither the record nor its spool"),
             qPrintable(s.window->StatusLabel()->text()));
    QTest::qWait(300);
    QVERIFY(s.Device("QRT00001").Requests().empty());
    QVERIFY(!s.Has("QRT00001"));

    // Once the spool can keep it, the unit is flashed; its tile says its result waits there.
    QVERIFY(QFile::remove(blocker));
    QTRY_VERIFY_WITH_TIMEOUT(s.StateOf("QRT00001") == TileState::Done, kUploadMs);
    QVERIFY2(s.window->TileFor("QRT00001")
                 ->Result()
                 .contains(QString::fromUtf8("Результат ждёт в буфере")),
             qPrintable(s.window->TileFor("QRT00001")->Result()));
    QVERIFY(s.window->StatusLabel()->text().startsWith(QString::fromUtf8("Ожидание устройств")));
    const qrt::RunRecordEnd end = qrt::EndRunRecord(record);
    QCOMPARE(end.end.spooled, std::vector<std::string>{"QRT00001"});
    QVERIFY(!end.spooled.Empty());
}

void StationWindowTest::demonstrationBuildRefusesDrivers() {
    // Not simulated: a demonstration build reaches no driver, says so in a box and flashes nothing.
    qrt::LinkOptions options;
    options.driver = qrt::DriverChoice::Libftdi;
    StationWindow window(qrt::CarriedRelease(), options);
    std::string usage;
    QVERIFY(window.Open(&usage));
    QCOMPARE(window.Problem(), qrt::FaceText(qrt::DeviceLink::kDemoRefusal));
    BoxAnswer answer;
    window.show();
    window.Begin();
    QCOMPARE(answer.texts, QStringList{window.Problem()});
    QCOMPARE(window.StatusLabel()->text(), window.Problem());
    QVERIFY(!window.StopButton()->isEnabled());
    QTest::qWait(300);
    QVERIFY(window.Tiles().empty());
    QVERIFY(window.Title().endsWith("(demo)"));
    QVERIFY(window.close());
}

void StationWindowTest::tileTexts() {
    // A long sentence keeps to the tile's lines, ending in "…"; a short one is whole.
    StationTile tile("QRT00001", "0x1");
    const QFontMetrics metrics = tile.ResultLabel()->fontMetrics();
    const QString longText = QString("word ").repeated(200).trimmed();
    const QString fitted = StationTile::FitLines(longText, metrics, 200, 3);
    const QStringList lines = fitted.split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.last().endsWith(QChar(0x2026)));
    for (const QString& line : lines) QVERIFY(metrics.horizontalAdvance(line) <= 200);
    QCOMPARE(StationTile::FitLines("Short one.", metrics, 200, 3), QString("Short one."));
    // Every state has its own word and its own accent colour.
    std::set<QString> words;
    std::set<QRgb> accents;
    for (TileState state : qrt::kTileStates) {
        words.insert(qrt::StateWord(state));
        accents.insert(qrt::ColoursOf(state).accent);
    }
    QCOMPARE(words.size(), qrt::kTileStates.size());
    QCOMPARE(accents.size(), qrt::kTileStates.size());
    // The widest texts a tile's lines hold fit its width, in whatever font the system gave.
    const int width = StationTile::kWidth - 20;
    for (const char* text : {"Версия: 12.10 → 12.10", "Подключено: 1-1.4.2.3", "Время: 59.999 s"}) {
        QVERIFY2(
            tile.VersionsLabel()->fontMetrics().horizontalAdvance(QString::fromUtf8(text)) <= width,
            text);
    }
    // Every badge's word fits beside a serial number of 16 characters.
    QFont bold = tile.SerialLabel()->font();
    const int serial = QFontMetrics(bold).horizontalAdvance("QRT0000000000042");
    for (TileState state : qrt::kTileStates) {
        qrt::StateBadge badge;
        badge.SetState(state);
        QVERIFY2(badge.NeededWidth() + serial <= StationTile::kWidth - 30,
                 qPrintable(qrt::StateWord(state)));
    }
}

void StationWindowTest::accessibleNamesAndAnnouncements() {
    // Qt passes events on only where the platform has an accessibility bridge: the test runs so
    // as ui.station_accessibility.
    g_events.clear();
    const QAccessible::UpdateHandler previous =
        QAccessible::installUpdateHandler(RecordAccessEvent);
    const auto restore = qScopeGuard([&] { QAccessible::installUpdateHandler(previous); });
    if (qEnvironmentVariableIsSet("QRT_REQUIRE_ACCESSIBILITY")) {
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
    }
    Station s({"QRT00001", "QRT00002=noreply-block:3"});
    QTRY_VERIFY_WITH_TIMEOUT(s.window->Ended() == 2, kUploadMs);
    StationTile* done = s.window->TileFor("QRT00001");
    StationTile* failed = s.window->TileFor("QRT00002");
    // Each state is a named element that takes the keyboard focus.
    QCOMPARE(done->Badge()->accessibleName(), QString::fromUtf8("Устройство QRT00001: ГОТОВО"));
    QCOMPARE(failed->Badge()->accessibleName(), QString::fromUtf8("Устройство QRT00002: ОШИБКА"));
    QCOMPARE(failed->Badge()->accessibleDescription(), failed->Result());
    QCOMPARE(done->Badge()->focusPolicy(), Qt::TabFocus);
    s.window->activateWindow();
    done->Badge()->setFocus(Qt::TabFocusReason);
    QVERIFY(done->Badge()->hasFocus() || !QApplication::focusWindow());
    if (!QAccessible::isActive()) {
        QSKIP("no accessibility bridge on this platform (checked as ui.station_accessibility)");
    }
    const auto announced = [](QObject* object, QAccessible::Event type) {
        return std::count(g_events.begin(), g_events.end(), std::make_pair(object, type));
    };
    // Every change of state was announced, the bar's moves too.
    QVERIFY(announced(done->Badge(), QAccessible::NameChanged) >= 2);
    QVERIFY(announced(failed->Badge(), QAccessible::DescriptionChanged) >= 1);
    QVERIFY(announced(done->Progress(), QAccessible::ValueChanged) >= 1);
}

void StationWindowTest::englishStation() {
    // With --lang en the window's own texts are English; a unit's result sentence is the command
    // line's, shown through the same translation.
    QCOMPARE(qrt::InstallTranslations("en"), QString("en"));
    Station s({"QRT00001", "QRT00002=noreply-block:3"});
    QCOMPARE(s.window->Title(),
             QString::fromUtf8("QRT USB Interface loader — station (demo) — simulated device"));
    QCOMPARE(s.window->StopButton()->text(), QString("Stop after these"));
    QTRY_VERIFY_WITH_TIMEOUT(s.window->Ended() == 2, kUploadMs);
    QCOMPARE(s.window->TotalsLabel()->text(), QString("Done: 1    Failed: 1    Writing: 0"));
    StationTile* done = s.window->TileFor("QRT00001");
    QCOMPARE(done->Badge()->text(), QString("DONE"));
    QCOMPARE(done->Badge()->accessibleName(), QString("Device QRT00001: DONE"));
    QCOMPARE(done->Result(), QString("Upload complete: the device now holds version 2.10."));
    QCOMPARE(s.window->TileFor("QRT00002")->Badge()->text(), QString("FAILED"));
    QVERIFY(s.window->TileFor("QRT00002")->Result().startsWith("Block 3 of 260"));
}

QTEST_MAIN(StationWindowTest)
#include "station_window_test.moc"
