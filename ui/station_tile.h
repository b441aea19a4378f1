// One tile of the station window: an attached QRT USB Interface's serial number, where it is
// plugged in, its state in words with a mark and a colour beside them, the progress of its upload,
// its versions before and after, the result sentence (with what became of the result when the
// production record did not take it) and the time taken. State is never carried by colour alone:
// the word and the mark's shape say it too.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QRgb>
#include <array>
#include <chrono>
#include <optional>
#include <string>

#include "app/upload_pool.h"
#include "loader/loader_client.h"

namespace qrt {

enum class TileState {
    Waiting,      // the unit's upload has started: its link opens it, start-up asks its versions
    Writing,      // the blocks are being written
    Checking,     // every block is written: the check, the version record, the restart
    Done,         // flashed
    Failed,       // the upload did not succeed
    Interrupted,  // stopped where it was by a second stop request
    LeftAlone,    // not flashed (see the tile's sentence): unplug it
};
inline constexpr std::array kTileStates{
    TileState::Waiting, TileState::Writing,     TileState::Checking, TileState::Done,
    TileState::Failed,  TileState::Interrupted, TileState::LeftAlone};

// A state's colours: the accent of its mark, border and bar, and the tint of the tile behind
// them. The accents keep their hues apart for the common colour-vision deficiencies (blue for
// the work in progress, bluish green for done, vermilion for a failure, purple for a unit left
// alone, grey while waiting), and every text is dark on the light tint.
struct TileColours {
    QRgb accent;
    QRgb tint;
};
TileColours ColoursOf(TileState state);
// The colour of every text on a tile.
inline constexpr QRgb kTileText = 0xFF1A1A1A;

// The state's word ("ЗАПИСЬ", "ГОТОВО", ...), through the loaded translation.
QString StateWord(TileState state);

// A state as a mark of its own shape (a check, a cross, an arrow ...) in its accent colour and
// its word beside it. It takes the keyboard focus (Tab), so the state of every tile can be
// reached; its accessible name says which unit and what state, and changes with the state.
class StateBadge final : public QLabel {
public:
    explicit StateBadge(QWidget* parent = nullptr);
    void SetState(TileState state);
    TileState State() const { return m_state; }
    // The word's width in its font and the mark's: what the badge needs to show it whole.
    int NeededWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TileState m_state = TileState::Waiting;
};

// The tile's progress bar, drawn in the state's accent without a style sheet: only the bar itself
// repaints as it moves (it is opaque), and its text stays readable over both of its parts.
class TileBar final : public QProgressBar {
public:
    explicit TileBar(QWidget* parent = nullptr);
    void SetAccent(QRgb accent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRgb m_accent = 0xFF6E6E6E;
};

class StationTile final : public QFrame {
    Q_OBJECT

public:
    // Every tile has this size: a tile's change never moves another one.
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 196;
    // Lines the result sentence gets on the tile; the whole sentence is in its tooltip and in
    // the badge's accessible description.
    static constexpr int kResultLines = 3;

    // A tile for the device with `serial` (its bytes as the device sent them) at `location`.
    StationTile(const std::string& serial, const std::string& location, QWidget* parent = nullptr);

    // The unit's upload has started (also again, after an earlier one on this tile ended).
    void Started(const std::string& location);
    void Versions(const DeviceVersions& versions);
    void Blocks(int count);
    // Block `index` (from 0) was acknowledged.
    void Block(int index);
    void Ended(const UnitResult& result);
    // The device is not flashed, for the reason `why` (one sentence, shown).
    void LeftAlone(const QString& why, const std::string& location);

    TileState State() const { return m_badge->State(); }
    const std::string& Serial() const { return m_serial; }
    const std::string& Location() const { return m_location; }
    // The upload's end was shown at this time (none while running or left alone).
    const std::optional<std::chrono::steady_clock::time_point>& EndedAt() const {
        return m_endedAt;
    }
    void SetEndedAt(std::chrono::steady_clock::time_point at) { m_endedAt = at; }

    // Its parts, for the window's tests.
    StateBadge* Badge() const { return m_badge; }
    QLabel* SerialLabel() const { return m_serialLabel; }
    QLabel* LocationLabel() const { return m_locationLabel; }
    QProgressBar* Progress() const { return m_progress; }
    QLabel* VersionsLabel() const { return m_versionsLabel; }
    QLabel* ResultLabel() const { return m_resultLabel; }
    QLabel* TimeLabel() const { return m_timeLabel; }
    // The result sentence as a whole, before it was fitted to the tile.
    const QString& Result() const { return m_result; }

    // `text` cut to at most `lines` lines of `width` pixels in `metrics`' font, the last line
    // ending in "…" when some of it had to go.
    static QString FitLines(const QString& text, const QFontMetrics& metrics, int width, int lines);

signals:
    void StateChanged(qrt::TileState state);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void SetState(TileState state);
    void SetLocation(const std::string& location);
    void SetResult(const QString& text);
    void SetText(QLabel* label, const QString& text);
    void ShowVersions();
    // The badge's accessible name: which unit, and its state.
    void Name();

    const std::string m_serial;
    std::string m_location;
    QString m_shownSerial;
    QString m_result;
    std::optional<DeviceVersions> m_before;
    std::optional<DeviceVersions> m_after;
    std::optional<std::chrono::steady_clock::time_point> m_endedAt;
    int m_blocks = 0;
    bool m_coloured = false;  // the first state was set

    StateBadge* m_badge;
    QLabel* m_serialLabel;
    QLabel* m_locationLabel;
    TileBar* m_progress;
    QLabel* m_versionsLabel;
    QLabel* m_resultLabel;
    QLabel* m_timeLabel;
};

}  // namespace qrt
