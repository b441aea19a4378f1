// The window's flows against the simulated device, on the offscreen platform: what the window
// shows, and what the device received. The window carries the repository's demonstration
// release, as a demonstration build run with --simulate does.
#include "ui/tform1.h"

#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <memory>

#include "app/device_link.h"
#include "app/qt_event_pump.h"
#include "app/translations.h"
#include "sim/sim_device.h"

using qrt::TForm1;

namespace {

constexpr int kFlowTimeoutMs = 30000;

// Answers every message box the way a user would, with OK, and remembers what it said.
class BoxWatcher : public QObject {
public:
    struct Box {
        QString title, text;
        QMessageBox::Icon icon;
    };
    BoxWatcher() {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            boxes.push_back({box->windowTitle(), box->text(), box->icon()});
            QVERIFY(box->button(QMessageBox::Ok) != nullptr);
            QCOMPARE(box->buttons().size(), 1);
            box->button(QMessageBox::Ok)->click();
        });
        m_timer.start(10);
    }
    QStringList Texts() const {
        QStringList texts;
        for (const Box& box : boxes) texts << box.text;
        return texts;
    }
    std::vector<Box> boxes;

private:
    QTimer m_timer;
};

// The demonstration release with other blobs, or of the firmware kind.
qrt::Release WithResources(qrt::ResourceTable resources) {
    qrt::Release release = qrt::CarriedRelease();
    release.resources = resources;
    return release;
}
qrt::Release FirmwareKind() {
    qrt::Release release = qrt::CarriedRelease();
    release.kind = qrt::ReleaseKind::Firmware;
    return release;
}

// The title of a demonstration build's window and boxes.
const QString kDemoTitle = "QRT USB Interface loader (demo)";

// The window over a simulated device with a fault plan.
class Harness {
public:
    explicit Harness(const std::string& plan, qrt::Release carried = qrt::CarriedRelease())
        : release(carried), device({.simulate = true, .simPlan = plan, .traceFile = ""}, release) {
        std::string error;
        opened = device.Open(&error);
        form = std::make_unique<TForm1>(device, qrt::SystemPacer(), pump, release);
        finished = std::make_unique<QSignalSpy>(form.get(), &TForm1::Finished);
    }
    ~Harness() {
        finished.reset();
        form.reset();
        device.Stop(std::chrono::milliseconds(3000));
    }
    void Start() {
        form->FormCreate();
        form->show();
    }
    QStringList Requests() const {
        QStringList out;
        for (const auto& request : device.Sim()->Requests()) {
            out << QString::fromStdString(
                qrt::sim::DescribeRequest(request.payload, device.Sim()->Loader()));
        }
        return out;
    }
    // Requests as they stand after the first `skip`.
    QStringList RequestsAfter(int skip) const { return Requests().mid(skip); }

    const qrt::Release release;
    qrt::DeviceLink device;
    bool opened = false;
    qrt::QtEventPump pump;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<QSignalSpy> finished;
    BoxWatcher boxes;
};

QStringList UploadRequests() {
    QStringList out;
    for (int i = 0; i < 260; ++i) {
        out << "WriteMem 0x" + QString::number(i * 64, 16).toUpper().rightJustified(4, '0') + " 64";
    }
    return out;
}

QStringList StartRequests() { return {"Greeting", "ReadVers"}; }

QStringList FullUpload() {
    return StartRequests() + UploadRequests() +
           QStringList{"ReadCheck 0x40FF", "WriteVers 2.10", "ReadVers", "Reset"};
}

QStringList Restore(const QString& version) {
    return {"ReadVers", "WriteVers " + version, "Reset"};
}

const QString kBlank = "     ";

}  // namespace

class TForm1Test : public QObject {
    Q_OBJECT

private slots:
    void startUp_data();
    void startUp();
    void upload();
    void uploadFailures_data();
    void uploadFailures();
    void cancel();
    void cancelUnanswered();
    void closeInReady_data();
    void closeInReady();
    void closeDuringUpload();
    void uploadVersionNotCarried();
    void imageErrors_data();
    void imageErrors();
    void demoRefusal();
    void title_data();
    void title();
    void strayKeys();
    void accessibleTexts();
    void accessibleAnnouncements();
    void accessProblem();
    void centring_data();
    void centring();
    void layoutFits();
    void fontFallback();
    void translationChoice_data();
    void translationChoice();
    void russianWindow();
    // Last: it leaves the English translation installed.
    void englishWindow();
};

