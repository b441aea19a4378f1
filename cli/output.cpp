// The command line's output writer.
#include "cli/output.h"

#include <QByteArray>
#include <QJsonDocument>
#include <cerrno>

namespace qrt::cli {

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
    std::string padded = "\r" + bar;
    if (bar.size() < m_lineLength) padded.append(m_lineLength - bar.size(), ' ');
    std::fputs(padded.c_str(), m_err);
    std::fflush(m_err);
    m_lineLength = bar.size();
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
    for (const std::string& bar : m_bars) std::fprintf(m_err, "%s\n", bar.c_str());
    m_barsDrawn = m_bars.size();
    std::fflush(m_err);
}

}  // namespace qrt::cli
