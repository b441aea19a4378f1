// The command line's report of one device's run: human lines, the bars, and the JSON events.
#include "cli/reporter.h"

#include <QCoreApplication>
#include <QString>
#include <algorithm>

#include "app/translations.h"
#include "base/device_text.h"
#include "loader/loader_client.h"
#include "loader/protocol.h"

namespace qrt::cli {

namespace {

// A single device's bar is redrawn at most this often: a block takes about 10 ms, and a terminal
// needs no more than a few frames a second to look live.
constexpr std::chrono::milliseconds kRedrawInterval{100};

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::string Version(std::uint8_t major, std::uint8_t minor) { return VersionText(major, minor); }

// The human lines go through the loaded translation, their prefixes ("error:", "status:" ...)
// too; JSON keeps every text as written, so scripts read the same words whatever the language.
QString Tr(const char* text) { return QCoreApplication::translate("qrt::cli::Reporter", text); }
// A line that counts `count` things (marked with QT_TRANSLATE_N_NOOP), in the plural form its
// language takes for that number; the number is put in with arg() like every other value.
QString TrCounted(const char* text, int count) {
    return QCoreApplication::translate("qrt::cli::Reporter", text, nullptr, count);
}
std::string Line(const QString& text) { return text.toStdString(); }
// One line of a kind: the translated prefix with the text shown after it.
std::string Prefixed(const char* pattern, const std::string& shown) {
    return Line(Tr(pattern).arg(Q(shown)));
}
std::string StatusLine(const std::string& status) {
    return Prefixed(QT_TRANSLATE_NOOP("qrt::cli::Reporter", "status: %1"), Shown(status));
}
// The several-device commands' own texts.
Text Many(const char* source, std::vector<Text> args) {
    return Text("qrt::cli::Many", source, std::move(args));
}

}  // namespace

std::string ErrorLine(const Text& sentence) {
    return Prefixed(QT_TRANSLATE_NOOP("qrt::cli::Reporter", "error: %1"), Shown(sentence));
}

std::string WarningLine(const Text& sentence) {
    return Prefixed(QT_TRANSLATE_NOOP("qrt::cli::Reporter", "warning: %1"), Shown(sentence));
}

std::string CarriedImageLine(const ImageFacts& image) {
    return Line(
        Tr(QT_TRANSLATE_NOOP("qrt::cli::Reporter",
                             "Carried image:   %1 bytes, %2 blocks, SHA-256 %3"))
            .arg(QString::number(image.bytes), QString::number(image.blocks), Q(image.sha256)));
}

std::string SeveralCarriedImageLine(const std::string& carried, const ImageFacts& image) {
    return Line(Tr(QT_TRANSLATE_NOOP("qrt::cli::Reporter",
                                     "Carried version %1: %2 bytes, %3 blocks, SHA-256 %4."))
                    .arg(Q(carried), QString::number(image.bytes), QString::number(image.blocks),
                         Q(image.sha256)));
}

std::string ElapsedText(std::chrono::milliseconds elapsed) {
    const long long tenths = std::max<long long>(0, elapsed.count()) / 100;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld.%lld", tenths / 600, (tenths / 10) % 60,
                  tenths % 10);
    return text;
}

std::string ProgressLine(int done, int total, std::chrono::milliseconds elapsed, int barWidth) {
    done = std::clamp(done, 0, std::max(total, 0));
    const int percent = total > 0 ? static_cast<int>(100LL * done / total) : 100;
    const int filled =
        total > 0 ? static_cast<int>(static_cast<long long>(barWidth) * done / total) : barWidth;
    std::string line = "[";
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(barWidth - filled), '.');
    line += "] ";
    const int width = static_cast<int>(std::to_string(std::max(total, 0)).size());
    char text[64];
    std::snprintf(text, sizeof text, "%*d/%d  %3d%%  ", width, done, total, percent);
    line += text;
    line += ElapsedText(elapsed);
    return line;
}

namespace {

// "1:05" from a time in milliseconds, rounded up to the second: a time remaining.
std::string MinutesSeconds(std::chrono::milliseconds time) {
    const long long seconds = (std::max<long long>(0, time.count()) + 999) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    return text;
}

}  // namespace

