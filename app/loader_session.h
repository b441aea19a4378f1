// The loader's flows (start-up, upload, cancel, restore on close) in one place. A session holds
// its loader client and a reference to its face (loader_face.h): the window and the command line
// each hold one session and are its face, so both put the same requests on the wire, in the same
// order, with the same time-outs and failure points. Sessions share nothing: several may run
// side by side, one per device, each over its own link thread.
#pragma once

#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "app/link_source.h"
#include "app/loader_face.h"
#include "loader/loader_client.h"
#include "loader/protocol.h"

namespace qrt {

class LoaderSession {
public:
    // The states the window shows (its status line, versions and controls follow them).
    enum class State {
        Starting,
        ImageFailed,  // the carried image or check value could not be loaded
        NoDevice,     // "НЕТ УСТРОЙСТВА"
        NoLink,       // "НЕТ СВЯЗИ"
        Ready,        // versions shown, upload and cancel offered
        Uploading,
        WriteFailed,  // a block was not acknowledged ("Error Write")
        Checking,
        CheckFailed,             // "Ошибка CRC"
        Recording,               // the check passed; the version record is being written
        Finished,                // "ЗАГРУЗКА ЗАВЕРШЕНА", restart requested
        FinishedWithoutRestart,  // "Нет связи" after the record
        // "Ошибка версии": after the record the device reports another version than the carried
        // one (the record did not reach it as sent); the restart is requested as after any answer.
        VersionMismatch,
        Restored,     // record rewritten with the device's own version, restart requested
        DemoRefused,  // a demonstration build met a device reached through a driver:
                      // no link started, nothing sent
    };

    using Versions = DeviceVersions;

    // The status texts, exactly as the window shows them with no translation loaded; a face
    // translates them by their own text (FaceText).
    static constexpr const char* kTextNoDevice =
        QT_TRANSLATE_NOOP("qrt::LoaderSession", "НЕТ УСТРОЙСТВА");
    static constexpr const char* kTextNoLinkAtStart =
        QT_TRANSLATE_NOOP("qrt::LoaderSession", "НЕТ СВЯЗИ");
    static constexpr const char* kTextCheckFailed =
        QT_TRANSLATE_NOOP("qrt::LoaderSession", "Ошибка CRC");
    static constexpr const char* kTextFinished =
        QT_TRANSLATE_NOOP("qrt::LoaderSession", "ЗАГРУЗКА ЗАВЕРШЕНА");
    static constexpr const char* kTextNoLink = QT_TRANSLATE_NOOP("qrt::LoaderSession", "Нет связи");
    static constexpr const char* kTextVersionMismatch =
        QT_TRANSLATE_NOOP("qrt::LoaderSession", "Ошибка версии");
    static constexpr const char* kTextErrorWrite =
        QT_TRANSLATE_NOOP("qrt::LoaderSession", "Error Write");

    // The main thread sleeps this long after starting the link, so the link thread can find and
    // open the device before start-up decides.
    static constexpr std::chrono::milliseconds kStartupPause{500};

    // `face` shows what the flows do; `pacer`, `pump` and `release` are the client's
    // (LoaderClient). All must outlive the session.
    LoaderSession(LoaderFace& face, Pacer& pacer, EventPump& pump, const Release& release);
    LoaderSession(const LoaderSession&) = delete;
    LoaderSession& operator=(const LoaderSession&) = delete;

    // The start-up, once, as the window runs it while it is created:
    // - a refused link (a demonstration build and a device reached through a driver): DemoRefused,
    //   with no link thread started and nothing sent;
    // - otherwise the link thread from `link`: attached, below normal priority, started; then the
    //   carried image and its check value are loaded (ImageFailed when they cannot be, with
    //   ImageProblem() saying why: nothing is sent);
    // - then the pause (no messages processed), Connected read once, the greeting, the version
    //   query: NoDevice, NoLink, or Ready with the versions shown and the buttons offered.
    // Every flow stops where it is, showing nothing more, once a stop is requested
    // (SetStopFlag); the state then says how far it got.
    State StartUp(LinkSource& link, std::chrono::milliseconds pause = kStartupPause);
    // The same over a link thread the caller made and stops itself.
    State StartUp(USBThread& link, std::chrono::milliseconds pause = kStartupPause);
    // The upload flow: every 64-byte block, the check, the record, the query, the restart.
    State Upload();
    // The cancel flow up to closing: query, record with the device's own version, restart.
    // Returns true when the device answered (the caller then closes the window).
    bool Cancel();
    // Restore on closing while the buttons are offered: query, and when answered the record with
    // the device's own version and the restart.
    bool Restore();

    // While a flow's last restart has not gone out, waits for it (pumping messages) for at most
    // `bound`, so the program does not end before it: true once nothing is pending any more.
    bool WaitForRestart(std::chrono::milliseconds bound = protocol::kReplyTimeout);

    // See LoaderClient::SetStopFlag: an owner that may be told to stop sets it before start-up.
    void SetStopFlag(const std::atomic<bool>* stop) { m_client.SetStopFlag(stop); }

    State CurrentState() const { return m_state; }
    // Why the carried image could not be loaded, as one sentence (in ImageFailed).
    const Text& ImageProblem() const { return m_imageProblem; }
    // The last version query's answer (valid once one succeeded).
    const Versions& LastVersions() const { return m_versions; }
    // The request a flow made last (none before the greeting).
    std::optional<protocol::RequestKind> LastStep() const { return m_lastStep; }
    // The upload's blocks: how many the image has, how many were acknowledged so far, and the
    // index of the one that failed (or -1).
    int BlockCount() const;
    int BlocksDone() const { return m_blocksDone; }
    int FailedBlock() const { return m_failedBlock; }
    // True from a Reset until its request has gone out: the program must not end before.
    bool RestartPending() const;
    // The flow's restart request was raised and has gone out whole (the driver took the frame).
    // Ask while the link thread still runs.
    bool RestartWritten() const;
    // The last version record written was acknowledged in time (the flows go on either way).
    bool RecordAcknowledged() const { return m_recordAcknowledged; }

    // The loader client the flows use: its commands, its image and its link.
    LoaderClient& Client() { return m_client; }
    const LoaderClient& Client() const { return m_client; }

private:
    // Start-up's pause and its decision, once the link runs and the image is loaded.
    State Decide(std::chrono::milliseconds pause);
    void Step(protocol::RequestKind step);
    bool QueryVersions();
    void RequestRestart();
    void BlockAcknowledged(int index);

    LoaderFace& m_face;
    Pacer& m_clock;
    LoaderClient m_client;
    State m_state = State::Starting;
    Text m_imageProblem;
    Versions m_versions;
    std::optional<protocol::RequestKind> m_lastStep;
    int m_blocksDone = 0;
    int m_failedBlock = -1;
    bool m_resetIssued = false;
    bool m_resetRaised = false;
    bool m_recordAcknowledged = false;
};

const char* StateName(LoaderSession::State state);

}  // namespace qrt