void TForm1Test::startUp_data() {
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("versions");  // Label3, Label5, Label7
    QTest::addColumn<bool>("buttons");
    QTest::addColumn<QStringList>("requests");
    QTest::newRow("ready") << "" << kBlank << QStringList{"1.5", "2.3", "2.10"} << true
                           << StartRequests();
    QTest::newRow("no device") << "absent"
                               << "НЕТ УСТРОЙСТВА" << QStringList{"X.X", "X.X", "X.X"} << false
                               << QStringList{};
    QTest::newRow("device late") << "appear-after:1500"
                                 << "НЕТ УСТРОЙСТВА" << QStringList{"X.X", "X.X", "X.X"} << false
                                 << QStringList{};
    QTest::newRow("device silent")
        << "silence"
        << "НЕТ СВЯЗИ" << QStringList{"X.X", "X.X", "X.X"} << false << StartRequests();
}

void TForm1Test::startUp() {
    QFETCH(QString, plan);
    QFETCH(QString, status);
    QFETCH(QStringList, versions);
    QFETCH(bool, buttons);
    QFETCH(QStringList, requests);

    Harness h(plan.toStdString());
    QVERIFY(h.opened);
    QElapsedTimer clock;
    clock.start();
    h.Start();
    QVERIFY(clock.elapsed() >= 500);  // the start-up pause comes before the decision
    TForm1& f = *h.form;
    QCOMPARE(f.Label8->text(), status);
    QCOMPARE((QStringList{f.Label3->text(), f.Label5->text(), f.Label7->text()}), versions);
    QCOMPARE(f.Button1->isVisible(), buttons);
    QCOMPARE(f.Button2->isVisible(), buttons);
    QVERIFY(!f.ProgressBar1->isVisible());
    QCOMPARE(h.Requests(), requests);
    QVERIFY(h.boxes.boxes.empty());

    if (buttons) return;  // closing in Ready restores; see closeInReady
    // No device and no link are end states: a device that turns up later changes nothing, and
    // closing sends nothing.
    QTest::qWait(1200);
    QCOMPARE(f.Label8->text(), status);
    f.close();
    QTRY_COMPARE(h.finished->count(), 1);
    QVERIFY(!f.isVisible());
    QCOMPARE(h.Requests(), requests);
}

void TForm1Test::upload() {
    Harness h("");
    h.Start();
    TForm1& f = *h.form;
    QCOMPARE(f.Label5->text(), QString("2.3"));

    QList<int> positions;
    bool offGuiThread = false;
    bool onlyBarShown = false;
    int maximum = -1;
    QObject::connect(f.ProgressBar1, &QProgressBar::valueChanged, [&](int value) {
        positions << value;
        if (QThread::currentThread() != f.thread()) offGuiThread = true;
        if (value == 10) {
            // While the blocks go out, only the bar is shown.
            onlyBarShown =
                f.ProgressBar1->isVisible() && !f.Button1->isVisible() && !f.Button2->isVisible();
            maximum = f.ProgressBar1->maximum();
        }
    });
    QTimer::singleShot(0, f.Button1, &QPushButton::click);
    QTRY_COMPARE_WITH_TIMEOUT(f.Label8->text(), QString("ЗАГРУЗКА ЗАВЕРШЕНА"), kFlowTimeoutMs);
    QTRY_COMPARE(h.device.Sim()->Restarts(), 1);

    QVERIFY(onlyBarShown);
    QCOMPARE(maximum, 260);
    QList<int> expected;
    for (int i = 0; i < 260; ++i) expected << i;
    QCOMPARE(positions, expected);
    QVERIFY(!offGuiThread);
    QVERIFY(!f.ProgressBar1->isVisible() && !f.Button1->isVisible() && !f.Button2->isVisible());
    QCOMPARE(f.Label5->text(), QString("2.10"));  // the record as the device now reports it
    QCOMPARE(f.Label3->text(), QString("1.5"));
    QCOMPARE(f.Label7->text(), QString("2.10"));
    QCOMPARE(h.Requests(), FullUpload());
    // The device holds the image, then the record over its bytes at 0xFD..0xFF.
    const auto memory = h.device.Sim()->Memory();
    std::vector<std::uint8_t> image(memory.begin(), memory.begin() + f.ImageSize());
    image[0xFD] = f.Image()[0xFD];
    image[0xFE] = f.Image()[0xFE];
    image[0xFF] = f.Image()[0xFF];
    QVERIFY(image == f.Image());
    QVERIFY(h.boxes.boxes.empty());

    // Closing after the upload sends nothing more.
    f.close();
    QTRY_COMPARE(h.finished->count(), 1);
    QCOMPARE(h.Requests().size(), 2 + 260 + 4);
}

void TForm1Test::uploadFailures_data() {
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("barShown");
    QTest::addColumn<int>("barPosition");
    QTest::addColumn<QStringList>("tail");  // the requests after the start-up ones
    QTest::newRow("block 100 unanswered")
        << "noreply-block:100" << QStringList{"Time out", "Error Write"} << kBlank << true << 99
        << UploadRequests().mid(0, 101);
    QTest::newRow("block 7 wrong ack") << "badack-block:7" << QStringList{"Error Write"} << kBlank
                                       << true << 6 << UploadRequests().mid(0, 8);
    QTest::newRow("check value wrong") << "badcheck" << QStringList{} << "Ошибка CRC" << false
                                       << 259 << UploadRequests() + QStringList{"ReadCheck 0x40FF"};
    QTest::newRow("query after the record unanswered")
        << "noreply-vers:2" << QStringList{} << "Нет связи" << false << 259
        << UploadRequests() + QStringList{"ReadCheck 0x40FF", "WriteVers 2.10", "ReadVers"};
}