std::string FittedProgressLine(int done, int total, std::chrono::milliseconds elapsed,
                               std::size_t width) {
    done = std::clamp(done, 0, std::max(total, 0));
    const int percent = total > 0 ? static_cast<int>(100LL * done / total) : 100;
    const int digits = static_cast<int>(std::to_string(std::max(total, 0)).size());
    char text[64];
    std::snprintf(text, sizeof text, "%*d/%d", digits, done, total);
    const std::string counts = text;
    std::snprintf(text, sizeof text, "%3d%%", percent);
    const std::string percentage = text;
    // The rate once a block has been written and time has passed; what is left at that rate.
    std::string rate;
    std::string remaining;
    if (done > 0 && elapsed.count() > 0) {
        const long long perSecond = 1000LL * done / elapsed.count();
        rate = Tr(QT_TRANSLATE_NOOP("qrt::cli::Reporter", "%1 blocks/s"))
                   .arg(QString::number(perSecond))
                   .toStdString();
        if (done < total) {
            const auto left = std::chrono::milliseconds(elapsed.count() * (total - done) / done);
            remaining = Tr(QT_TRANSLATE_NOOP("qrt::cli::Reporter", "%1 left"))
                            .arg(Q(MinutesSeconds(left)))
                            .toStdString();
        }
    }
    // The parts in the order they go when the line is too long.
    int cells = 30;
    bool bar = true, showRate = !rate.empty(), showElapsed = true,
         showRemaining = !remaining.empty(), showPercent = true;
    const auto compose = [&] {
        std::string line;
        const auto add = [&line](const std::string& part) {
            if (!line.empty()) line += "  ";
            line += part;
        };
        if (bar) {
            const int filled = total > 0 ? static_cast<int>(1LL * cells * done / total) : cells;
            line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                   std::string(static_cast<std::size_t>(cells - filled), '.') + "] " + counts;
        } else {
            line = counts;
        }
        if (showPercent) add(percentage);
        if (showElapsed) add(ElapsedText(elapsed));
        if (showRate) add(rate);
        if (showRemaining) add(remaining);
        return line;
    };
    std::string line = compose();
    while (TextColumns(line) > width) {
        if (bar && cells > 10) {
            cells = std::max(10, cells - static_cast<int>(TextColumns(line) - width));
        } else if (bar) {
            bar = false;
        } else if (showRate) {
            showRate = false;
        } else if (showElapsed) {
            showElapsed = false;
        } else if (showRemaining) {
            showRemaining = false;
        } else if (showPercent) {
            showPercent = false;
        } else {
            return FitToColumns(line, width);
        }
        line = compose();
    }
    return line;
}

Reporter::Reporter(OutputWriter& writer, Options options)
    : m_writer(writer), m_options(std::move(options)), m_created(Clock::now()) {}

std::chrono::milliseconds Reporter::Elapsed(Clock::time_point since) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since);
}

std::string Reporter::Tag() const {
    return m_options.serial ? "[" + DisplayText(*m_options.serial) + "] " : std::string();
}

std::string Reporter::BarLine() const {
    const std::string shown =
        (m_options.serial ? DisplayText(*m_options.serial) : std::string()) + " ";
    const auto elapsed = Elapsed(m_created);
    // The serial number first, the bar fitted into what is left of the line.
    const std::size_t width = m_writer.Columns();
    const std::size_t left = width > TextColumns(shown) ? width - TextColumns(shown) : 0;
    return FitToColumns(
        shown + (m_blockCount > 0
                     ? FittedProgressLine(m_blocksDone, m_blockCount, elapsed, left)
                     : QCoreApplication::translate("qrt::cli::Many", "starting").toStdString() +
                           "  " + ElapsedText(elapsed)),
        width);
}

void Reporter::ErrLine(const std::string& text) {
    const bool redraw = m_writer.LineShown();
    m_writer.Err(text);
    if (redraw) DrawBar(true);
}

