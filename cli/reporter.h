// What the command line tells its user of one device's run: versions, progress, messages,
// warnings and, for a single device, the result. Human text (results on standard output,
// progress and trouble on standard error, a redrawn bar when standard error is a terminal) or,
// with --json, the JSON events on standard output. Each device of several has a reporter of its
// own over the command's one output writer: its JSON events carry its serial number, its lines
// on standard error its tag ("[QRT00042] "), and its bar is one of the command's.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "app/loader_session.h"
#include "app/outcome.h"
#include "cli/json_events.h"
#include "cli/output.h"

namespace qrt::cli {

// "[##########..........]  130/260  50%  0:01.3": blocks done of the total, the percentage and
// the elapsed time (minutes, seconds and tenths). `barWidth` cells between the brackets.
std::string ProgressLine(int done, int total, std::chrono::milliseconds elapsed, int barWidth = 30);
// The bar as a terminal shows it, fitted to `width` columns: the plain line's bar, counts,
// percentage and elapsed time, then the rate ("98 blocks/s") and the time remaining ("0:02
// left"). What does not fit goes in a fixed order: the bar's cells down to 10, the bar, the
// rate, the elapsed time, the time remaining, the percentage; the counts are cut last, so even
// a width in which nothing fits gives one line, and none is ever longer than `width`.
std::string FittedProgressLine(int done, int total, std::chrono::milliseconds elapsed,
                               std::size_t width);

// "0:01.3", "12:05.0".
std::string ElapsedText(std::chrono::milliseconds elapsed);

// A human line of a kind, as every command writes it: the translated prefix ("error: ",
// "warning: ") with the sentence shown after it.
std::string ErrorLine(const Text& sentence);
// The carried image's line below the versions of one device: its bytes, blocks and SHA-256.
std::string CarriedImageLine(const ImageFacts& image);
// The same at the start of several devices' uploads, with the carried version.
std::string SeveralCarriedImageLine(const std::string& carried, const ImageFacts& image);
std::string WarningLine(const Text& sentence);

class Reporter {
public:
    struct Options {
        bool json = false;
        bool errIsTerminal = false;  // draw bars on standard error instead of plain lines
        bool quiet = false;          // human output without progress or the "looking" line
        std::string carried = {};    // the carried version's text, shown beside the device's
        // The carried image's size, blocks and SHA-256, shown with the versions.
        std::optional<ImageFacts> image = {};
        // One device of several: its serial number, as the device sent it.
        EventSerial serial = {};
    };

    Reporter(OutputWriter& writer, Options options);

    // Before start-up, human output only: where the program looks and for how long.
    void Looking(const Text& driverName, std::chrono::milliseconds wait);
    void Versions(const DeviceVersions& versions);
    void Status(const std::string& text);
    // A message the window would show in a box ("Time out", "Error Write").
    void Message(const std::string& text);
    void BlocksBegin(int count);
    void BlockWritten(int index);
    void BlocksEnd();
    // Redraws a single device's bar with the current elapsed time (between blocks, while a reply
    // is awaited).
    void Tick();
    void Warning(const Text& text);
    // The last line of a single device's run: the outcome, and for a failure its sentence
    // followed by the window's status text when it set one. `lastBlock`: the last acknowledged
    // block, -1 for none; the JSON result of an interrupted run carries it. `serial`: the serial
    // number of the device the run used, named in the result; empty when it used none or it is
    // unknown.
    void Result(Command command, const Outcome& outcome, LoaderSession::State state,
                const DeviceVersions* versions, int failedBlock, int lastBlock = -1,
                const std::string& serial = {});
    // The sentence of a failure found after the result was written (standard output could not
    // take it), on standard error only.
    void LateFailure(const Text& sentence);

    // One device of several: its line among the command's bars ("QRT00042 [###...] ...").
    std::string BarLine() const;
    // Its tag before its lines on standard error ("[QRT00042] ").
    std::string Tag() const;

    int OutError() const { return m_writer.OutError(); }

private:
    using Clock = std::chrono::steady_clock;

    bool Several() const { return m_options.serial.has_value(); }
    // Progress as lines or bars on standard error: not with --json or -q (results and trouble
    // still come).
    bool Progress() const { return !m_options.json && !m_options.quiet; }
    bool Bars() const { return Progress() && m_options.errIsTerminal; }
    std::chrono::milliseconds Elapsed(Clock::time_point since) const;
    void DrawBar(bool force);
    // A line on standard error that must not be torn by the bar.
    void ErrLine(const std::string& text);

    OutputWriter& m_writer;
    Options m_options;
    const Clock::time_point m_created;
    std::string m_status;
    int m_versionsShown = 0;

    int m_blockCount = 0;
    int m_blocksDone = 0;
    int m_lastPlainTenth = 0;
    bool m_inBlocks = false;
    Clock::time_point m_blocksStart{};
    Clock::time_point m_lastDraw{};
};

}  // namespace qrt::cli
