// The command line's face of a loader session.
#include "cli/cli_face.h"

namespace qrt::cli {

namespace {
constexpr int kTickMs = 200;
}

CliFace::CliFace(Reporter& reporter, Text driverName)
    : m_reporter(reporter), m_driverName(std::move(driverName)) {
    m_ticker.setInterval(kTickMs);
    QObject::connect(&m_ticker, &QTimer::timeout, [this] { m_reporter.Tick(); });
}

void CliFace::SetStatus(const std::string& text) { m_reporter.Status(text); }

void CliFace::ShowVersions(const DeviceVersions& versions) { m_reporter.Versions(versions); }

void CliFace::ShowButtons() {
    // The window offers upload and cancel here; the command line's choice was made on its
    // command line.
}

void CliFace::BeginBlocks(int count) {
    m_reporter.BlocksBegin(count);
    m_ticker.start();
}

void CliFace::BlockWritten(int index) { m_reporter.BlockWritten(index); }

void CliFace::EndBlocks() {
    m_ticker.stop();
    m_reporter.BlocksEnd();
}

void CliFace::WaitingForDevice(std::chrono::milliseconds pause) {
    m_reporter.Looking(m_driverName, pause);
}

void CliFace::ShowMessage(const std::string& text) { m_reporter.Message(text); }

}  // namespace qrt::cli
