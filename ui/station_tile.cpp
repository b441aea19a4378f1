// One tile of the station window: what it shows of a unit and how its state is drawn.
#include "ui/station_tile.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QStringList>

#include "app/outcome.h"
#include "app/translations.h"
#include "base/device_text.h"

namespace qrt {

namespace {

// Turns the calls a unit's upload makes into the tile's labels, bar, colours and accessible texts.
// Calls for a start, a block count, acknowledged blocks, an end or a unit left alone first update
// the texts and the bar, then hand the new state to StationTile::SetState. The badge holds the
// only copy of that state; the tile's border and the bar take their colours from it. Blocks has to
// come before the Block calls it counts, because the last block is recognised by the stored count.
// Started clears the tile for another upload.
QString Tr(const char* text) { return QCoreApplication::translate("qrt::StationTile", text); }

// The mark's box beside the word, in pixels.
constexpr int kMarkSize = 14;
constexpr int kMarkGap = 6;

// What became of the unit's result in the production record, when it is not committed there.
QString RecordSentence(const UnitResult& result) {
    if (!result.recorded) return {};
    switch (*result.recorded) {
        case Kept::Stored:
            return {};
        case Kept::Spooled:
            return Tr(QT_TRANSLATE_NOOP("qrt::StationTile",
                                        "Результат ждёт в буфере, пока база учёта не сможет его "
                                        "принять. %1"))
                .arg(ShownText(result.recordProblem));
        case Kept::Lost:
            return Tr(QT_TRANSLATE_NOOP("qrt::StationTile",
                                        "Результат не записан ни в базу учёта, ни в буфер. %1"))
                .arg(ShownText(result.recordProblem));
    }
    return {};
}

// A dash stands for a version not read yet: on both sides before the first reading, and on the
// right until there is a second.
QString VersionOf(const std::optional<DeviceVersions>& versions) {
    if (!versions) return QStringLiteral("—");
    return QString::fromStdString(VersionText(versions->currentMajor, versions->currentMinor));
}

}  // namespace

TileColours ColoursOf(TileState state) {
    // Hues of the Okabe-Ito palette, which stay apart for protanopia, deuteranopia and
    // tritanopia; the tints are pale enough that kTileText keeps a contrast above 12:1 on each.
    switch (state) {
        case TileState::Waiting:
            return {0xFF6E6E6E, 0xFFF1F1F1};
        case TileState::Writing:
            return {0xFF0072B2, 0xFFE2EFF8};
        case TileState::Checking:
            return {0xFF56B4E9, 0xFFE6F4FC};
        case TileState::Done:
            return {0xFF009E73, 0xFFDFF4EC};
        case TileState::Failed:
            return {0xFFD55E00, 0xFFFBE6D9};
        case TileState::Interrupted:
            return {0xFFE69F00, 0xFFFCF1D9};
        case TileState::LeftAlone:
            return {0xFFCC79A7, 0xFFF6E6EF};
    }
    return {0xFF6E6E6E, 0xFFF1F1F1};
}

// The Russian words are the lookup keys. QT_TRANSLATE_NOOP marks them for extraction, since Tr()
// is given only a variable, and its context has to equal the one Tr() looks up or the translation
// is not found.
QString StateWord(TileState state) {
    switch (state) {
        case TileState::Waiting:
            return Tr(QT_TRANSLATE_NOOP("qrt::StationTile", "ОЖИДАНИЕ"));
        case TileState::Writing:
            return Tr(QT_TRANSLATE_NOOP("qrt::StationTile", "ЗАПИСЬ"));
        case TileState::Checking:
            return Tr(QT_TRANSLATE_NOOP("qrt::StationTile", "ПРОВЕРКА"));
        case TileState::Done:
            return Tr(QT_TRANSLATE_NOOP("qrt::StationTile", "ГОТОВО"));
        case TileState::Failed:
            return Tr(QT_TRANSLATE_NOOP("qrt::StationTile", "ОШИБКА"));
        case TileState::Interrupted:
            return Tr(QT_TRANSLATE_NOOP("qrt::StationTile", "ПРЕРВАНО"));
        case TileState::LeftAlone:
            return Tr(QT_TRANSLATE_NOOP("qrt::StationTile", "НЕ ТРОГАЕМ"));
    }
    return {};
}

StateBadge::StateBadge(QWidget* parent) : QLabel(parent) {
    // Reached by Tab, so that a keyboard user can go from tile to tile and hear each state.
    setFocusPolicy(Qt::TabFocus);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    SetState(TileState::Waiting);
}

// The word is stored as the QLabel's text although paintEvent draws it itself: both NeededWidth
// and paintEvent read it back. The minimum width is therefore computed after setText, in the bold
// font the constructor sets first.
void StateBadge::SetState(TileState state) {
    m_state = state;
    setText(StateWord(state));
    setMinimumWidth(NeededWidth());
    update();
}

int StateBadge::NeededWidth() const {
    return kMarkSize + kMarkGap + fontMetrics().horizontalAdvance(text()) + 2;
}

// Replaces QLabel's own painting. Pen and brush stay set in the painter from one step to the next,
// so each step sets the ones it depends on.
void StateBadge::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TileColours colours = ColoursOf(m_state);
    const QColor accent(colours.accent);
    const QRectF mark(1, (height() - kMarkSize) / 2.0, kMarkSize, kMarkSize);
    QPen pen(accent, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    const QPointF c = mark.center();
    // Half the box less 1.5 is 5.5. The 2.5-pixel pen reaches 1.25 further, to 6.75, so the shape
    // stays inside the 14-pixel box, whose edge is 7 from the centre.
    const qreal r = kMarkSize / 2.0 - 1.5;
    // Each state has a shape of its own, so the mark says the state without its colour too.
    switch (m_state) {
        case TileState::Waiting:
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(c, r, r);
            break;
        case TileState::Writing: {
            QPainterPath arrow;
            arrow.moveTo(c.x() - r, c.y() - r);
            arrow.lineTo(c.x() + r, c.y());
            arrow.lineTo(c.x() - r, c.y() + r);
            arrow.closeSubpath();
            painter.setBrush(accent);
            painter.drawPath(arrow);
            break;
        }
        case TileState::Checking: {
            QPainterPath diamond;
            diamond.moveTo(c.x(), c.y() - r);
            diamond.lineTo(c.x() + r, c.y());
            diamond.lineTo(c.x(), c.y() + r);
            diamond.lineTo(c.x() - r, c.y());
            diamond.closeSubpath();
            painter.setBrush(accent);
            painter.drawPath(diamond);
            break;
        }
        case TileState::Done:
            painter.drawPolyline(QPolygonF{QPointF(c.x() - r, c.y()),
                                           QPointF(c.x() - r / 3, c.y() + r * 0.8),
                                           QPointF(c.x() + r, c.y() - r * 0.8)});
            break;
        case TileState::Failed:
            painter.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
            painter.drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() - r));
            break;
        case TileState::Interrupted:
            painter.setBrush(accent);
            painter.drawRect(QRectF(c.x() - r * 0.8, c.y() - r * 0.8, r * 1.6, r * 1.6));
            break;
        case TileState::LeftAlone:
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(c, r, r);
            painter.drawLine(QPointF(c.x() - r * 0.7, c.y() + r * 0.7),
                             QPointF(c.x() + r * 0.7, c.y() - r * 0.7));
            break;
    }
    painter.setPen(QColor(kTileText));
    const QRect words = rect().adjusted(kMarkSize + kMarkGap, 0, 0, 0);
    painter.drawText(words, Qt::AlignVCenter | Qt::AlignLeft, text());
    if (hasFocus()) {
        QPen focus(QColor(kTileText), 1, Qt::DotLine);
        painter.setPen(focus);
        // The filled marks leave the accent in the brush; without this the focus frame would be
        // filled over the mark and the word.
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

// The parts are children of the tile, so Qt deletes them with it. m_serial keeps the bytes as
// given, for Serial(); the labels and accessible names use the escaped m_shownSerial.
StationTile::StationTile(const std::string& serial, const std::string& location, QWidget* parent)
    : QFrame(parent),
      m_serial(serial),
      m_shownSerial(QString::fromStdString(DisplayText(serial))),
      m_badge(new StateBadge(this)),
      m_serialLabel(new QLabel(this)),
      m_locationLabel(new QLabel(this)),
      m_progress(new TileBar(this)),
      m_versionsLabel(new QLabel(this)),
      m_resultLabel(new QLabel(this)),
      m_timeLabel(new QLabel(this)) {
    setFixedSize(kWidth, kHeight);
    setFrameShape(QFrame::NoFrame);
    QPalette palette = this->palette();
    // The tints are fixed light colours, so the text colour is fixed too; the child labels inherit
    // it. A dark desktop theme would otherwise put light text on them.
    palette.setColor(QPalette::WindowText, QColor(kTileText));
    setPalette(palette);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 8, 10, 8);
    grid->setVerticalSpacing(3);
    QFont bold = m_serialLabel->font();
    bold.setBold(true);
    m_serialLabel->setFont(bold);
    // The serial number as the device sent it is untrusted: shown only in its escaped form, and
    // as plain text so that no markup in it is interpreted.
    for (QLabel* label : {m_serialLabel, m_locationLabel, m_versionsLabel, m_resultLabel,
                          m_timeLabel, static_cast<QLabel*>(m_badge)}) {
        label->setTextFormat(Qt::PlainText);
    }
    m_serialLabel->setText(m_shownSerial);
    m_serialLabel->setToolTip(m_shownSerial);
    // FitLines has already placed the line breaks; wrapping again could give more lines than the
    // fixed height holds.
    m_resultLabel->setWordWrap(false);
    m_resultLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_resultLabel->setFixedHeight(m_resultLabel->fontMetrics().lineSpacing() * kResultLines + 2);
    m_progress->setTextVisible(true);
    // A range of 0 to 0 would make QProgressBar show work of unknown length; 0 of 1 is an empty
    // bar.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setFixedHeight(16);
    grid->addWidget(m_serialLabel, 0, 0);
    grid->addWidget(m_badge, 0, 1, Qt::AlignRight);
    grid->addWidget(m_locationLabel, 1, 0, 1, 2);
    grid->addWidget(m_progress, 2, 0, 1, 2);
    grid->addWidget(m_versionsLabel, 3, 0, 1, 2);
    grid->addWidget(m_resultLabel, 4, 0, 1, 2);
    grid->addWidget(m_timeLabel, 5, 0, 1, 2);
    grid->setRowStretch(4, 1);
    SetLocation(location);
    m_progress->setAccessibleName(
        Tr(QT_TRANSLATE_NOOP("qrt::StationTile", "Ход загрузки %1")).arg(m_shownSerial));
    ShowVersions();
    SetState(TileState::Waiting);
}

