// What the command line tells its user: versions, progress, messages, the result. Human text
// (results on standard output, progress and trouble on standard error, a redrawn bar when
// standard error is a terminal) or, with --json, one JSON object per line on standard output.
#pragma once

#include <QJsonObject>
#include <chrono>
#include <cstdio>
#include <string>

#include "app/loader_session.h"
#include "cli/outcome.h"

namespace qrt::cli {

// "[##########..........]  130/260  50%  0:01.3": blocks done of the total, the percentage and
// the elapsed time (minutes, seconds and tenths). `barWidth` cells between the brackets.
std::string ProgressLine(int done, int total, std::chrono::milliseconds elapsed, int barWidth = 30);

// "0:01.3", "12:05.0".
std::string ElapsedText(std::chrono::milliseconds elapsed);

class Reporter {
public:
    struct Options {
        bool json = false;
        bool errIsTerminal = false;  // draw a bar on standard error instead of plain lines
        bool quiet = false;          // human output without progress or the "looking" line
        std::string carried;         // the carried version's text, shown beside the device's
    };

    Reporter(std::FILE* out, std::FILE* err, Options options);

    // Before start-up, human output only: where the program looks and for how long.
    void Looking(const std::string& driverName, std::chrono::milliseconds wait);
    void Versions(const DeviceVersions& versions);
    void Status(const std::string& text);
    // A message the window would show in a box ("Time out", "Error Write").
    void Message(const std::string& text);
    void BlocksBegin(int count);
    void BlockWritten(int index);
    void BlocksEnd();
    // Redraws the bar with the current elapsed time (between blocks, while a reply is awaited).
    void Tick();
    void Warning(const Text& text);
    // The last line of a run: the outcome, and for a failure its sentence followed by the
    // window's status text when it set one. `lastBlock`: the last acknowledged block, -1 for
    // none; the JSON result of an interrupted run carries it. `serial`: the serial number of
    // the device the run used, named in the result; empty when it used none or it is unknown.
    void Result(Command command, const Outcome& outcome, LoaderSession::State state,
                const DeviceVersions* versions, int failedBlock, int lastBlock = -1,
                const std::string& serial = {});
    // The sentence of a failure found after the result was written (standard output could not
    // take it), on standard error only.
    void LateFailure(const Text& sentence);

    const std::string& LastStatus() const { return m_status; }
    // Standard output could not take something written to it: the errno of the first failure,
    // 0 while all went out. MarkOutFailed records one found elsewhere (a closed descriptor).
    int OutError() const { return m_outError; }
    void MarkOutFailed(int error);

private:
    using Clock = std::chrono::steady_clock;

    void JsonLine(const QJsonObject& object);
    // Flushes standard output and records the first failure to write it.
    void FlushOut();
    std::chrono::milliseconds Elapsed() const;
    void DrawBar(bool force);
    void ClearBar();
    // A line on standard error that must not be torn by the bar.
    void ErrLine(const std::string& text);

    std::FILE* m_out;
    std::FILE* m_err;
    Options m_options;
    std::string m_status;
    int m_versionsShown = 0;
    int m_outError = 0;

    int m_blockCount = 0;
    int m_blocksDone = 0;
    int m_lastPlainTenth = 0;
    bool m_inBlocks = false;
    Clock::time_point m_blocksStart{};
    Clock::time_point m_lastDraw{};
    std::size_t m_barLength = 0;  // characters of the bar now on the terminal line, 0: none
};

}  // namespace qrt::cli
