// Where the command line writes: standard output (human lines or JSON lines, each flushed, and
// the first failure to write them kept) and standard error (lines, and progress bars redrawn in
// place on a terminal: one device's bar on its own line, several devices' bars below the other
// lines). Every command writes through one of these.
#pragma once

#include <QJsonObject>
#include <cstdio>
#include <string>
#include <vector>

namespace qrt::cli {

// How many columns `text` (UTF-8) takes on a terminal: one a character.
std::size_t TextColumns(const std::string& text);
// `text` cut to at most `width` columns, never inside a character.
std::string FitToColumns(const std::string& text, std::size_t width);
// The columns of the terminal `stream` is on (the console's on Windows); COLUMNS where the
// terminal gives no size; 0 when neither says.
std::size_t TerminalColumns(std::FILE* stream);

class OutputWriter {
public:
    OutputWriter(std::FILE* out, std::FILE* err) : m_out(out), m_err(err) {}

    // One JSON object as one line of standard output; scripts follow the run line by line.
    void Json(const QJsonObject& object);
    // Text on standard output as it is (its lines end in newlines), flushed.
    void Out(const std::string& text);
    // A line on standard error above the bars: a device's bar line is cleared first (its owner
    // draws it again), several devices' bars are drawn again below it.
    void Err(const std::string& line);

    // One device's bar, drawn over itself on its line (a carriage return and spaces over what a
    // longer one left, no terminal control codes); EndLine leaves it there with a newline.
    void DrawLine(const std::string& bar);
    void EndLine();
    bool LineShown() const { return m_lineLength > 0; }
    // How wide a bar may be: one column less than standard error's terminal (so the cursor
    // never waits at its edge, where a terminal would wrap), read afresh each time as the
    // window may be resized; 79 when the terminal gives no width. SetColumns fixes it instead.
    std::size_t Columns() const;
    void SetColumns(std::size_t columns) { m_columns = columns; }
    // Several devices' bars, one line each below everything else, redrawn in place; an empty
    // list takes them away.
    void SetBars(std::vector<std::string> bars);

    // Standard output could not take something written to it: the errno of the first failure,
    // 0 while all went out. MarkOutFailed records one found elsewhere (a closed descriptor).
    int OutError() const { return m_outError; }
    void MarkOutFailed(int error);

private:
    // Flushes standard output and records the first failure to write it: a full disk, a closed
    // descriptor or a reader that went away show here at the latest.
    void FlushOut();
    void ClearLine();
    void ClearBars();
    void DrawBars();

    std::FILE* m_out;
    std::FILE* m_err;
    int m_outError = 0;
    std::size_t m_lineLength = 0;  // characters of the bar line on the terminal, 0: none
    std::vector<std::string> m_bars;
    std::size_t m_barsDrawn = 0;  // lines of bars on the terminal below the others
    std::size_t m_columns = 0;    // fixed by SetColumns; 0: the terminal's
};

}  // namespace qrt::cli
