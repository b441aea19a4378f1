// The command line's output writer.
#include "cli/output.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QtGlobal>
#include <cerrno>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace qrt::cli {

namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The width a terminal without a size is taken to have.
constexpr std::size_t kDefaultColumns = 80;

}  // namespace

std::size_t TextColumns(const std::string& text) {
    std::size_t columns = 0;
    for (const char c : text) columns += IsContinuation(c) ? 0 : 1;
    return columns;
}

std::string FitToColumns(const std::string& text, std::size_t width) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsContinuation(text[i])) continue;
        if (columns == width) return text.substr(0, i);
        ++columns;
    }
    return text;
}

std::size_t TerminalColumns(std::FILE* stream) {
#if defined(_WIN32)
    CONSOLE_SCREEN_BUFFER_INFO info;
    const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (console != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(console, &info)) {
        return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
    }
    if (_isatty(_fileno(stream)) == 0) return 0;
#else
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    if (isatty(fileno(stream)) == 0) return 0;
#endif
    // A terminal that reports no size (a serial line, some emulators): what the shell says.
    bool ok = false;
    const int columns = qEnvironmentVariableIntValue("COLUMNS", &ok);
    return ok && columns > 0 && columns < 10000 ? static_cast<std::size_t>(columns) : 0;
}

std::size_t OutputWriter::Columns() const {
    std::size_t columns = m_columns != 0 ? m_columns : TerminalColumns(m_err);
    if (columns == 0) columns = kDefaultColumns;
    return columns - 1;
}

void OutputWriter::MarkOutFailed(int error) {
    if (m_outError == 0) m_outError = error;
}

void OutputWriter::FlushOut() {
    if (std::fflush(m_out) != 0 || std::ferror(m_out)) {
        MarkOutFailed(errno != 0 ? errno : EIO);
        std::clearerr(m_out);
    }
}

void OutputWriter::Json(const QJsonObject& object) {
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + "\n";
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), m_out);
    FlushOut();
}

void OutputWriter::Out(const std::string& text) {
    ClearBars();
    std::fputs(text.c_str(), m_out);
    FlushOut();
    DrawBars();
}

void OutputWriter::Err(const std::string& line) {
    ClearLine();
    ClearBars();
    std::fprintf(m_err, "%s\n", line.c_str());
    std::fflush(m_err);
    DrawBars();
}

void OutputWriter::DrawLine(const std::string& bar) {
    // A line longer than the terminal would wrap, and the carriage return would then redraw
    // only its last part.
    const std::string fitted = FitToColumns(bar, Columns());
    const std::size_t columns = TextColumns(fitted);
    std::string padded = "\r" + fitted;
    if (columns < m_lineLength) padded.append(m_lineLength - columns, ' ');
    std::fputs(padded.c_str(), m_err);
    std::fflush(m_err);
    m_lineLength = columns;
}

void OutputWriter::EndLine() {
    if (m_lineLength == 0) return;
    std::fputc('\n', m_err);
    std::fflush(m_err);
    m_lineLength = 0;
}

void OutputWriter::ClearLine() {
    if (m_lineLength == 0) return;
    std::fprintf(m_err, "\r%*s\r", static_cast<int>(m_lineLength), "");
    m_lineLength = 0;
}

void OutputWriter::SetBars(std::vector<std::string> bars) {
    ClearBars();
    m_bars = std::move(bars);
    DrawBars();
}

void OutputWriter::ClearBars() {
    if (m_barsDrawn == 0) return;
    // Up to the first bar and clear from there to the end of the screen.
    std::fprintf(m_err, "\033[%zuA\r\033[J", m_barsDrawn);
    m_barsDrawn = 0;
}

void OutputWriter::DrawBars() {
    if (m_bars.empty()) return;
    // Each bar on one line of the terminal: a wrapped one would leave the count of lines to go
    // back up to clear them wrong.
    const std::size_t columns = Columns();
    for (const std::string& bar : m_bars)
        std::fprintf(m_err, "%s\n", FitToColumns(bar, columns).c_str());
    m_barsDrawn = m_bars.size();
    std::fflush(m_err);
}

}  // namespace qrt::cli
