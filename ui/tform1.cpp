// The main window's start-up, its handlers and the face of the loader's flows.
#include "ui/tform1.h"

#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <cmath>

#include "app/device_link.h"
#include "app/program_options.h"
#include "app/translations.h"

namespace qrt {

namespace {

// The layout's family. Windows has a bitmap font of that name, in a few sizes only, which Qt
// would pick and scale; there the form's texts use Arial, whose metrics the layout is measured
// with on Linux too (Liberation Sans).
constexpr const char* kLayoutFamily = "MS Sans Serif";
#if defined(Q_OS_WIN)
constexpr const char* kWindowsFamily = "Arial";
#endif

void UseWindowsFamily([[maybe_unused]] QWidget& form) {
#if defined(Q_OS_WIN)
    QList<QWidget*> widgets = form.findChildren<QWidget*>();
    widgets.prepend(&form);
    for (QWidget* widget : widgets) {
        QFont font = widget->font();
        if (font.family() != QLatin1String(kLayoutFamily)) continue;
        font.setFamily(kWindowsFamily);
        widget->setFont(font);
    }
#endif
}

}  // namespace

void InstallFontSubstitutes() {
    // Liberation Sans has Arial's metrics, so the captions keep their designed widths.
    QFont::insertSubstitutions(kLayoutFamily,
                               {"Liberation Sans", "Arial", "Arimo", "Helvetica", "DejaVu Sans"});
    // Arial itself, where a Windows program finds only the Linux fonts (Wine, Qt's offscreen
    // platform).
    QFont::insertSubstitutions("Arial", {"Liberation Sans", "Arimo"});
}

TForm1::TForm1(LinkSource& link, Pacer& pacer, EventPump& pump, const Release& release,
               QWidget* parent)
    : QWidget(parent), m_link(link), m_session(*this, pacer, pump, release) {
    m_ui.setupUi(this);
    UseWindowsFamily(*this);
    setWindowTitle(WindowTitle());
    Panel1 = m_ui.Panel1;
    Label2 = m_ui.Label2;
    Label3 = m_ui.Label3;
    Label4 = m_ui.Label4;
    Label5 = m_ui.Label5;
    Label6 = m_ui.Label6;
    Label7 = m_ui.Label7;
    ProgressBar1 = m_ui.ProgressBar1;
    Button1 = m_ui.Button1;
    Button2 = m_ui.Button2;
    Label8 = m_ui.Label8;

    // A fixed-size dialog frame with the system menu and the close box only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(358, 288);
    for (QLabel* label : {Label2, Label4, Label6}) SetLabelText(label, label->text());
    SetValueText(Label3, Label2, Label3->text());
    SetValueText(Label5, Label4, Label5->text());
    SetValueText(Label7, Label6, Label7->text());
    ShowStatus(Label8->text().toStdString());
    ProgressBar1->setAccessibleName(tr("Ход загрузки"));

    // The window itself holds the keyboard focus when it opens, so no button has it: a stray
    // Space or Return must not start a firmware write. Tab still reaches Button1, then Button2.
    setFocus(Qt::OtherFocusReason);
}

TForm1::~TForm1() = default;

QString TForm1::Title() const {
    const QString title = tr(kTitle);
    return m_session.Client().Carried().IsDemo() ? title + " " + DemoMark() : title;
}

QString TForm1::WindowTitle() const {
    return m_link.Simulated() ? Title() + " " + tr(kSimulatedMark) : Title();
}

QPoint TForm1::CentredPosition(QSize screen, QSize outer) {
    // Computed in floating point; std::nearbyint rounds an exact half to the even neighbour.
    const int top = static_cast<int>(std::nearbyint(screen.height() / 2.0 - outer.height() / 2.0));
    const int left = static_cast<int>(std::nearbyint(screen.width() / 2.0 - outer.width() / 2.0));
    return {left, top};
}

void TForm1::FormCreate() {
    // 1. Centre on the primary screen by the window's outer size (Top before Left).
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QPoint pos = CentredPosition(screen->geometry().size(), frameGeometry().size());
        move(x(), pos.y());
        move(pos.x(), pos.y());
    }
    // 2.-8. The link thread, the carried image, the pause, one look at the link, the greeting,
    // the version query: the session's start-up. Its end states that need a word say it here.
    switch (m_session.StartUp(m_link)) {
        case LoaderSession::State::DemoRefused: {
            // No link thread: nothing is opened and nothing can be sent.
            QMessageBox box(QMessageBox::Warning, Title(), FaceText(DeviceLink::kDemoRefusal),
                            QMessageBox::Ok, this);
            box.exec();
            break;
        }
        case LoaderSession::State::ImageFailed:
            ShowError(ShownText(m_session.ImageProblem()));
            break;
        case LoaderSession::State::NoDevice:
            // A device that is there but may not be opened is no "no device": say how to fix
            // it, once. The status line keeps its own text.
            if (m_accessProblem) {
                const Text problem = m_accessProblem();
                if (!problem.Empty()) ShowBox(ShownText(problem));
            }
            break;
        default:
            break;
    }
}

