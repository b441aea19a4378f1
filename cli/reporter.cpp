// The command line's output: human lines, the terminal's progress bar, and JSON lines.
#include "cli/reporter.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QString>
#include <algorithm>
#include <cerrno>

#include "app/translations.h"
#include "base/device_text.h"
#include "loader/loader_client.h"
#include "loader/protocol.h"

namespace qrt::cli {

namespace {

// The bar is redrawn at most this often: a block takes about 10 ms, and a terminal needs no
// more than a few frames a second to look live.
constexpr std::chrono::milliseconds kRedrawInterval{100};

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::string Version(std::uint8_t major, std::uint8_t minor) { return VersionText(major, minor); }

// The human lines go through the loaded translation, their prefixes ("error:", "status:" ...)
// too; JSON keeps every text as written, so scripts read the same words whatever the language.
QString Tr(const char* text) { return QCoreApplication::translate("qrt::cli::Reporter", text); }
std::string Line(const QString& text) { return text.toStdString(); }
// One line of a kind: the translated prefix with the text shown after it.
std::string Prefixed(const char* pattern, const std::string& shown) {
    return Line(Tr(pattern).arg(Q(shown)));
}
std::string ErrorLine(const Text& sentence) {
    return Prefixed(QT_TRANSLATE_NOOP("qrt::cli::Reporter", "error: %1"), Shown(sentence));
}
std::string StatusLine(const std::string& status) {
    return Prefixed(QT_TRANSLATE_NOOP("qrt::cli::Reporter", "status: %1"), Shown(status));
}

}  // namespace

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

Reporter::Reporter(std::FILE* out, std::FILE* err, Options options)
    : m_out(out), m_err(err), m_options(options) {}

void Reporter::FlushOut() {
    // A full disk, a closed descriptor or a reader that went away show here at the latest.
    if (std::fflush(m_out) != 0 || std::ferror(m_out)) {
        MarkOutFailed(errno != 0 ? errno : EIO);
        std::clearerr(m_out);
    }
}

void Reporter::MarkOutFailed(int error) {
    if (m_outError == 0) m_outError = error;
}

void Reporter::JsonLine(const QJsonObject& object) {
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), m_out);
    std::fputc('\n', m_out);
    // Scripts follow the run line by line.
    FlushOut();
}

std::chrono::milliseconds Reporter::Elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_blocksStart);
}

void Reporter::ErrLine(const std::string& text) {
    const bool redraw = m_barLength > 0;
    ClearBar();
    std::fprintf(m_err, "%s\n", text.c_str());
    if (redraw) DrawBar(true);
    std::fflush(m_err);
}

void Reporter::DrawBar(bool force) {
    if (!m_options.errIsTerminal || m_options.json || m_options.quiet || !m_inBlocks) return;
    const auto now = Clock::now();
    if (!force && now - m_lastDraw < kRedrawInterval) return;
    m_lastDraw = now;
    const std::string line = ProgressLine(m_blocksDone, m_blockCount, Elapsed());
    // Carriage return and spaces over what a longer line left, no terminal control codes.
    std::string padded = "\r" + line;
    if (line.size() < m_barLength) padded.append(m_barLength - line.size(), ' ');
    std::fputs(padded.c_str(), m_err);
    std::fflush(m_err);
    m_barLength = line.size();
}

void Reporter::ClearBar() {
    if (m_barLength == 0) return;
    std::fprintf(m_err, "\r%*s\r", static_cast<int>(m_barLength), "");
    m_barLength = 0;
}

void Reporter::Looking(const std::string& driverName, std::chrono::milliseconds wait) {
    if (m_options.json || m_options.quiet) return;
    const QString line =
        Tr(QT_TRANSLATE_NOOP("qrt::cli::Reporter",
                             "Looking for the QRT USB Interface for %1, using the %2."))
            .arg(Q(DurationText(wait)), Q(driverName));
    std::fprintf(m_err, "%s\n", Line(line).c_str());
    std::fflush(m_err);
}

void Reporter::Versions(const DeviceVersions& v) {
    const std::string loader = Version(v.loaderMajor, v.loaderMinor);
    const std::string current = Version(v.currentMajor, v.currentMinor);
    ++m_versionsShown;
    if (m_options.json) {
        JsonLine({{"event", "versions"},
                  {"loader", Q(loader)},
                  {"current", Q(current)},
                  {"carried", Q(m_options.carried)}});
        return;
    }
    if (m_versionsShown == 1) {
        const QString lines = Tr(QT_TRANSLATE_NOOP("qrt::cli::Reporter",
                                                   "Loader version:  %1\nCurrent version: "
                                                   "%2\nCarried version: %3"))
                                  .arg(Q(loader), Q(current), Q(m_options.carried));
        std::fprintf(m_out, "%s\n", Line(lines).c_str());
    } else {
        const QString line =
            Tr(QT_TRANSLATE_NOOP("qrt::cli::Reporter", "Current version now: %1 (loader %2)"))
                .arg(Q(current), Q(loader));
        std::fprintf(m_out, "%s\n", Line(line).c_str());
    }
    FlushOut();
}

void Reporter::Status(const std::string& text) {
    m_status = text;
    if (m_options.json) JsonLine({{"event", "status"}, {"text", Q(text)}});
}

void Reporter::Message(const std::string& text) {
    if (m_options.json) JsonLine({{"event", "message"}, {"text", Q(text)}});
    ErrLine(Prefixed(QT_TRANSLATE_NOOP("qrt::cli::Reporter", "message: %1"), Shown(text)));
}