void Reporter::DrawBar(bool force) {
    if (Several() || !Bars() || !m_inBlocks) return;
    const auto now = Clock::now();
    if (!force && now - m_lastDraw < kRedrawInterval) return;
    m_lastDraw = now;
    m_writer.DrawLine(
        FittedProgressLine(m_blocksDone, m_blockCount, Elapsed(m_blocksStart), m_writer.Columns()));
}

void Reporter::Looking(const Text& driverName, std::chrono::milliseconds wait) {
    if (m_options.json || m_options.quiet) return;
    m_writer.Err(Line(Tr(QT_TRANSLATE_NOOP("qrt::cli::Reporter",
                                           "Looking for the QRT USB Interface for %1, using the "
                                           "%2."))
                          .arg(Q(Shown(Duration(wait))), Q(Shown(driverName)))));
}

void Reporter::Versions(const DeviceVersions& v) {
    const std::string loader = Version(v.loaderMajor, v.loaderMinor);
    const std::string current = Version(v.currentMajor, v.currentMinor);
    ++m_versionsShown;
    if (m_options.json) {
        m_writer.Json(VersionsEvent(v, m_options.carried, m_options.image, m_options.serial));
        return;
    }
    if (Several()) {
        if (Progress() && !Bars()) {
            m_writer.Err(Tag() + Shown(Many(QT_TRANSLATE_NOOP("qrt::cli::Many",
                                                              "loader %1, current %2, carried %3"),
                                            {Text::Value(loader), Text::Value(current),
                                             Text::Value(m_options.carried)})));
        }
        return;
    }
    if (m_versionsShown == 1) {
        const QString lines = Tr(QT_TRANSLATE_NOOP("qrt::cli::Reporter",
                                                   "Loader version:  %1\nCurrent version: "
                                                   "%2\nCarried version: %3"))
                                  .arg(Q(loader), Q(current), Q(m_options.carried));
        m_writer.Out(Line(lines) + "\n");
        if (m_options.image) m_writer.Out(CarriedImageLine(*m_options.image) + "\n");
    } else {
        const QString line =
            Tr(QT_TRANSLATE_NOOP("qrt::cli::Reporter", "Current version now: %1 (loader %2)"))
                .arg(Q(current), Q(loader));
        m_writer.Out(Line(line) + "\n");
    }
}

void Reporter::Status(const std::string& text) {
    m_status = text;
    if (m_options.json) m_writer.Json(StatusEvent(text, m_options.serial));
}

void Reporter::Message(const std::string& text) {
    if (m_options.json) m_writer.Json(MessageEvent(text, m_options.serial));
    ErrLine(Tag() + Prefixed(QT_TRANSLATE_NOOP("qrt::cli::Reporter", "message: %1"), Shown(text)));
}

void Reporter::BlocksBegin(int count) {
    m_blockCount = count;
    m_blocksDone = 0;
    m_lastPlainTenth = 0;
    m_inBlocks = true;
    m_blocksStart = Clock::now();
    if (m_options.json) {
        m_writer.Json(BlocksEvent(count, m_options.serial));
        return;
    }
    if (Several() || m_options.quiet) return;
    if (m_options.errIsTerminal) {
        DrawBar(true);
    } else {
        m_writer.Err(Line(
            TrCounted(QT_TRANSLATE_N_NOOP("qrt::cli::Reporter", "Writing %1 blocks of %2 bytes."),
                      count)
                .arg(count)
                .arg(protocol::kBlockSize)));
    }
}

void Reporter::BlockWritten(int index) {
    m_blocksDone = index + 1;
    if (m_options.json) {
        m_writer.Json(BlockEvent(index, m_blockCount, m_options.serial));
        return;
    }
    if (!Progress()) return;
    if (Bars()) {
        // A device of several is drawn among the command's bars.
        DrawBar(m_blocksDone == m_blockCount);
        return;
    }
    // Plain lines at every tenth of the way, so a log keeps a readable trail: a single device's
    // last one too, while a device of several stops at its last tenth.
    const int tenth = m_blockCount > 0 ? 10 * m_blocksDone / m_blockCount : 10;
    if (Several()) {
        if (tenth > m_lastPlainTenth) {
            m_lastPlainTenth = tenth;
            m_writer.Err(Tag() + ProgressLine(m_blocksDone, m_blockCount, Elapsed(m_created)));
        }
    } else if (tenth > m_lastPlainTenth || m_blocksDone == m_blockCount) {
        m_lastPlainTenth = tenth;
        m_writer.Err(ProgressLine(m_blocksDone, m_blockCount, Elapsed(m_blocksStart)));
    }
}