void TForm1::Button1Click() {
    ++m_flowDepth;
    m_session.Upload();
    FlowEnded();
}

void TForm1::Button2Click() {
    ++m_flowDepth;
    const bool restored = m_session.Cancel();
    FlowEnded();
    if (restored) close();
}

void TForm1::FlowEnded() {
    --m_flowDepth;
    // A close that came while the flow ran takes effect now.
    if (m_flowDepth == 0 && m_closeRequested && !m_closed) close();
}

void TForm1::FormClose() {
    // Restore only while the buttons are offered: start-up succeeded and no upload has begun.
    if (Button2->isVisible()) m_session.Restore();
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (m_closed) {
        event->accept();
        return;
    }
    if (!m_closeRequested) {
        m_closeRequested = true;
        ++m_flowDepth;
        FormClose();
        --m_flowDepth;
    }
    if (m_flowDepth > 0) {
        // A flow is still waiting for the device: it runs to its own end and the window stays
        // until then. Ending the event loops now would cut it off mid-request.
        event->ignore();
        return;
    }
    // The restart request must reach the device before the program ends, or the device stays
    // in its loader.
    m_session.WaitForRestart();
    m_closed = true;
    event->accept();
    emit Finished();
}

void TForm1::SetLabelText(QLabel* label, const QString& text) {
    label->setText(text);
    label->adjustSize();  // labels size themselves to their text, growing to the right
}

// A changed accessible name reaches assistive technology as a name-changed event (QWidget sends
// it), so a screen reader announces the new text.
void TForm1::SetValueText(QLabel* value, const QLabel* caption, const QString& text) {
    SetLabelText(value, text);
    value->setAccessibleName(caption->text() + ": " + text);
}

void TForm1::SetStatus(const std::string& text) { ShowStatus(text); }

void TForm1::ShowStatus(const std::string& text) {
    const QString shown = FaceText(text);
    SetLabelText(Label8, shown);
    // The status line's accessible name is what a screen reader announces when it changes; a
    // blank line is the caption alone.
    const QString caption = tr("Состояние");
    Label8->setAccessibleName(shown.trimmed().isEmpty() ? caption : caption + ": " + shown);
}

void TForm1::ShowVersions(const DeviceVersions& v) {
    SetValueText(Label5, Label4,
                 QString::fromStdString(VersionText(v.currentMajor, v.currentMinor)));
    SetValueText(Label3, Label2, QString::fromStdString(VersionText(v.loaderMajor, v.loaderMinor)));
    SetValueText(Label7, Label6,
                 QString::fromStdString(VersionText(ImageVerMajor(), ImageVerMinor())));
}

void TForm1::ShowButtons() {
    Button1->show();
    Button2->show();
}

void TForm1::BeginBlocks(int count) {
    Button2->hide();
    Button1->hide();
    ProgressBar1->show();
    ProgressBar1->setMaximum(count);
}

void TForm1::BlockWritten(int index) { ProgressBar1->setValue(index); }

void TForm1::EndBlocks() {
    Button2->hide();
    Button1->hide();
    ProgressBar1->hide();
}

void TForm1::ShowMessage(const std::string& text) { ShowBox(FaceText(text)); }

void TForm1::ShowBox(const QString& shown) {
    QMessageBox box(QMessageBox::NoIcon, Title(), shown, QMessageBox::Ok, this);
    box.exec();
}

void TForm1::ShowError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, Title(), text, QMessageBox::Ok, this);
    box.exec();
}

}  // namespace qrt