void TForm1Test::uploadFailures() {
    QFETCH(QString, plan);
    QFETCH(QStringList, boxes);
    QFETCH(QString, status);
    QFETCH(bool, barShown);
    QFETCH(int, barPosition);
    QFETCH(QStringList, tail);

    Harness h(plan.toStdString());
    h.Start();
    TForm1& f = *h.form;
    QTimer::singleShot(0, f.Button1, &QPushButton::click);
    QTRY_VERIFY_WITH_TIMEOUT(
        !f.FlowRunning() && f.Session().CurrentState() != qrt::LoaderSession::State::Ready &&
            f.Session().CurrentState() != qrt::LoaderSession::State::Uploading &&
            f.Session().CurrentState() != qrt::LoaderSession::State::Checking,
        kFlowTimeoutMs);
    QCOMPARE(h.boxes.Texts(), boxes);
    for (const auto& box : h.boxes.boxes) {
        QCOMPARE(box.title, kDemoTitle);
        QCOMPARE(box.icon, QMessageBox::NoIcon);
    }
    QCOMPARE(f.Label8->text(), status);
    QCOMPARE(f.ProgressBar1->isVisible(), barShown);
    QCOMPARE(f.ProgressBar1->value(), barPosition);
    QVERIFY(!f.Button1->isVisible() && !f.Button2->isVisible());
    QCOMPARE(h.device.Sim()->Restarts(), 0);
    QCOMPARE(h.RequestsAfter(2), tail);

    // The device is left as it is: closing sends nothing.
    QTest::qWait(100);
    f.close();
    QTRY_COMPARE(h.finished->count(), 1);
    QTest::qWait(100);
    QCOMPARE(h.RequestsAfter(2), tail);
    QCOMPARE(h.device.Sim()->Restarts(), 0);
}

void TForm1Test::cancel() {
    Harness h("");
    h.Start();
    TForm1& f = *h.form;
    QTimer::singleShot(0, f.Button2, &QPushButton::click);
    QTRY_COMPARE_WITH_TIMEOUT(h.finished->count(), 1, kFlowTimeoutMs);
    QVERIFY(!f.isVisible());
    // Cancel restores and restarts; the close that follows does it once more.
    QCOMPARE(h.RequestsAfter(2), Restore("2.3") + Restore("2.3"));
    QCOMPARE(h.device.Sim()->Restarts(), 2);  // both restart requests went out before the end
    QCOMPARE(h.device.Sim()->CurrentVersion(), (std::pair<std::uint8_t, std::uint8_t>{2, 3}));
}

void TForm1Test::cancelUnanswered() {
    Harness h("noreply-vers:2");
    h.Start();
    TForm1& f = *h.form;
    QTimer::singleShot(0, f.Button2, &QPushButton::click);
    QTRY_COMPARE_WITH_TIMEOUT(f.Label8->text(), QString("Нет связи"), kFlowTimeoutMs);
    QTRY_VERIFY(!f.FlowRunning());
    QVERIFY(f.isVisible());
    QVERIFY(f.Button1->isVisible() && f.Button2->isVisible());
    QCOMPARE(h.finished->count(), 0);
    QCOMPARE(h.RequestsAfter(2), QStringList{"ReadVers"});
    QVERIFY(h.boxes.boxes.empty());
}

void TForm1Test::closeInReady_data() {
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QStringList>("tail");
    QTest::addColumn<int>("restarts");
    QTest::newRow("device answers") << "" << Restore("2.3") << 1;
    QTest::newRow("device silent") << "noreply-vers:2" << QStringList{"ReadVers"} << 0;
}

void TForm1Test::closeInReady() {
    QFETCH(QString, plan);
    QFETCH(QStringList, tail);
    QFETCH(int, restarts);
    Harness h(plan.toStdString());
    h.Start();
    h.form->close();
    QTRY_COMPARE_WITH_TIMEOUT(h.finished->count(), 1, kFlowTimeoutMs);
    QVERIFY(!h.form->isVisible());
    QCOMPARE(h.RequestsAfter(2), tail);
    QCOMPARE(h.device.Sim()->Restarts(), restarts);
}

