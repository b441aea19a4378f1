// The flows of the loader, shared by the window, the command line and the headless face.
#include "app/loader_session.h"

#include <algorithm>

#include "app/log_categories.h"
#include "loader/protocol.h"

namespace qrt {

using protocol::RequestKind;

LoaderSession::LoaderSession(LoaderFace& face, Pacer& pacer, EventPump& pump,
                             const Release& release)
    : m_face(face), m_clock(pacer), m_client(pacer, pump, release, [this](const std::string& text) {
          m_face.ShowMessage(text);
      }) {
    // Time-outs go to the qrt.loader category, shown with -vv.
    m_client.SetLog(&LoaderCategoryLog());
}

void LoaderSession::Step(RequestKind step) {
    m_lastStep = step;
    m_face.StepTaken(step);
}

bool LoaderSession::QueryVersions() {
    Step(RequestKind::ReadVers);
    return m_client.ReadVers(&m_versions) != kFalse;
}

LoaderSession::State LoaderSession::StartUp(USBThread& link, std::chrono::milliseconds pause) {
    GivenLink given(link);
    return StartUp(given, pause);
}

LoaderSession::State LoaderSession::StartUp(LinkSource& link, std::chrono::milliseconds pause) {
    if (link.Refused()) return m_state = State::DemoRefused;
    // Created suspended, below normal priority, then started: from here on the link thread looks
    // for the device by itself.
    USBThread* thread = link.CreateThread();
    m_client.AttachLink(thread);
    if (thread) {
        thread->SetPriority(USBThread::Priority::BelowNormal);
        thread->Start();
    }
    try {
        m_client.LoadImage();
    } catch (const LoadError& error) {
        // The error box's full stop, after the text in whatever language it is shown.
        m_imageProblem =
            Text(kImageTextContext, QT_TRANSLATE_NOOP("qrt::LoadError", "%1."), {error.Problem()});
        return m_state = State::ImageFailed;
    }
    if (!thread) {
        // Nothing can reach a device.
        m_face.SetStatus(kTextNoDevice);
        return m_state = State::NoDevice;
    }
    return Decide(pause);
}

LoaderSession::State LoaderSession::Decide(std::chrono::milliseconds pause) {
    m_face.WaitingForDevice(pause);
    // The link thread gets this pause alone to find and open the device; no messages are
    // processed meanwhile (the window is not shown yet). An owner that may stop the flow has
    // the pause taken in short steps, so a stop does not wait for its end.
    if (!m_client.StopAvailable()) {
        m_clock.Sleep(pause);
    } else {
        constexpr std::chrono::milliseconds kStep{20};
        const std::uint32_t start = m_clock.TickCount();
        for (;;) {
            const std::chrono::milliseconds elapsed(m_clock.TickCount() - start);
            if (elapsed >= pause || m_client.StopRequested()) break;
            m_clock.Sleep(std::min(kStep, pause - elapsed));
        }
    }
    if (m_client.StopRequested()) return m_state;
    if (!m_client.Link->Connected.load(std::memory_order_acquire)) {
        m_face.SetStatus(kTextNoDevice);
        return m_state = State::NoDevice;
    }
    Step(RequestKind::Greeting);
    if (!m_client.Greet()) {
        if (m_client.StopRequested()) return m_state;
        // The link broke before the greeting could go out: the device cannot be talked to.
        m_face.SetStatus(kTextNoLinkAtStart);
        return m_state = State::NoLink;
    }
    if (!QueryVersions()) {
        if (m_client.StopRequested()) return m_state;
        m_face.SetStatus(kTextNoLinkAtStart);
        return m_state = State::NoLink;
    }
    m_face.ShowVersions(m_versions);
    m_face.ShowButtons();
    return m_state = State::Ready;
}

int LoaderSession::BlockCount() const {
    return m_client.ImageSize / static_cast<int>(protocol::kBlockSize);
}

void LoaderSession::BlockAcknowledged(int index) {
    m_blocksDone = index + 1;
    m_face.BlockWritten(index);
}

LoaderSession::State LoaderSession::Upload() {
    const int blocks = BlockCount();
    m_state = State::Uploading;
    m_face.BeginBlocks(blocks);
    for (int i = 0; i < blocks; ++i) {
        Step(RequestKind::WriteMem);
        if (!m_client.WriteMem(static_cast<std::uint32_t>(i) * protocol::kBlockSize,
                               static_cast<std::uint8_t>(protocol::kBlockSize))) {
            if (m_client.StopRequested()) return m_state;
            m_failedBlock = i;
            m_state = State::WriteFailed;
            m_face.ShowMessage(kTextErrorWrite);
            return m_state;
        }
        BlockAcknowledged(i);
    }
    m_face.EndBlocks();
    m_state = State::Checking;
    Step(RequestKind::ReadCheck);
    if (!m_client.ReadCheck(m_client.ImageSize)) {
        if (m_client.StopRequested()) return m_state;
        m_face.SetStatus(kTextCheckFailed);
        return m_state = State::CheckFailed;
    }
    m_face.SetStatus(kTextFinished);
    m_state = State::Recording;
    Step(RequestKind::WriteVers);
    // Its outcome is judged by the query below.
    m_recordAcknowledged =
        m_client.WriteVers(m_client.ImageVerMajor, m_client.ImageVerMinor) != kFalse;
    if (m_client.StopRequested()) return m_state;
    if (!QueryVersions()) {
        if (m_client.StopRequested()) return m_state;
        m_face.SetStatus(kTextNoLink);
        return m_state = State::FinishedWithoutRestart;
    }
    m_face.ShowVersions(m_versions);
    // The device answered, but with another version than the one just recorded: the record
    // did not reach it as sent, and the status line must not claim a finished upload.
    const bool carried = m_versions.currentMajor == m_client.ImageVerMajor &&
                         m_versions.currentMinor == m_client.ImageVerMinor;
    if (!carried) m_face.SetStatus(kTextVersionMismatch);
    RequestRestart();
    return m_state = carried ? State::Finished : State::VersionMismatch;
}

void LoaderSession::RequestRestart() {
    Step(RequestKind::Reset);
    m_resetRaised = m_client.Reset();
    m_resetIssued = true;
}

bool LoaderSession::Cancel() {
    // The same requests as the restore on closing; only a silent device is reported here.
    if (Restore()) return true;
    if (!m_client.StopRequested()) m_face.SetStatus(kTextNoLink);
    return false;
}

bool LoaderSession::Restore() {
    if (!QueryVersions()) return false;
    Step(RequestKind::WriteVers);
    m_recordAcknowledged =
        m_client.WriteVers(m_versions.currentMajor, m_versions.currentMinor) != kFalse;
    if (m_client.StopRequested()) return false;
    RequestRestart();
    m_state = State::Restored;
    return true;
}

bool LoaderSession::WaitForRestart(std::chrono::milliseconds bound) {
    if (!RestartPending()) return true;
    return m_client.WaitRequestWritten(bound);
}

bool LoaderSession::RestartPending() const {
    const USBThread* link = m_client.Link;
    return m_resetIssued && link && link->TxRequest.load(std::memory_order_acquire) != kFalse;
}

bool LoaderSession::RestartWritten() const {
    // The acquire of the lowered flag orders the write's outcome recorded before it.
    const USBThread* link = m_client.Link;
    return m_resetRaised && link && link->TxRequest.load(std::memory_order_acquire) == kFalse &&
           link->LastWriteOk();
}

const char* StateName(LoaderSession::State state) {
    switch (state) {
        case LoaderSession::State::Starting:
            return "starting";
        case LoaderSession::State::ImageFailed:
            return "image-failed";
        case LoaderSession::State::NoDevice:
            return "no-device";
        case LoaderSession::State::NoLink:
            return "no-link";
        case LoaderSession::State::Ready:
            return "ready";
        case LoaderSession::State::Uploading:
            return "uploading";
        case LoaderSession::State::WriteFailed:
            return "write-failed";
        case LoaderSession::State::Checking:
            return "checking";
        case LoaderSession::State::CheckFailed:
            return "check-failed";
        case LoaderSession::State::Recording:
            return "recording";
        case LoaderSession::State::Finished:
            return "finished";
        case LoaderSession::State::FinishedWithoutRestart:
            return "finished-without-restart";
        case LoaderSession::State::VersionMismatch:
            return "version-mismatch";
        case LoaderSession::State::Restored:
            return "restored";
        case LoaderSession::State::DemoRefused:
            return "demo-refused";
    }
    return "unknown";
}

}  // namespace qrt