// Resets what an earlier upload left, its end time included. With m_blocks at 0, Block cannot
// report Checking until Blocks gives a new count. The state comes last, so a receiver of
// StateChanged finds the rest of the tile already reset.
void StationTile::Started(const std::string& location) {
    SetLocation(location);
    m_before.reset();
    m_after.reset();
    m_endedAt.reset();
    m_blocks = 0;
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    ShowVersions();
    SetResult({});
    SetText(m_timeLabel, {});
    SetState(TileState::Waiting);
}

// The first reading after Started is the version before the upload; each later one overwrites the
// version after it.
void StationTile::Versions(const DeviceVersions& versions) {
    if (!m_before) {
        m_before = versions;
    } else {
        m_after = versions;
    }
    ShowVersions();
}

void StationTile::Blocks(int count) {
    m_blocks = count;
    // A count of 0 still gives the range 0 to 1. The value is set afterwards because a new range
    // can reset the bar when the old value lies outside it.
    m_progress->setRange(0, std::max(count, 1));
    m_progress->setValue(0);
    SetState(TileState::Writing);
}

// Depends on the index alone, not on how many calls were made, so the caller may skip blocks and
// pass just the latest. With 200 blocks, index 49 sets the bar to 50 and keeps Writing; index 199
// gives 200 and moves the tile to Checking.
void StationTile::Block(int index) {
    const int done = index + 1;
    if (m_progress->value() != done) m_progress->setValue(done);
    if (m_blocks > 0 && done >= m_blocks) {
        SetState(TileState::Checking);
    } else if (State() != TileState::Writing) {
        SetState(TileState::Writing);
    }
}

