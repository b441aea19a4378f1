// The face of a loader session: what the flows show and tell the one who runs them. The window
// (TForm1), the command line and the headless face of the benchmark and the soak each implement
// it; a session holds a reference to its face, and every call comes on the session's thread.
#pragma once

#include <chrono>
#include <string>

#include "loader/loader_client.h"
#include "loader/protocol.h"

namespace qrt {

class LoaderFace {
public:
    virtual ~LoaderFace() = default;

    // The status line (Label8).
    virtual void SetStatus(const std::string& text) = 0;
    // The versions the device reported (Label5, Label3) beside the carried one (Label7).
    virtual void ShowVersions(const DeviceVersions& versions) = 0;
    // Start-up succeeded: upload and cancel are offered (Button1, Button2).
    virtual void ShowButtons() = 0;
    // The upload's blocks: both buttons hidden and the bar shown with `count` as its maximum;
    // then the bar's position after each acknowledged block; then both buttons and the bar
    // hidden.
    virtual void BeginBlocks(int count) = 0;
    virtual void BlockWritten(int index) = 0;
    virtual void EndBlocks() = 0;
    // A modal message box ("Time out", "Error Write"); returns when it has been dismissed.
    virtual void ShowMessage(const std::string& text) = 0;

    // Optional: start-up's pause begins, in which the link thread looks for the device.
    virtual void WaitingForDevice(std::chrono::milliseconds /*pause*/) {}
    // Optional: a flow is about to make this request (for progress output).
    virtual void StepTaken(protocol::RequestKind /*step*/) {}
};

}  // namespace qrt