void TForm1Test::closeDuringUpload() {
    Harness h("latency:1");
    h.Start();
    TForm1& f = *h.form;
    bool closedMidway = false, visibleAfterClose = false, flowRunning = false;
    int finishedAtClose = -1;
    QObject::connect(f.ProgressBar1, &QProgressBar::valueChanged, [&](int value) {
        if (value != 50) return;
        // The close box, pressed while block 51 waits for its reply.
        QTimer::singleShot(0, &f, [&] {
            f.close();
            closedMidway = true;
            visibleAfterClose = f.isVisible();
            flowRunning = f.FlowRunning();
            finishedAtClose = h.finished->count();
        });
    });
    QTimer::singleShot(0, f.Button1, &QPushButton::click);
    // The upload goes on to its end with the window in view; then the program may end.
    QTRY_COMPARE_WITH_TIMEOUT(h.finished->count(), 1, kFlowTimeoutMs);
    QVERIFY(closedMidway);
    QVERIFY(visibleAfterClose);
    QVERIFY(flowRunning);
    QCOMPARE(finishedAtClose, 0);
    QVERIFY(!f.isVisible());
    QCOMPARE(f.Label8->text(), QString("ЗАГРУЗКА ЗАВЕРШЕНА"));
    QCOMPARE(h.Requests(), FullUpload());
    QCOMPARE(h.device.Sim()->Restarts(), 1);  // the restart went out before the end
}

void TForm1Test::uploadVersionNotCarried() {
    // The record's frame is lost as the device drops off the bus (write 264: greeting, query,
    // 260 blocks, check, record); it is back 300 ms later and answers the query with what its
    // memory holds at the record's place, the image's bytes 78 and 166. The status line must
    // not say the upload is complete; the device's answer stands beside the carried version.
    Harness h("unplug-write:264/300");
    h.Start();
    TForm1& f = *h.form;
    QTimer::singleShot(0, f.Button1, &QPushButton::click);
    QTRY_VERIFY_WITH_TIMEOUT(!f.FlowRunning() && f.Session().CurrentState() ==
                                                     qrt::LoaderSession::State::VersionMismatch,
                             kFlowTimeoutMs);
    QCOMPARE(f.Label8->text(), QString("Ошибка версии"));
    QCOMPARE(f.Label5->text(), QString("78.166"));
    QCOMPARE(f.Label7->text(), QString("2.10"));
    QVERIFY(h.boxes.boxes.empty());
    QVERIFY(!f.ProgressBar1->isVisible() && !f.Button1->isVisible() && !f.Button2->isVisible());
    // The wire is as after any answered query: the restart follows.
    const QStringList expected =
        StartRequests() + UploadRequests() + QStringList{"ReadCheck 0x40FF", "ReadVers", "Reset"};
    QTRY_COMPARE(h.Requests(), expected);
    QTRY_COMPARE(h.device.Sim()->Restarts(), 1);
    f.close();
    QTRY_COMPARE(h.finished->count(), 1);
}

namespace {
const std::uint8_t kImage[128] = {1, 2, 3};
const std::uint8_t kCheckBlank[] = {' ', 'F', '\r', '\n'};
const std::uint8_t kCheckGood[] = {'F', 'A', '\r', '\n'};
const qrt::Resource kNoHex[] = {{"BIN", "CHK", kCheckGood}};
const qrt::Resource kNoChk[] = {{"BIN", "HEX", kImage}};
const qrt::Resource kBadChk[] = {{"BIN", "HEX", kImage}, {"BIN", "CHK", kCheckBlank}};
}  // namespace

void TForm1Test::imageErrors_data() {
    QTest::addColumn<int>("table");
    QTest::addColumn<QString>("text");
    QTest::newRow("no image") << 0 << "Resource Hex not found.";
    QTest::newRow("no check text") << 1 << "Resource Chk not found.";
    QTest::newRow("check text not hex") << 2 << "'$ F' is not a valid integer value.";
}

