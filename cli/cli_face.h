// The command line's face of a loader session: what the window shows in labels, a progress bar
// and message boxes, written here as lines for a terminal, a log or a script.
#pragma once

#include <QTimer>
#include <string>

#include "app/loader_face.h"
#include "cli/reporter.h"

namespace qrt::cli {

class CliFace final : public LoaderFace {
public:
    // `driverName`: what the device is looked for through, read after "the".
    CliFace(Reporter& reporter, Text driverName);

    void SetStatus(const std::string& text) override;
    void ShowVersions(const DeviceVersions& versions) override;
    void ShowButtons() override;
    void BeginBlocks(int count) override;
    void BlockWritten(int index) override;
    void EndBlocks() override;
    // No box to dismiss: the message becomes a line on standard error and the flow goes on.
    void ShowMessage(const std::string& text) override;
    void WaitingForDevice(std::chrono::milliseconds pause) override;

private:
    Reporter& m_reporter;
    const Text m_driverName;
    // While blocks are written, keeps the bar's elapsed time moving when a reply is slow; it
    // fires inside the reply wait, which runs the event loop.
    QTimer m_ticker;
};

}  // namespace qrt::cli
