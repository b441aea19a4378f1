// TForm1: the loader's main window. Its layout comes from tform1.ui; its handlers run the flows
// of its LoaderSession on the GUI thread, and as the session's face it shows their outcome in the
// labels, the progress bar and message boxes.
#pragma once

#include <QWidget>
#include <functional>

#include "app/link_source.h"
#include "app/loader_face.h"
#include "app/loader_session.h"
#include "ui_tform1.h"

class QCloseEvent;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

namespace qrt {

class TForm1 : public QWidget, private LoaderFace {
    Q_OBJECT

public:
    // The application title: the window's caption and every message box's caption. A
    // demonstration build adds its mark after it (Title()).
    static constexpr const char* kTitle =
        QT_TRANSLATE_NOOP("qrt::TForm1", "QRT USB Interface loader");
    // After the title in the window's caption while the link reaches the built-in simulated
    // device (--simulate), so a screenshot or a technician can tell it from a real session.
    static constexpr const char* kSimulatedMark =
        QT_TRANSLATE_NOOP("qrt::TForm1", "— имитация устройства");

    // `link` gives the link thread over the chosen driver, or refuses it (a demonstration build
    // and a device reached through a driver). `release`: what the window carries (tests pass one
    // without an image, or of either kind).
    TForm1(LinkSource& link, Pacer& pacer, EventPump& pump, const Release& release,
           QWidget* parent = nullptr);
    ~TForm1() override;

    // kTitle, with the demonstration mark after it for a demonstration release: the message
    // boxes' caption.
    QString Title() const;
    // The window's caption: Title(), with kSimulatedMark after it on the simulated device.
    QString WindowTitle() const;

    // Start-up, run once right after construction and before the window is first shown. A
    // refused link (DeviceLink::Refused) is said once in a box and no link is started, so
    // nothing is sent (no greeting, no record, no restart, also not on closing) and the buttons
    // stay hidden.
    void FormCreate();
    // Tells, once start-up found no device, whether one is attached that this user may not
    // open (the fix to show), or an empty text.
    void SetAccessProblem(std::function<Text()> problem) { m_accessProblem = std::move(problem); }

    // Where the window goes on a screen of the given size: Top, then Left, rounded half to even.
    static QPoint CentredPosition(QSize screen, QSize outer);

    // Components, named as in the stored layout.
    QFrame* Panel1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QProgressBar* ProgressBar1;
    QPushButton* Button1;
    QPushButton* Button2;
    QLabel* Label8;

    // True while a flow (upload or cancel) runs its requests.
    bool FlowRunning() const { return m_flowDepth > 0; }

    // The window's flows and what they have reached.
    LoaderSession& Session() { return m_session; }
    const LoaderSession& Session() const { return m_session; }

    // The carried image and its version under the names the window's own documentation gives
    // them, read from the session's loader client (which also keeps the loader commands).
    const std::vector<std::uint8_t>& Image() const { return m_session.Client().Image; }
    std::int32_t ImageSize() const { return m_session.Client().ImageSize; }
    std::uint8_t ImageVerMajor() const { return m_session.Client().ImageVerMajor; }
    std::uint8_t ImageVerMinor() const { return m_session.Client().ImageVerMinor; }

signals:
    // The program may end now: the window has closed and no flow is running.
    void Finished();

public slots:
    void Button1Click();
    void Button2Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void FormClose();

    // Shows the standard error box for a failure while the window is created.
    virtual void ShowError(const QString& text);

private:
    // The session's face.
    void SetStatus(const std::string& text) override;
    void ShowVersions(const DeviceVersions& versions) override;
    void ShowButtons() override;
    void BeginBlocks(int count) override;
    void BlockWritten(int index) override;
    void EndBlocks() override;
    void ShowMessage(const std::string& text) override;
    // The plain box ShowMessage shows, with a text already in the language shown.
    void ShowBox(const QString& shown);

    // The status line, also as the window is made (not through the face's virtual SetStatus).
    void ShowStatus(const std::string& text);
    void SetLabelText(QLabel* label, const QString& text);
    // A value label's text; its accessible name carries the caption beside it
    // ("Версия загрузчика: 1.5"), since a screen reader reads the value on its own.
    void SetValueText(QLabel* value, const QLabel* caption, const QString& text);
    void FlowEnded();

    Ui::TForm1 m_ui;
    LinkSource& m_link;
    LoaderSession m_session;
    std::function<Text()> m_accessProblem;
    int m_flowDepth = 0;
    bool m_closeRequested = false;  // a close came while a flow ran; close when it ends
    bool m_closed = false;
};

// The font the layout was drawn with, and metric-compatible substitutes with Cyrillic glyphs
// for platforms that lack it. Call once before the window is created.
void InstallFontSubstitutes();

}  // namespace qrt
