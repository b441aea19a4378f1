// The command line's face over the loader's flows: the hooks the window fills with labels, a
// progress bar and message boxes, filled here with lines for a terminal, a log or a script.
#pragma once

#include <QTimer>
#include <functional>
#include <string>

#include "app/loader_session.h"
#include "cli/reporter.h"

namespace qrt::cli {

class CliSession final : public LoaderSession {
public:
    // `driverName`: what the device is looked for through, read after "the".
    CliSession(Pacer& pacer, EventPump& pump, const Release& release, Reporter& reporter,
               std::string driverName);

    // The last step a flow announced ("Greeting", "ReadVers", "WriteMem", ...), or empty.
    const std::string& LastStep() const { return m_lastStep; }
    // Blocks acknowledged so far in the upload.
    int BlocksDone() const { return m_blocksDone; }
    // Runs on the flow's thread each time the flow moves on (a step, a block, a status).
    void SetProgressHook(std::function<void()> hook) { m_progress = std::move(hook); }

protected:
    void SetStatus(const std::string& text) override;
    void ShowVersions(const Versions& versions) override;
    void ShowButtons() override;
    void BeginBlocks(int count) override;
    void BlockWritten(int index) override;
    void EndBlocks() override;
    void FlowStep(const char* step) override;
    void WaitingForDevice(std::chrono::milliseconds pause) override;
    // No box to dismiss: the message becomes a line on standard error and the flow goes on.
    void ShowMessage(const std::string& text) override;

private:
    void Progress() {
        if (m_progress) m_progress();
    }

    Reporter& m_reporter;
    const std::string m_driverName;
    std::string m_lastStep;
    int m_blocksDone = 0;
    std::function<void()> m_progress;
    // While blocks are written, keeps the bar's elapsed time moving when a reply is slow; it
    // fires inside the reply wait, which runs the event loop.
    QTimer m_ticker;
};

}  // namespace qrt::cli
