// The station window over a bus of simulated devices in this process, on the offscreen platform:
// tiles that appear, move, finish and fail; a unit unplugged during its upload and back; the same
// unit twice; the two-step stop from the button and from closing; --serial; a demonstration
// build's refusal; and what assistive technology is told of each tile.
#include "ui/station_window.h"

#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>

#include "app/device_link.h"
#include "app/translations.h"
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
                     const std::string& everyPlan = "instant-chip") {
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
