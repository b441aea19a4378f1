// The command line's face over the loader's flows.
#include "cli/cli_session.h"

namespace qrt::cli {

namespace {
constexpr int kTickMs = 200;
}

CliSession::CliSession(Pacer& pacer, EventPump& pump, const Release& release, Reporter& reporter,
                       std::string driverName)
    : LoaderSession(pacer, pump, release),
      m_reporter(reporter),
      m_driverName(std::move(driverName)) {
    m_ticker.setInterval(kTickMs);
    QObject::connect(&m_ticker, &QTimer::timeout, [this] { m_reporter.Tick(); });
}

void CliSession::SetStatus(const std::string& text) {
    m_reporter.Status(text);
    Progress();
}

void CliSession::ShowVersions(const Versions& versions) { m_reporter.Versions(versions); }

void CliSession::ShowButtons() {
    // The window offers upload and cancel here; the command line's choice was made on its
    // command line.
}

void CliSession::BeginBlocks(int count) {
    m_reporter.BlocksBegin(count);
    m_ticker.start();
}

void CliSession::BlockWritten(int index) {
    m_blocksDone = index + 1;
    m_reporter.BlockWritten(index);
    Progress();
}

void CliSession::EndBlocks() {
    m_ticker.stop();
    m_reporter.BlocksEnd();
}

void CliSession::FlowStep(const char* step) {
    m_lastStep = step;
    Progress();
}

void CliSession::WaitingForDevice(std::chrono::milliseconds pause) {
    m_reporter.Looking(m_driverName, pause);
}

void CliSession::ShowMessage(const std::string& text) { m_reporter.Message(text); }

}  // namespace qrt::cli