void Reporter::BlocksBegin(int count) {
    m_blockCount = count;
    m_blocksDone = 0;
    m_lastPlainTenth = 0;
    m_inBlocks = true;
    m_blocksStart = Clock::now();
    if (m_options.json) {
        JsonLine({{"event", "blocks"},
                  {"count", count},
                  {"size", static_cast<int>(protocol::kBlockSize)}});
        return;
    }
    if (m_options.quiet) return;
    if (m_options.errIsTerminal) {
        DrawBar(true);
    } else {
        const QString line =
            Tr(QT_TRANSLATE_NOOP("qrt::cli::Reporter", "Writing %1 blocks of %2 bytes."))
                .arg(count)
                .arg(protocol::kBlockSize);
        std::fprintf(m_err, "%s\n", Line(line).c_str());
        std::fflush(m_err);
    }
}

void Reporter::BlockWritten(int index) {
    m_blocksDone = index + 1;
    if (m_options.json) {
        JsonLine(
            {{"event", "block"},
             {"index", index},
             {"address", static_cast<int>(static_cast<unsigned>(index) * protocol::kBlockSize)},
             {"done", m_blocksDone},
             {"total", m_blockCount}});
        return;
    }
    if (m_options.quiet) return;
    if (m_options.errIsTerminal) {
        DrawBar(m_blocksDone == m_blockCount);
        return;
    }
    // Plain lines at every tenth of the way, so a log keeps a readable trail.
    const int tenth = m_blockCount > 0 ? 10 * m_blocksDone / m_blockCount : 10;
    if (tenth > m_lastPlainTenth || m_blocksDone == m_blockCount) {
        m_lastPlainTenth = tenth;
        std::fprintf(m_err, "%s\n", ProgressLine(m_blocksDone, m_blockCount, Elapsed()).c_str());
        std::fflush(m_err);
    }
}

void Reporter::BlocksEnd() {
    if (m_barLength > 0) {
        DrawBar(true);
        std::fputc('\n', m_err);
        std::fflush(m_err);
        m_barLength = 0;
    }
    m_inBlocks = false;
}

void Reporter::Tick() { DrawBar(false); }

void Reporter::Warning(const Text& text) {
    if (m_options.json) JsonLine({{"event", "warning"}, {"text", Q(text.Written())}});
    ErrLine(Prefixed(QT_TRANSLATE_NOOP("qrt::cli::Reporter", "warning: %1"), Shown(text)));
}

void Reporter::Result(Command command, const Outcome& outcome, LoaderSession::State state,
                      const DeviceVersions* versions, int failedBlock, int lastBlock,
                      const std::string& serial) {
    const QString shownSerial = Q(DisplayText(serial));
    // A bar left by a failed upload stays at its last position, as the window's does.
    BlocksEnd();
    const bool ok = outcome.code == ExitCode::Success;
    if (m_options.json) {
        QJsonObject result{
            {"event", "result"},
            {"command", CommandName(command)},
            {"exit", static_cast<int>(outcome.code)},
            {"state", StateName(state)},
            {"status", Q(m_status)},
            {"serial", serial.empty() ? QJsonValue() : QJsonValue(shownSerial)},
            {"error", ok ? QJsonValue() : QJsonValue(Q(outcome.sentence.Written()))}};
        if (!outcome.detail.Empty()) result.insert("detail", Q(outcome.detail.Written()));
        if (failedBlock >= 0) result.insert("failedBlock", failedBlock);
        if (outcome.code == ExitCode::Interrupted && command == Command::Upload) {
            result.insert("lastAcknowledgedBlock",
                          lastBlock >= 0 ? QJsonValue(lastBlock) : QJsonValue());
        }
        JsonLine(result);
    }
    if (!ok) {
        std::fprintf(m_err, "%s\n", ErrorLine(outcome.sentence).c_str());
        if (!outcome.detail.Empty()) std::fprintf(m_err, "  %s\n", Shown(outcome.detail).c_str());
        if (!m_status.empty()) std::fprintf(m_err, "%s\n", StatusLine(m_status).c_str());
        if (!serial.empty()) {
            std::fprintf(
                m_err, "%s\n",
                Line(Tr(QT_TRANSLATE_NOOP("qrt::cli::Reporter", "device: %1")).arg(shownSerial))
                    .c_str());
        }
        std::fflush(m_err);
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
                   ? Tr(QT_TRANSLATE_NOOP("qrt::cli::Reporter",
                                          "Upload complete: %1 blocks written and checked; the "
                                          "device now reports version %2 and was restarted."))
                         .arg(m_blockCount)
                         .arg(current)
                   : Tr(QT_TRANSLATE_NOOP("qrt::cli::Reporter",
                                          "Upload complete: %1 blocks written and checked; the "
                                          "device %2 now reports version %3 and was restarted."))
                         .arg(QString::number(m_blockCount), shownSerial, current);
    }
    std::fprintf(m_out, "%s\n", Line(line).c_str());
    if (!m_status.empty()) std::fprintf(m_out, "%s\n", StatusLine(m_status).c_str());
    FlushOut();
}

void Reporter::LateFailure(const Text& sentence) {
    std::fprintf(m_err, "%s\n", ErrorLine(sentence).c_str());
    std::fflush(m_err);
}

}  // namespace qrt::cli
