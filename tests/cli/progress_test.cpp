// The progress a terminal shows, in this process: the bar with its rate and time remaining
// fitted to the terminal's width (what goes first when it is narrow, never a line longer than
// the width), and several devices' bars redrawn at most every UploadsView::kRedraw and when a
// device ends, each fitted too.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <cstdio>
#include <string>

#include "cli/output.h"
#include "cli/reporter.h"
#include "cli/several_devices.h"

namespace qrt::cli {
namespace {

using namespace std::chrono_literals;

TEST(FittedProgressLine, ShortensInItsOrderAndNeverPassesTheWidth) {
    // Half way after 1.3 s: 100 blocks a second, 1.3 s to go.
    struct Row {
        std::size_t width;
        const char* line;
    } rows[] = {
        {120, "[###############...............] 130/260   50%  0:01.3  100 blocks/s  0:02 left"},
        {79, "[###############...............] 130/260   50%  0:01.3  100 blocks/s  0:02 left"},
        {70, "[##########...........] 130/260   50%  0:01.3  100 blocks/s  0:02 left"},
        {60, "[#####......] 130/260   50%  0:01.3  100 blocks/s  0:02 left"},
        {50, "130/260   50%  0:01.3  100 blocks/s  0:02 left"},
        {39, "130/260   50%  0:01.3  0:02 left"},
        {30, "130/260   50%  0:02 left"},
        {20, "130/260   50%"},
        {10, "130/260"},
        {3, "130"},
        {1, "1"},
    };
    for (const Row& row : rows) {
        const std::string line = FittedProgressLine(130, 260, 1300ms, row.width);
        EXPECT_EQ(line, row.line) << row.width;
        EXPECT_LE(TextColumns(line), row.width) << line;
    }
    // Nothing is written yet: no rate and no time remaining; all written: none remaining.
    EXPECT_EQ(FittedProgressLine(0, 260, 0ms, 79),
              "[..............................]   0/260    0%  0:00.0");
    EXPECT_EQ(FittedProgressLine(260, 260, 2600ms, 79),
              "[##############################] 260/260  100%  0:02.6  100 blocks/s");
    // Every width from none to wide gives one line no longer than it.
    for (std::size_t width = 0; width < 100; ++width) {
        const std::string line = FittedProgressLine(77, 260, 812ms, width);
        EXPECT_LE(TextColumns(line), width);
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
}

TEST(FitToColumns, CutsBetweenCharacters) {
    EXPECT_EQ(FitToColumns("осталось 0:02", 4), "оста");
    EXPECT_EQ(TextColumns("осталось 0:02"), 13u);
    EXPECT_EQ(FitToColumns("abc", 5), "abc");
    EXPECT_EQ(FitToColumns("abc", 0), "");
}

// What the writer put on its standard error.
std::string Written(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    return text;
}

TEST(UploadsViewBars, RedrawAtMostEveryIntervalAndWhenADeviceEnds) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    OutputWriter writer(out, err);
    writer.SetColumns(40);
    RunRequest request;
    UploadsView view(writer, request, "2.10", std::nullopt, true, nullptr);
    auto now = std::chrono::steady_clock::time_point{} + 1h;
    view.SetClock([&now] { return now; });
    for (std::size_t unit = 0; unit < 3; ++unit) {
        FtDeviceInfo device;
        device.serialNumber = "QRT0000" + std::to_string(unit + 1);
        view.Started(unit, device);
    }
    const auto show = [&view](PoolEvent::Kind kind, std::size_t unit, int number) {
        std::deque<PoolEvent> events;
        PoolEvent event;
        event.kind = kind;
        event.unit = unit;
        event.number = number;
        events.push_back(std::move(event));
        view.Show(std::move(events));
    };
    for (std::size_t unit = 0; unit < 3; ++unit) show(PoolEvent::Kind::Blocks, unit, 260);
    // A block event every 10 ms for a second: at most one redraw every 200 ms.
    for (int block = 0; block < 100; ++block) {
        now += 10ms;
        show(PoolEvent::Kind::Block, static_cast<std::size_t>(block % 3), block / 3);
    }
    const std::string during = Written(err);
    // Every redraw starts by going back up over the bars drawn before it.
    const auto redraws = [](const std::string& text) {
        std::size_t count = 0;
        for (std::size_t at = text.find("\033[J"); at != std::string::npos;
             at = text.find("\033[J", at + 1))
            ++count;
        return count;
    };
    EXPECT_GE(redraws(during), 4u);
    EXPECT_LE(redraws(during), 6u);
    // A device's end redraws at once, however soon after the last.
    auto result = std::make_unique<UnitResult>();
    result->serial = "QRT00002";
    PoolEvent done;
    done.kind = PoolEvent::Kind::Done;
    done.unit = 1;
    done.result = std::move(result);
    std::deque<PoolEvent> events;
    events.push_back(std::move(done));
    now += 1ms;
    view.Show(std::move(events));
    const std::string after = Written(err);
    EXPECT_GT(redraws(after), redraws(during));
    // The last redraw shows the two running devices, each line within the 40 columns.
    const std::string last = after.substr(after.rfind("\033[J") + 3);
    static const QRegularExpression kLine("^QRT0000[13] .*$");
    int bars = 0;
    for (const QString& line : QString::fromStdString(last).split('\n', Qt::SkipEmptyParts)) {
        EXPECT_TRUE(kLine.match(line).hasMatch()) << line.toStdString();
        EXPECT_LE(line.size(), 39) << line.toStdString();
        ++bars;
    }
    EXPECT_EQ(bars, 2) << last;
    std::fclose(out);
    std::fclose(err);
}

}  // namespace
}  // namespace qrt::cli
