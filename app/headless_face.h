// A face that shows nothing: message boxes are only remembered. For measurements and long runs
// that drive a session's flows without a window.
#pragma once

#include <string>
#include <vector>

#include "app/loader_face.h"

namespace qrt {

class HeadlessFace final : public LoaderFace {
public:
    // Every message box a flow showed, in order.
    std::vector<std::string> messages;

    void SetStatus(const std::string&) override {}
    void ShowVersions(const DeviceVersions&) override {}
    void ShowButtons() override {}
    void BeginBlocks(int) override {}
    void BlockWritten(int) override {}
    void EndBlocks() override {}
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
};

}  // namespace qrt