void TForm1Test::imageErrors() {
    QFETCH(int, table);
    QFETCH(QString, text);
    const qrt::ResourceTable tables[] = {kNoHex, kNoChk, kBadChk};
    Harness h("", WithResources(tables[table]));
    h.Start();
    TForm1& f = *h.form;
    QCOMPARE(h.boxes.boxes.size(), std::size_t{1});
    QCOMPARE(h.boxes.boxes[0].text, text);
    QCOMPARE(h.boxes.boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(h.boxes.boxes[0].title, kDemoTitle);
    QVERIFY(f.isVisible());
    QCOMPARE(f.Label8->text(), kBlank);
    QCOMPARE((QStringList{f.Label3->text(), f.Label5->text(), f.Label7->text()}),
             (QStringList{"X.X", "X.X", "X.X"}));
    QVERIFY(!f.Button1->isVisible() && !f.Button2->isVisible());
    // The link thread runs all the same, but nothing is sent.
    QTRY_VERIFY(h.device.Sim()->IsOpen());
    QCOMPARE(h.Requests(), QStringList{});
    f.close();
    QTRY_COMPARE(h.finished->count(), 1);
    QCOMPARE(h.Requests(), QStringList{});
}

void TForm1Test::demoRefusal() {
    // As the program wires it: a demonstration release with a device reached through a driver
    // (here the vendor library) is refused before anything is loaded or opened; the window says
    // so once and starts no link.
    qrt::LinkOptions real;
    real.driver = qrt::DriverChoice::D2xx;
    qrt::LinkOptions simulated;
    simulated.simulate = true;
    qrt::DeviceLink device(real, qrt::CarriedRelease());
    QVERIFY(device.Refused());
    std::string error;
    QVERIFY(!device.Open(&error));
    QCOMPARE(QString::fromStdString(error), QString(qrt::DeviceLink::kDemoRefusal));
    QVERIFY(device.Driver() == nullptr);
    QVERIFY(device.CreateThread() == nullptr);
    // The same release with the simulated device, and a firmware release with a driver, are not
    // refused.
    QVERIFY(!qrt::DeviceLink(simulated, qrt::CarriedRelease()).Refused());
    const qrt::Release firmware = FirmwareKind();
    QVERIFY(!qrt::DeviceLink(real, firmware).Refused());

    // A simulated device stands where the driver's device would be: nothing may reach it.
    struct RefusedLink final : qrt::LinkSource {
        explicit RefusedLink(qrt::sim::SimDevice& device) : sim(device) {}
        bool Refused() const override { return true; }
        qrt::USBThread* CreateThread() override {
            ++linksMade;
            return new qrt::USBThread(sim);
        }
        qrt::sim::SimDevice& sim;
        int linksMade = 0;
    };
    qrt::sim::SimDevice sim;
    RefusedLink refused(sim);
    const int& linksMade = refused.linksMade;
    qrt::QtEventPump pump;
    BoxWatcher boxes;
    TForm1 form(refused, qrt::SystemPacer(), pump, qrt::CarriedRelease());
    QSignalSpy finished(&form, &TForm1::Finished);
    form.FormCreate();
    form.show();
    QCOMPARE(boxes.boxes.size(), std::size_t{1});
    QCOMPARE(boxes.boxes[0].text, QString(qrt::DeviceLink::kDemoRefusal));
    QCOMPARE(boxes.boxes[0].title, kDemoTitle);
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Warning);
    QCOMPARE(form.Session().CurrentState(), qrt::LoaderSession::State::DemoRefused);
    QVERIFY(!form.Button1->isVisible() && !form.Button2->isVisible());
    QVERIFY(!form.ProgressBar1->isVisible());
    QCOMPARE(form.Label8->text(), kBlank);
    QTest::qWait(700);  // longer than the start-up pause
    form.close();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(linksMade, 0);
    QCOMPARE(sim.Opens(), 0);
    QVERIFY(sim.Requests().empty());
    QCOMPARE(boxes.boxes.size(), std::size_t{1});  // the box came once
}

void TForm1Test::title_data() {
    QTest::addColumn<bool>("demo");
    QTest::addColumn<bool>("simulate");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("boxTitle");
    const QString plain = "QRT USB Interface loader";
    const QString simulated = QString::fromUtf8(" — имитация устройства");
    QTest::newRow("firmware") << false << false << plain << plain;
    QTest::newRow("firmware, simulated") << false << true << plain + simulated << plain;
    QTest::newRow("demo (refused)") << true << false << kDemoTitle << kDemoTitle;
    QTest::newRow("demo, simulated") << true << true << kDemoTitle + simulated << kDemoTitle;
}

void TForm1Test::title() {
    // A firmware build on a real device keeps the program's title; a demonstration build adds its
    // mark, and the simulated device its note after that. Boxes carry the title without the note.
    QFETCH(bool, demo);
    QFETCH(bool, simulate);
    QFETCH(QString, title);
    QFETCH(QString, boxTitle);
    const qrt::Release release = demo ? qrt::CarriedRelease() : FirmwareKind();
    // Nothing is opened: the caption is decided when the window is made.
    qrt::DeviceLink link({.simulate = simulate, .simPlan = "", .traceFile = ""}, release);
    qrt::QtEventPump pump;
    TForm1 form(link, qrt::SystemPacer(), pump, release);
    QCOMPARE(form.windowTitle(), title);
    QCOMPARE(form.Title(), boxTitle);
}