// The result's own version list takes precedence over the readings shown so far: its first entry
// is the version before, its last the version after. They are stored before the sentence is built,
// because the success sentence quotes m_after. The end time is not set here but by the caller,
// through SetEndedAt.
void StationTile::Ended(const UnitResult& result) {
    SetLocation(result.location);
    if (!result.run.versions.empty()) {
        m_before = result.run.versions.front();
        if (result.run.versions.size() > 1) m_after = result.run.versions.back();
    }
    ShowVersions();
    const bool done = result.outcome.code == ExitCode::Success;
    QString sentence;
    if (done) {
        // Only success fills the bar; after a failure it stays at the last block shown.
        m_progress->setValue(m_progress->maximum());
        sentence =
            Tr(QT_TRANSLATE_NOOP("qrt::StationTile", "Загрузка завершена: в устройстве версия %1."))
                .arg(VersionOf(m_after));
    } else {
        sentence = ShownText(result.outcome.sentence);
    }
    // A result the record did not take is said on the tile too, after the upload's own end.
    if (const QString record = RecordSentence(result); !record.isEmpty()) {
        sentence += ' ' + record;
    }
    SetResult(sentence);
    SetText(m_timeLabel, Tr(QT_TRANSLATE_NOOP("qrt::StationTile", "Время: %1"))
                             .arg(QString::fromStdString(DurationText(result.run.duration))));
    // Success is tested first, so an upload that succeeded is shown as done even if the
    // interrupted fact is set.
    SetState(done                           ? TileState::Done
             : result.run.facts.interrupted ? TileState::Interrupted
                                            : TileState::Failed);
}

