// What the several-device commands share.
#include "cli/several_devices.h"

#include <QCoreApplication>

#include "app/translations.h"
#include "base/device_text.h"
#include "cli/record_use.h"
#include "loader/loader_client.h"

namespace qrt::cli {

namespace {

Text Sentence(const char* source, std::vector<Text> args) {
    return Text("qrt::cli::Many", source, std::move(args));
}
Text Value(std::string value) { return Text::Value(std::move(value)); }

// A usage error's two lines, as UsageText makes them.
void SayUsage(OutputWriter& writer, const std::string& problem) {
    std::string text = UsageText(problem);
    text.pop_back();
    writer.Err(text);
}

}  // namespace

ExitCode SayListingProblem(OutputWriter& writer, const RunRequest& request,
                           const DeviceListing::Problem& problem) {
    if (problem.code == ExitCode::Usage) {
        SayUsage(writer, problem.usage);
        return ExitCode::Usage;
    }
    if (request.json) {
        ResultFields result;
        result.command = request.command;
        result.exit = problem.code;
        result.error = problem.sentence.Written();
        writer.Json(ResultEvent(result));
    }
    writer.Err(ErrorLine(problem.sentence));
    return problem.code;
}

bool OpenLogIfAsked(OutputWriter& writer, const RunRequest& request, UploadLog* log) {
    if (request.logFile.empty()) return true;
    std::string why;
    if (log->Open(request.logFile, &why)) return true;
    SayUsage(writer, why);
    return false;
}

void Warn(OutputWriter& writer, bool json, const Text& text) {
    if (json) writer.Json(WarningEvent(text, std::nullopt));
    writer.Err(WarningLine(text));
}

ExitCode OutputChecked(ExitCode code, const OutputWriter& writer) {
    if (code == ExitCode::Success && writer.OutError() != 0) return ExitCode::OutputIncomplete;
    return code;
}

ExitCode Concluded(ExitCode code, const UploadPool::Totals& totals, const OutputWriter& writer,
                   bool recordLost) {
    if (code == ExitCode::Success && (!totals.unlogged.empty() || recordLost)) {
        return ExitCode::OutputIncomplete;
    }
    return OutputChecked(code, writer);
}

void SayUnlogged(OutputWriter& writer, const UploadPool::Totals& totals, const std::string& path) {
    if (totals.unlogged.empty()) return;
    std::vector<std::string> serials;
    for (const std::string& serial : totals.unlogged) serials.push_back(DisplayText(serial));
    writer.Err(ErrorLine(Sentence(
        QT_TRANSLATE_NOOP("qrt::cli::Many",
                          "The log file \"%1\" lacks the lines of %2 (%3), so the record of "
                          "the run there is incomplete."),
        {Value(path), ListText(serials), totals.logProblem})));
}

UploadsView::UploadsView(OutputWriter& writer, const RunRequest& request, std::string carried,
                         bool errIsTerminal, const UploadLog* log)
    : m_writer(writer),
      m_json(request.json),
      m_quiet(request.quiet),
      m_errIsTerminal(errIsTerminal),
      m_bars(errIsTerminal && !request.json && !request.quiet),
      m_carried(std::move(carried)),
      m_log(log) {}

void UploadsView::Started(std::size_t unit, const FtDeviceInfo& device) {
    auto reporter = std::make_unique<Reporter>(m_writer, Reporter::Options{
                                                             .json = m_json,
                                                             .errIsTerminal = m_errIsTerminal,
                                                             .quiet = m_quiet,
                                                             .carried = m_carried,
                                                             .serial = device.serialNumber,
                                                         });
    if (!m_json && !m_quiet && !m_bars) {
        m_writer.Err(reporter->Tag() +
                     QCoreApplication::translate("qrt::cli::Many", "uploading").toStdString());
    }
    m_running.emplace(unit, std::move(reporter));
}

std::vector<std::unique_ptr<UnitResult>> UploadsView::Show(std::deque<PoolEvent> events) {
    std::vector<std::unique_ptr<UnitResult>> ended;
    for (PoolEvent& event : events) {
        const auto found = m_running.find(event.unit);
        if (found == m_running.end()) continue;
        Reporter& reporter = *found->second;
        switch (event.kind) {
            case PoolEvent::Kind::Versions:
                reporter.Versions(event.versions);
                break;
            case PoolEvent::Kind::Blocks:
                reporter.BlocksBegin(event.number);
                break;
            case PoolEvent::Kind::Block:
                reporter.BlockWritten(event.number);
                break;
            case PoolEvent::Kind::Status:
                reporter.Status(event.text);
                break;
            case PoolEvent::Kind::Message:
                reporter.Message(event.text);
                break;
            case PoolEvent::Kind::Done:
                Ended(reporter, *event.result);
                ended.push_back(std::move(event.result));
                m_running.erase(found);
                break;
        }
    }
    UpdateBars();
    return ended;
}

void UploadsView::Ended(const Reporter& reporter, const UnitResult& r) {
    if (r.logged && !*r.logged) {
        // Said for every device whose line is missing, before its result.
        const Text sentence = LogLineLost(m_log->Path(), r.serial, r.logProblem);
        if (m_json) m_writer.Json(WarningEvent(sentence, r.serial));
        m_writer.Err(reporter.Tag() + WarningLine(sentence));
    }
    if (r.recorded && *r.recorded != Kept::Stored) {
        // Said for every unit whose upload is not committed: spooled, or lost to the record.
        const Text sentence = UnitRecordWarning(*r.recorded, r.serial, r.recordProblem);
        if (m_json) m_writer.Json(WarningEvent(sentence, r.serial));
        m_writer.Err(reporter.Tag() + WarningLine(sentence));
    }
    const bool ok = r.outcome.code == ExitCode::Success;
    if (m_json) {
        ResultFields result;
        result.command = Command::Upload;
        result.exit = r.outcome.code;
        result.error = r.outcome.sentence.Written();
        result.state = r.run.facts.state;
        result.status = r.run.status;
        result.serial = r.serial;
        result.location = r.location;
        result.duration = r.run.duration;
        result.failedBlock = r.run.facts.failedBlock;
        result.logged = r.logged;
        if (r.recorded) result.recorded = KeptWord(*r.recorded);
        m_writer.Json(ResultEvent(result));
        return;
    }
    if (ok) {
        const DeviceVersions after =
            r.run.versions.size() > 1 ? r.run.versions.back() : DeviceVersions{};
        m_writer.Err(reporter.Tag() +
                     Shown(Sentence(QT_TRANSLATE_NOOP("qrt::cli::Many", "done: version %1 in %2"),
                                    {Value(VersionText(after.currentMajor, after.currentMinor)),
                                     Value(DurationText(r.run.duration))})));
    } else {
        m_writer.Err(
            reporter.Tag() +
            ErrorLine(r.run.status.empty()
                          ? r.outcome.sentence
                          : Sentence(QT_TRANSLATE_NOOP("qrt::cli::Many", "%1 (status: %2)"),
                                     {r.outcome.sentence, Text(r.run.status)})));
    }
}

void UploadsView::UpdateBars() {
    if (!m_bars) return;
    std::vector<std::string> bars;
    for (const auto& [unit, reporter] : m_running) bars.push_back(reporter->BarLine());
    m_writer.SetBars(std::move(bars));
}

}  // namespace qrt::cli