void TForm1Test::strayKeys() {
    // The window opens with no button focused: Space and Return in the fresh window write
    // nothing, and Tab still reaches Button1, then Button2.
    Harness h("");
    h.Start();
    TForm1& f = *h.form;
    QVERIFY(QTest::qWaitForWindowActive(&f));
    QCOMPARE(h.form->Session().CurrentState(), qrt::LoaderSession::State::Ready);
    QVERIFY(f.Button1->isVisible() && f.Button2->isVisible());
    QVERIFY(!f.Button1->hasFocus() && !f.Button2->hasFocus());
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(f.windowHandle(), key);
    }
    QTest::qWait(100);
    QCOMPARE(h.Requests(), StartRequests());
    QVERIFY(f.Button1->isVisible() && !f.ProgressBar1->isVisible());
    QVERIFY(h.boxes.boxes.empty());
    QCOMPARE(h.finished->count(), 0);

    QTest::keyClick(f.windowHandle(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.Button1);
    QTest::keyClick(f.windowHandle(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.Button2);
    // A focused button does take Space, as it should: Button1 starts the upload.
    QTest::keyClick(f.windowHandle(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), f.Button1);
    QTest::keyClick(f.windowHandle(), Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(h.Requests(), FullUpload(), kFlowTimeoutMs);
}

// What the accessibility layer was told, while a test listens.
std::vector<std::pair<QObject*, QAccessible::Event>> g_accessEvents;
std::vector<int> g_progressValues;
void RecordAccessEvent(QAccessibleEvent* event) {
    g_accessEvents.emplace_back(event->object(), event->type());
    if (event->type() == QAccessible::ValueChanged) {
        g_progressValues.push_back(
            static_cast<QAccessibleValueChangeEvent*>(event)->value().toInt());
    }
}

QString AccessibleName(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(QAccessible::Name) : QString("(no accessible interface)");
}

void TForm1Test::accessibleTexts() {
    // Screen readers get each value with its caption, and a named progress bar and status line.
    Harness h("");
    TForm1& f = *h.form;
    QCOMPARE(AccessibleName(f.Label3), QString::fromUtf8("Версия загрузчика: X.X"));
    QCOMPARE(AccessibleName(f.Label8), QString::fromUtf8("Состояние"));
    h.Start();
    QCOMPARE(AccessibleName(f.Label3), QString::fromUtf8("Версия загрузчика: 1.5"));
    QCOMPARE(AccessibleName(f.Label5), QString::fromUtf8("Текущая версия: 2.3"));
    QCOMPARE(AccessibleName(f.Label7), QString::fromUtf8("Загружаемая версия: 2.10"));
    QCOMPARE(AccessibleName(f.ProgressBar1), QString::fromUtf8("Ход загрузки"));
    QCOMPARE(QAccessible::queryAccessibleInterface(f.ProgressBar1)->role(),
             QAccessible::ProgressBar);
    // The captions and the buttons keep their own texts as their names.
    QCOMPARE(AccessibleName(f.Label6), QString::fromUtf8("Загружаемая версия"));
    QCOMPARE(AccessibleName(f.Button1), QString::fromUtf8("Загрузка"));
    f.Button1Click();
    QCOMPARE(AccessibleName(f.Label8), QString::fromUtf8("Состояние: ЗАГРУЗКА ЗАВЕРШЕНА"));
}

void TForm1Test::accessibleAnnouncements() {
    // The status line's changes and the bar's moves reach assistive technology as events. Qt
    // passes events on only where the platform has an accessibility bridge (xcb, not the
    // offscreen platform, and there only with an accessibility bus): the test runs so as
    // ui.tform1_accessibility.
    g_accessEvents.clear();
    g_progressValues.clear();
    const QAccessible::UpdateHandler previous =
        QAccessible::installUpdateHandler(RecordAccessEvent);
    const auto restore = qScopeGuard([&] { QAccessible::installUpdateHandler(previous); });
    if (qEnvironmentVariableIsSet("QRT_REQUIRE_ACCESSIBILITY")) {
        // The bridge turns itself on once it has reached the accessibility bus.
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
    } else if (!QAccessible::isActive()) {
        QSKIP("no accessibility bridge on this platform (checked as ui.tform1_accessibility)");
    }
    Harness h("");
    TForm1& f = *h.form;
    h.Start();
    const auto announced = [&](QObject* object, QAccessible::Event type) {
        return std::count(g_accessEvents.begin(), g_accessEvents.end(),
                          std::make_pair(object, type));
    };
    QVERIFY(announced(f.Label3, QAccessible::NameChanged) >= 1);
    g_accessEvents.clear();
    f.Button1Click();
    QCOMPARE(f.Label8->text(), QString::fromUtf8("ЗАГРУЗКА ЗАВЕРШЕНА"));
    QCOMPARE(announced(f.Label8, QAccessible::NameChanged), 1);
    // Every acknowledged block moved the bar where a screen reader can hear it.
    QVERIFY(announced(f.ProgressBar1, QAccessible::ValueChanged) >= 260);
    QVERIFY(!g_progressValues.empty());
    QCOMPARE(g_progressValues.back(), 259);
}

void TForm1Test::accessProblem() {
    // A device this user may not open: the fix is shown once, the status line keeps its text.
    Harness h("absent");
    int asked = 0;
    h.form->SetAccessProblem([&] {
        ++asked;
        return std::string("No access: install the udev rule.");
    });
    h.Start();
    QCOMPARE(asked, 1);
    QCOMPARE(h.boxes.Texts(), QStringList{"No access: install the udev rule."});
    QCOMPARE(h.form->Label8->text(), QString("НЕТ УСТРОЙСТВА"));

    // With access, or with a device that opens, nothing is shown.
    Harness quiet("");
    quiet.form->SetAccessProblem([] { return std::string("No access"); });
    quiet.Start();
    QVERIFY(quiet.boxes.boxes.empty());
}

void TForm1Test::centring_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QPoint>("position");
    QTest::newRow("half rounds down to even")
        << QSize(1920, 1080) << QSize(364, 315) << QPoint(778, 382);
    QTest::newRow("half rounds up to even")
        << QSize(1024, 768) << QSize(365, 317) << QPoint(330, 226);
    QTest::newRow("whole") << QSize(1280, 1024) << QSize(358, 288) << QPoint(461, 368);
}

void TForm1Test::centring() {
    QFETCH(QSize, screen);
    QFETCH(QSize, outer);
    QFETCH(QPoint, position);
    QCOMPARE(TForm1::CentredPosition(screen, outer), position);
}

void TForm1Test::layoutFits() {
    Harness h("absent");
    TForm1& f = *h.form;
    QCOMPARE(f.size(), QSize(358, 288));
    QCOMPARE(f.Panel1->geometry(), QRect(8, 8, 345, 273));
    // The captions stay clear of the value column, which starts at x = 249.
    for (QLabel* caption : {f.Label2, f.Label4, f.Label6}) {
        QVERIFY2(caption->geometry().right() < 249, qPrintable(caption->text()));
    }
    QCOMPARE(f.Label3->x(), 249);
    // Every status text fits the panel.
    for (const char* text : {"НЕТ УСТРОЙСТВА", "НЕТ СВЯЗИ", "Ошибка CRC", "ЗАГРУЗКА ЗАВЕРШЕНА",
                             "Нет связи", "Ошибка версии"}) {
        f.Label8->setText(QString::fromUtf8(text));
        f.Label8->adjustSize();
        QVERIFY2(f.Label8->geometry().right() < f.Panel1->width(), text);
    }
    QCOMPARE(f.Button1->text(), QString("Загрузка"));
    QCOMPARE(f.Button2->text(), QString("Отмена"));
    QVERIFY(!f.Button1->isDefault() && !f.Button1->autoDefault());
    QVERIFY(!f.Button2->isDefault() && !f.Button2->autoDefault());
}

void TForm1Test::fontFallback() {
    // Where "MS Sans Serif" is missing the captions take the first substitute the machine has.
    // A family with Arial's metrics keeps them left of the value column (x = 249); any other
    // (DejaVu Sans is the last resort) is reported with how far each caption runs into it, which
    // is the known flaw of a machine without such a font. ui.font_fallback_* run this under
    // fontconfig configurations that take families away (QRT_REJECTED_FONTS names them).
    Harness h("absent");
    TForm1& f = *h.form;
    const QString family = QFontInfo(f.Label6->font()).family();
    const QStringList rejected =
        qEnvironmentVariable("QRT_REJECTED_FONTS").split(',', Qt::SkipEmptyParts);
    QVERIFY2(!rejected.contains(family), qPrintable(family + " was to be rejected"));
    // The rule: the first substitute the font database has.
    const QStringList families = QFontDatabase::families();
    QString expected;
    // Qt keeps the substitutes in lower case.
    for (const QString& substitute : QFont::substitutes("MS Sans Serif")) {
        const auto known = std::find_if(families.begin(), families.end(), [&](const QString& name) {
            return name.compare(substitute, Qt::CaseInsensitive) == 0;
        });
        if (known != families.end()) {
            expected = *known;
            break;
        }
    }
    QCOMPARE(family, expected);
    QStringList overlaps;
    for (QLabel* caption : {f.Label2, f.Label4, f.Label6}) {
        const QFontMetrics metrics(caption->font());
        for (const QChar c : caption->text()) {
            QVERIFY2(metrics.inFont(c), qPrintable(family + " lacks " + QString(c)));
        }
        if (caption->geometry().right() >= 249) {
            overlaps << QString("\"%1\" ends at x = %2, %3 px into the value column")
                            .arg(caption->text())
                            .arg(caption->geometry().right())
                            .arg(caption->geometry().right() - 249 + 1);
        }
    }
    const bool arialMetrics = QStringList{"Liberation Sans", "Arimo", "Arial"}.contains(family);
    if (arialMetrics || qEnvironmentVariableIsSet("QRT_EXPECT_ARIAL_METRICS")) {
        QVERIFY2(arialMetrics, qPrintable(family + " has not Arial's metrics"));
        QVERIFY2(overlaps.isEmpty(), qPrintable(family + ": " + overlaps.join("; ")));
        qInfo("%s: the captions end left of the value column", qPrintable(family));
    } else {
        qInfo("no family with Arial's metrics: the captions are in %s; %s", qPrintable(family),
              overlaps.isEmpty() ? "they still fit" : qPrintable(overlaps.join("; ")));
    }
}

void TForm1Test::translationChoice_data() {
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("C") << QStringList{"C"} << QString();
    QTest::newRow("Russian") << QStringList{"ru-RU", "ru", "en"} << QString("ru");
    QTest::newRow("English") << QStringList{"en-US", "en"} << QString("en");
    QTest::newRow("British") << QStringList{"en-GB"} << QString("en");
    QTest::newRow("German, then English") << QStringList{"de-DE", "de", "en"} << QString("en");
    QTest::newRow("German, then Russian") << QStringList{"de-DE", "ru-RU"} << QString("ru");
    QTest::newRow("German alone") << QStringList{"de"} << QString();
    QTest::newRow("nothing") << QStringList{} << QString();
}

void TForm1Test::translationChoice() {
    // The first language that the texts can be shown in: C (nothing to load) or one the program
    // carries.
    QFETCH(QStringList, languages);
    QFETCH(QString, chosen);
    QCOMPARE(qrt::ChooseTranslation(languages), chosen);
}

void TForm1Test::russianWindow() {
    // The Russian translation puts the command line's texts into Russian; the window, written in
    // Russian, looks through it exactly as it does with the texts as written.
    QTranslator russian;
    QVERIFY(russian.load(":/i18n/qrt_ru.qm"));
    QCoreApplication::installTranslator(&russian);
    const auto removed = qScopeGuard([&] { QCoreApplication::removeTranslator(&russian); });
    Harness h("absent");
    TForm1& f = *h.form;
    QCOMPARE(f.Label2->text(), QString::fromUtf8("Версия загрузчика"));
    QCOMPARE(f.Label4->text(), QString::fromUtf8("Текущая версия"));
    QCOMPARE(f.Label6->text(), QString::fromUtf8("Загружаемая версия"));
    QCOMPARE(f.Button1->text(), QString::fromUtf8("Загрузка"));
    QCOMPARE(f.Button2->text(), QString::fromUtf8("Отмена"));
    QCOMPARE(f.windowTitle(),
             QString::fromUtf8("QRT USB Interface loader (demo) — имитация устройства"));
    QCOMPARE(AccessibleName(f.ProgressBar1), QString::fromUtf8("Ход загрузки"));
    h.Start();
    QCOMPARE(f.Label8->text(), QString::fromUtf8("НЕТ УСТРОЙСТВА"));
    for (const char* text :
         {qrt::LoaderSession::kTextNoDevice, qrt::LoaderSession::kTextNoLinkAtStart,
          qrt::LoaderSession::kTextCheckFailed, qrt::LoaderSession::kTextFinished,
          qrt::LoaderSession::kTextNoLink, qrt::LoaderSession::kTextVersionMismatch, "Time out",
          "Error Write"}) {
        QCOMPARE(qrt::FaceText(text), QString::fromUtf8(text));
    }
}

void TForm1Test::englishWindow() {
    // With --lang en the window's texts are English, and still fit the layout.
    QCOMPARE(qrt::InstallTranslations("en"), QString("en"));
    Harness h("absent");
    TForm1& f = *h.form;
    QCOMPARE(f.Label2->text(), QString("Loader version"));
    QCOMPARE(f.Label4->text(), QString("Current version"));
    QCOMPARE(f.Label6->text(), QString("Version to load"));
    QCOMPARE(f.Button1->text(), QString("Upload"));
    QCOMPARE(f.Button2->text(), QString("Cancel"));
    QCOMPARE(f.windowTitle(),
             QString::fromUtf8("QRT USB Interface loader (demo) — simulated device"));
    QCOMPARE(AccessibleName(f.ProgressBar1), QString("Upload progress"));
    h.Start();
    QCOMPARE(f.Label8->text(), QString("NO DEVICE"));
    QCOMPARE(AccessibleName(f.Label8), QString("Status: NO DEVICE"));
    QCOMPARE(AccessibleName(f.Label3), QString("Loader version: X.X"));
    for (QLabel* caption : {f.Label2, f.Label4, f.Label6}) {
        QVERIFY2(caption->geometry().right() < 249, qPrintable(caption->text()));
    }
    for (const char* text :
         {qrt::LoaderSession::kTextNoDevice, qrt::LoaderSession::kTextNoLinkAtStart,
          qrt::LoaderSession::kTextCheckFailed, qrt::LoaderSession::kTextFinished,
          qrt::LoaderSession::kTextNoLink, qrt::LoaderSession::kTextVersionMismatch}) {
        const QString shown = qrt::FaceText(text);
        QVERIFY2(shown != QString::fromUtf8(text), text);
        f.Label8->setText(shown);
        f.Label8->adjustSize();
        QVERIFY2(f.Label8->geometry().right() < f.Panel1->width(), qPrintable(shown));
    }
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    qrt::InstallFontSubstitutes();
    TForm1Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "tform1_test.moc"