void StationTile::LeftAlone(const QString& why, const std::string& location) {
    SetLocation(location);
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    SetResult(why);
    SetText(m_timeLabel, Tr(QT_TRANSLATE_NOOP("qrt::StationTile", "Отключите устройство.")));
    SetState(TileState::LeftAlone);
}

// The badge is updated first because Name() and paintEvent read the state back from it. The signal
// goes out last, when the colours and the accessible name agree with the new state.
void StationTile::SetState(TileState state) {
    // A new badge already says Waiting, so the constructor's first call would return here without
    // m_coloured, and the tile would get no accessible name.
    if (state == m_badge->State() && m_coloured) return;
    m_coloured = true;
    m_badge->SetState(state);
    m_progress->SetAccent(ColoursOf(state).accent);
    update();
    Name();
    emit StateChanged(state);
}

void StationTile::paintEvent(QPaintEvent* /*event*/) {
    // The tile in its state's tint inside a border of its accent; every text on it is dark.
    const TileColours colours = ColoursOf(m_badge->State());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(colours.accent), 2));
    painter.setBrush(QColor(colours.tint));
    // The 2-pixel pen is centred on the outline; moving it in by 1 keeps the whole border inside
    // the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
}

// The attribute tells Qt not to paint the background first, so paintEvent has to cover every pixel
// of the bar; its first fillRect does.
TileBar::TileBar(QWidget* parent) : QProgressBar(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void TileBar::SetAccent(QRgb accent) {
    if (accent == m_accent) return;
    m_accent = accent;
    update();
}

void TileBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRect inside = rect().adjusted(1, 1, -1, -1);
    const int span = maximum() - minimum();
    // Multiplied before dividing, in long long so that a large value cannot overflow: 278 pixels
    // at 50 of 200 give 13900 / 200 = 69. An empty span gives 0 instead of a division by zero.
    const int filled = span > 0 ? static_cast<int>(static_cast<long long>(inside.width()) *
                                                   (value() - minimum()) / span)
                                : 0;
    const QRect done(inside.left(), inside.top(), filled, inside.height());
    painter.fillRect(rect(), QColor(m_accent));
    painter.fillRect(inside, Qt::white);
    painter.fillRect(done, QColor(m_accent));
    // The percentage dark over the white part and white over the accent, so that it reads
    // wherever the bar's end is.
    const QString label = text();
    painter.setPen(QColor(kTileText));
    // Both passes draw the label in the same rectangle and differ only in clip and pen, so the two
    // halves of a digit cut by the bar's end line up.
    painter.setClipRect(inside.adjusted(filled, 0, 0, 0));
    painter.drawText(inside, Qt::AlignCenter, label);
    painter.setPen(Qt::white);
    painter.setClipRect(done);
    painter.drawText(inside, Qt::AlignCenter, label);
}