void Reporter::BlocksEnd() {
    if (m_writer.LineShown()) {
        DrawBar(true);
        m_writer.EndLine();
    }
    m_inBlocks = false;
}

void Reporter::Tick() { DrawBar(false); }

void Reporter::Warning(const Text& text) {
    if (m_options.json) m_writer.Json(WarningEvent(text, m_options.serial));
    ErrLine(Tag() + WarningLine(text));
}

void Reporter::Result(Command command, const Outcome& outcome, LoaderSession::State state,
                      const DeviceVersions* versions, int failedBlock, int lastBlock,
                      const std::string& serial) {
    const QString shownSerial = Q(DisplayText(serial));
    // A bar left by a failed upload stays at its last position, as the window's does.
    BlocksEnd();
    const bool ok = outcome.code == ExitCode::Success;
    if (m_options.json) {
        ResultFields result;
        result.command = command;
        result.exit = outcome.code;
        result.error = outcome.sentence.Written();
        result.state = state;
        result.status = m_status;
        result.serial = serial;
        result.serialNullWhenEmpty = true;
        result.detail = outcome.detail.Written();
        result.failedBlock = failedBlock;
        if (outcome.code == ExitCode::Interrupted && command == Command::Upload) {
            result.lastAcknowledgedBlock = std::max(lastBlock, -1);
        }
        m_writer.Json(ResultEvent(result));
    }
    if (!ok) {
        m_writer.Err(ErrorLine(outcome.sentence));
        if (!outcome.detail.Empty()) m_writer.Err("  " + Shown(outcome.detail));
        if (!m_status.empty()) m_writer.Err(StatusLine(m_status));
        if (!serial.empty()) {
            m_writer.Err(
                Line(Tr(QT_TRANSLATE_NOOP("qrt::cli::Reporter", "device: %1")).arg(shownSerial)));
        }
        // A run that succeeded but lost some of its output still says what it did.
        if (outcome.code != ExitCode::OutputIncomplete) return;
    }
    if (m_options.json) return;
    const QString current =
        Q(versions ? Version(versions->currentMajor, versions->currentMinor) : "?");
    QString line;
    if (command == Command::Info) {
        line = serial.empty()
                   ? Tr(QT_TRANSLATE_NOOP("qrt::cli::Reporter",
                                          "The device was left at version %1 and restarted."))
                         .arg(current)
                   : Tr(QT_TRANSLATE_NOOP("qrt::cli::Reporter",
                                          "The device %1 was left at version %2 and restarted."))
                         .arg(shownSerial, current);
    } else {
        line = serial.empty()
                   ? TrCounted(QT_TRANSLATE_N_NOOP("qrt::cli::Reporter",
                                                   "Upload complete: %1 blocks written and "
                                                   "checked; the device now reports version %2 "
                                                   "and was restarted."),
                               m_blockCount)
                         .arg(m_blockCount)
                         .arg(current)
                   : TrCounted(QT_TRANSLATE_N_NOOP("qrt::cli::Reporter",
                                                   "Upload complete: %1 blocks written and "
                                                   "checked; the device %2 now reports version "
                                                   "%3 and was restarted."),
                               m_blockCount)
                         .arg(QString::number(m_blockCount), shownSerial, current);
    }
    std::string text = Line(line) + "\n";
    if (!m_status.empty()) text += StatusLine(m_status) + "\n";
    m_writer.Out(text);
}

void Reporter::LateFailure(const Text& sentence) { m_writer.Err(ErrorLine(sentence)); }

}  // namespace qrt::cli
