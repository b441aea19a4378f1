// The loader's flows with no face at all: nothing is shown and message boxes are only
// remembered. For measurements and long runs that drive the flows without a window.
#pragma once

#include <string>
#include <vector>

#include "app/loader_session.h"

namespace qrt {

class HeadlessSession final : public LoaderSession {
public:
    using LoaderSession::LoaderSession;
    // Every message box a flow showed, in order.
    std::vector<std::string> messages;

protected:
    void SetStatus(const std::string&) override {}
    void ShowVersions(const Versions&) override {}
    void ShowButtons() override {}
    void BeginBlocks(int) override {}
    void BlockWritten(int) override {}
    void EndBlocks() override {}
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
};

}  // namespace qrt