void StationTile::SetLocation(const std::string& location) {
    m_location = location;
    SetText(m_locationLabel, Tr(QT_TRANSLATE_NOOP("qrt::StationTile", "Подключено: %1"))
                                 .arg(QString::fromStdString(DisplayText(location))));
}

void StationTile::SetResult(const QString& text) {
    // An unchanged sentence is not fitted again. LeftAlone brings the same one on each look at the
    // bus.
    if (text == m_result && !m_resultLabel->text().isEmpty()) return;
    m_result = text;
    // 276 pixels, 4 fewer than the 280 left between the layout's side margins of 10.
    const int width = kWidth - 24;
    SetText(m_resultLabel, FitLines(text, m_resultLabel->fontMetrics(), width, kResultLines));
    m_resultLabel->setToolTip(text);
    if (m_badge->accessibleDescription() != text) m_badge->setAccessibleDescription(text);
}

void StationTile::SetText(QLabel* label, const QString& text) {
    // Only what changed is set, and so repainted.
    if (label->text() != text) label->setText(text);
}

void StationTile::ShowVersions() {
    SetText(m_versionsLabel, Tr(QT_TRANSLATE_NOOP("qrt::StationTile", "Версия: %1 → %2"))
                                 .arg(VersionOf(m_before), VersionOf(m_after)));
}

void StationTile::Name() {
    // The two-argument arg() replaces both markers in one pass, so a "%2" inside the serial number
    // is not taken for the state's place.
    const QString name = Tr(QT_TRANSLATE_NOOP("qrt::StationTile", "Устройство %1: %2"))
                             .arg(m_shownSerial, StateWord(m_badge->State()));
    // Qt tells assistive technology of the new name (a NameChanged event).
    if (m_badge->accessibleName() != name) m_badge->setAccessibleName(name);
}

// `lines` has to be at least 1. For example, with 10 pixels a character, a width of 70 and 2
// lines, "one two three four" first breaks into "one two", "three" and "four". That is one line
// too many, so "three four" is joined again and elided to 70 pixels. Line breaks in the text count
// as plain spaces, and an empty text gives an empty string.
QString StationTile::FitLines(const QString& text, const QFontMetrics& metrics, int width,
                              int lines) {
    // Every line the words fill, greedily; a word wider than the tile gets a line of its own.
    QStringList all;
    QString line;
    for (const QString& word : text.simplified().split(' ', Qt::SkipEmptyParts)) {
        const QString candidate = line.isEmpty() ? word : line + ' ' + word;
        if (line.isEmpty() || metrics.horizontalAdvance(candidate) <= width) {
            line = candidate;
        } else {
            all << line;
            line = word;
        }
    }
    if (!line.isEmpty()) all << line;
    if (all.size() > lines) {
        const QString rest = all.mid(lines - 1).join(' ');
        all = all.mid(0, lines - 1);
        // The rest is wider than one line, so the elision always ends it in "…".
        all << metrics.elidedText(rest, Qt::ElideRight, width);
    }
    // Shortens a single word wider than the tile, which the loop above had to leave whole on its
    // line.
    for (QString& each : all) each = metrics.elidedText(each, Qt::ElideRight, width);
    return all.join('\n');
}

}  // namespace qrt
