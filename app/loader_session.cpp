// The flows of the loader, shared by the window and the command line.
#include "app/loader_session.h"

#include <algorithm>

#include "loader/protocol.h"

namespace qrt {

LoaderSession::LoaderSession(Pacer& pacer, EventPump& pump, const Release& release)
    : LoaderClient(pacer, pump, release), m_clock(pacer) {}

bool LoaderSession::QueryVersions() {
    FlowStep("ReadVers");
    if (!ReadVers()) return false;
    // The reply stays in RxBuf until the next good frame; read it at once, with no pumping.
    m_versions.loaderMajor = Link->RxBuf[2].load(std::memory_order_relaxed);
    m_versions.loaderMinor = Link->RxBuf[3].load(std::memory_order_relaxed);
    m_versions.currentMajor = Link->RxBuf[4].load(std::memory_order_relaxed);
    m_versions.currentMinor = Link->RxBuf[5].load(std::memory_order_relaxed);
    return true;
}

LoaderSession::State LoaderSession::StartUp(USBThread& link, std::chrono::milliseconds pause) {
    GivenLink given(link);
    return StartUp(given, pause);
}

LoaderSession::State LoaderSession::StartUp(LinkSource& link, std::chrono::milliseconds pause) {
    if (link.Refused()) return m_state = State::DemoRefused;
    // Created suspended, below normal priority, then started: from here on the link thread looks
    // for the device by itself.
    AttachLink(link.CreateThread());
    if (Link) {
        Link->SetPriority(USBThread::Priority::BelowNormal);
        Link->Start();
    }
    try {
        LoadImage();
    } catch (const LoadError& error) {
        m_imageProblem = std::string(error.what()) + ".";
        return m_state = State::ImageFailed;
    }
    if (!Link) {
        // Nothing can reach a device.
        SetStatus(kTextNoDevice);
        return m_state = State::NoDevice;
    }
    return Decide(pause);
}

LoaderSession::State LoaderSession::Decide(std::chrono::milliseconds pause) {
    WaitingForDevice(pause);
    // The link thread gets this pause alone to find and open the device; no messages are
    // processed meanwhile (the window is not shown yet). An owner that may stop the flow has
    // the pause taken in short steps, so a stop does not wait for its end.
    if (!StopAvailable()) {
        m_clock.Sleep(pause);
    } else {
        constexpr std::chrono::milliseconds kStep{20};
        const std::uint32_t start = m_clock.TickCount();
        for (;;) {
            const std::chrono::milliseconds elapsed(m_clock.TickCount() - start);
            if (elapsed >= pause || StopRequested()) break;
            m_clock.Sleep(std::min(kStep, pause - elapsed));
        }
    }
    if (StopRequested()) return m_state;
    if (!Link->Connected.load(std::memory_order_acquire)) {
        SetStatus(kTextNoDevice);
        return m_state = State::NoDevice;
    }
    FlowStep("Greeting");
    if (!Greet()) {
        if (StopRequested()) return m_state;
        // The link broke before the greeting could go out: the device cannot be talked to.
        SetStatus(kTextNoLinkAtStart);
        return m_state = State::NoLink;
    }
    if (!QueryVersions()) {
        if (StopRequested()) return m_state;
        SetStatus(kTextNoLinkAtStart);
        return m_state = State::NoLink;
    }
    ShowVersions(m_versions);
    ShowButtons();
    return m_state = State::Ready;
}

LoaderSession::State LoaderSession::Upload() {
    const int blocks = ImageSize / static_cast<int>(protocol::kBlockSize);
    m_state = State::Uploading;
    BeginBlocks(blocks);
    for (int i = 0; i < blocks; ++i) {
        FlowStep("WriteMem");
        if (!WriteMem(static_cast<std::uint32_t>(i) * protocol::kBlockSize,
                      static_cast<std::uint8_t>(protocol::kBlockSize))) {
            if (StopRequested()) return m_state;
            m_failedBlock = i;
            m_state = State::WriteFailed;
            ShowMessage(kTextErrorWrite);
            return m_state;
        }
        BlockWritten(i);
    }
    EndBlocks();
    m_state = State::Checking;
    FlowStep("ReadCheck");
    if (!ReadCheck(ImageSize)) {
        if (StopRequested()) return m_state;
        SetStatus(kTextCheckFailed);
        return m_state = State::CheckFailed;
    }
    SetStatus(kTextFinished);
    m_state = State::Recording;
    FlowStep("WriteVers");
    // Its outcome is judged by the query below.
    m_recordAcknowledged = WriteVers(ImageVerMajor, ImageVerMinor) != kFalse;
    if (StopRequested()) return m_state;
    if (!QueryVersions()) {
        if (StopRequested()) return m_state;
        SetStatus(kTextNoLink);
        return m_state = State::FinishedWithoutRestart;
    }
    ShowVersions(m_versions);
    // The device answered, but with another version than the one just recorded: the record
    // did not reach it as sent, and the status line must not claim a finished upload.
    const bool carried =
        m_versions.currentMajor == ImageVerMajor && m_versions.currentMinor == ImageVerMinor;
    if (!carried) SetStatus(kTextVersionMismatch);
    RequestRestart();
    return m_state = carried ? State::Finished : State::VersionMismatch;
}

void LoaderSession::RequestRestart() {
    FlowStep("Reset");
    m_resetRaised = Reset();
    m_resetIssued = true;
}

bool LoaderSession::Cancel() {
    // The same requests as the restore on closing; only a silent device is reported here.
    if (Restore()) return true;
    if (!StopRequested()) SetStatus(kTextNoLink);
    return false;
}

bool LoaderSession::Restore() {
    if (!QueryVersions()) return false;
    FlowStep("WriteVers");
    m_recordAcknowledged = WriteVers(m_versions.currentMajor, m_versions.currentMinor) != kFalse;
    if (StopRequested()) return false;
    RequestRestart();
    m_state = State::Restored;
    return true;
}

bool LoaderSession::RestartPending() const {
    return m_resetIssued && Link && Link->TxRequest.load(std::memory_order_acquire) != kFalse;
}

bool LoaderSession::RestartWritten() const {
    // The acquire of the lowered flag orders the write's outcome recorded before it.
    return m_resetRaised && Link && Link->TxRequest.load(std::memory_order_acquire) == kFalse &&
           Link->LastWriteOk();
}

const char* StateName(LoaderSession::State state) {
    switch (state) {
        case LoaderSession::State::Starting: return "starting";
        case LoaderSession::State::ImageFailed: return "image-failed";
        case LoaderSession::State::NoDevice: return "no-device";
        case LoaderSession::State::NoLink: return "no-link";
        case LoaderSession::State::Ready: return "ready";
        case LoaderSession::State::Uploading: return "uploading";
        case LoaderSession::State::WriteFailed: return "write-failed";
        case LoaderSession::State::Checking: return "checking";
        case LoaderSession::State::CheckFailed: return "check-failed";
        case LoaderSession::State::Recording: return "recording";
        case LoaderSession::State::Finished: return "finished";
        case LoaderSession::State::FinishedWithoutRestart: return "finished-without-restart";
        case LoaderSession::State::VersionMismatch: return "version-mismatch";
        case LoaderSession::State::Restored: return "restored";
        case LoaderSession::State::DemoRefused: return "demo-refused";
    }
    return "unknown";
}

}  // namespace qrt
