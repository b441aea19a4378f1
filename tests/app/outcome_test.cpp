// The judgement of a device's run from its facts alone: every end state against whether the
// restart was written and the record acknowledged, an interrupt and a lost output over each of
// them, and the decisions it takes on the back-end in use, on the step start-up ended at and on
// the request an interrupt came after.
#include "app/outcome.h"

#include <gtest/gtest.h>

namespace qrt {
namespace {

using State = LoaderSession::State;
using protocol::RequestKind;

bool Says(const Outcome& outcome, const std::string& words) {
    return outcome.sentence.Written().find(words) != std::string::npos;
}

// One end state of a flow: its exit code and a part of its sentence with the restart written
// or not (first index) and the record acknowledged or not (second).
struct EndRow {
    Command command;
    State state;
    ExitCode code[2][2];
    const char* says[2][2];  // "" where the run succeeded: no sentence
};

constexpr ExitCode k0 = ExitCode::Success;
constexpr ExitCode k3 = ExitCode::NoAnswer;
constexpr ExitCode k6 = ExitCode::NoAnswerAfterRecord;
constexpr const char* kUnexpected = "which this program does not expect";

const EndRow kEnds[] = {
    {Command::Upload,
     State::Finished,
     {{k6, k6}, {k0, k0}},
     {{"reports the carried version 2.10, but the restart request could not be sent",
       "reports the carried version 2.10, but the restart request could not be sent"},
      {"", ""}}},
    {Command::Upload,
     State::VersionMismatch,
     {{ExitCode::VersionNotCarried, ExitCode::VersionNotCarried},
      {ExitCode::VersionNotCarried, ExitCode::VersionNotCarried}},
     {{"reports version 78.166, not the carried 2.10, so the record did not reach it as sent, "
       "and the restart request could not be sent",
       "and the restart request could not be sent"},
      {"The device was restarted: run the upload again", "The device was restarted"}}},
    {Command::Upload,
     State::FinishedWithoutRestart,
     {{k6, k6}, {k6, k6}},
     {{"did not answer the version query after it", "did not answer the version query after it"},
      {"did not answer the version query after it", "did not answer the version query after it"}}},
    {Command::Upload,
     State::WriteFailed,
     {{ExitCode::BlockNotAcknowledged, ExitCode::BlockNotAcknowledged},
      {ExitCode::BlockNotAcknowledged, ExitCode::BlockNotAcknowledged}},
     {{"Block 3 of 260 (device address 0x00C0)", "Block 3 of 260 (device address 0x00C0)"},
      {"Block 3 of 260 (device address 0x00C0)", "Block 3 of 260 (device address 0x00C0)"}}},
    {Command::Upload,
     State::CheckFailed,
     {{ExitCode::CheckMismatch, ExitCode::CheckMismatch},
      {ExitCode::CheckMismatch, ExitCode::CheckMismatch}},
     {{"check value of the 16640 bytes", "check value of the 16640 bytes"},
      {"check value of the 16640 bytes", "check value of the 16640 bytes"}}},
    {Command::Upload,
     State::NoLink,
     {{k3, k3}, {k3, k3}},
     {{"did not answer the version query", "did not answer the version query"},
      {"did not answer the version query", "did not answer the version query"}}},
    {Command::Upload,
     State::NoDevice,
     {{ExitCode::NoDevice, ExitCode::NoDevice}, {ExitCode::NoDevice, ExitCode::NoDevice}},
     {{"No QRT USB Interface device was opened within 500 ms",
       "No QRT USB Interface device was opened within 500 ms"},
      {"No QRT USB Interface device was opened within 500 ms",
       "No QRT USB Interface device was opened within 500 ms"}}},
    {Command::Upload,
     State::DemoRefused,
     {{ExitCode::DemoRefused, ExitCode::DemoRefused},
      {ExitCode::DemoRefused, ExitCode::DemoRefused}},
     {{"carries a demonstration image", "carries a demonstration image"},
      {"carries a demonstration image", "carries a demonstration image"}}},
    // Where a flow never ends: a fault of the program, never a success.
    {Command::Upload,
     State::Starting,
     {{k3, k3}, {k3, k3}},
     {{kUnexpected, kUnexpected}, {kUnexpected, kUnexpected}}},
    {Command::Upload,
     State::ImageFailed,
     {{k3, k3}, {k3, k3}},
     {{kUnexpected, kUnexpected}, {kUnexpected, kUnexpected}}},
    {Command::Upload,
     State::Uploading,
     {{k3, k3}, {k3, k3}},
     {{kUnexpected, kUnexpected}, {kUnexpected, kUnexpected}}},
    {Command::Upload,
     State::Checking,
     {{k3, k3}, {k3, k3}},
     {{kUnexpected, kUnexpected}, {kUnexpected, kUnexpected}}},
    {Command::Upload,
     State::Recording,
     {{k3, k3}, {k3, k3}},
     {{kUnexpected, kUnexpected}, {kUnexpected, kUnexpected}}},
    // info's ends: the record rewritten with the device's own version, and the restart.
    {Command::Info,
     State::Restored,
     {{k6, k6}, {k6, k0}},
     {{"did not acknowledge its version record, rewritten with the version it reported (2.3), "
       "within 1 s, and the restart request could not be sent",
       "was rewritten with the version it reported (2.3), but the restart request could not be "
       "sent"},
      {"did not acknowledge its version record, rewritten with the version it reported (2.3), "
       "within 1 s; the restart request was sent",
       ""}}},
    {Command::Info,
     State::Ready,
     {{k3, k3}, {k3, k3}},
     {{"taken before rewriting its version record", "taken before rewriting its version record"},
      {"taken before rewriting its version record", "taken before rewriting its version record"}}},
    {Command::Info,
     State::NoLink,
     {{k3, k3}, {k3, k3}},
     {{"did not answer the version query", "did not answer the version query"},
      {"did not answer the version query", "did not answer the version query"}}},
};

TEST(Outcome, EveryEndStateAgainstTheRestartAndTheRecord) {
    for (const EndRow& row : kEnds) {
        for (const bool restart : {false, true}) {
            for (const bool record : {false, true}) {
                RunFacts facts;
                facts.command = row.command;
                facts.state = row.state;
                facts.restartWritten = restart;
                facts.recordAcknowledged = record;
                facts.failedBlock = 3;
                facts.blockCount = 260;
                facts.imageSize = 16640;
                facts.reportedVersion = row.state == State::VersionMismatch ? "78.166" : "2.3";
                facts.carriedVersion = "2.10";
                facts.driverName = "simulated device";
                SCOPED_TRACE(std::string(CommandName(row.command)) + " " + StateName(row.state) +
                             (restart ? ", restart written" : ", restart not written") +
                             (record ? ", record acknowledged" : ", record not acknowledged"));
                const Outcome outcome = Judge(facts);
                const ExitCode code = row.code[restart][record];
                EXPECT_EQ(outcome.code, code) << outcome.sentence.Written();
                const char* says = row.says[restart][record];
                if (code == ExitCode::Success) {
                    EXPECT_TRUE(outcome.sentence.Empty()) << outcome.sentence.Written();
                } else {
                    EXPECT_TRUE(Says(outcome, says)) << outcome.sentence.Written();
                }
                // A lost output turns only a success into exit code 11; a failure keeps its own.
                facts.outputProblem = Text::Value("standard output could not be written in full");
                EXPECT_EQ(Judge(facts).code,
                          code == ExitCode::Success ? ExitCode::OutputIncomplete : code);
                // An interrupt is exit code 130 whatever the flow had come to.
                facts.interrupted = true;
                EXPECT_EQ(Judge(facts).code, ExitCode::Interrupted);
                EXPECT_FALSE(Judge(facts).sentence.Empty());
            }
        }
    }
}

TEST(Outcome, NoDeviceNamesTheVendorLibraryOnlyWhenItWasInUse) {
    RunFacts facts;
    facts.state = State::NoDevice;
    const std::string hint = "that the FTDI D2XX driver library";
    facts.driverName = "D2XX library libftd2xx.so";
    facts.backEnd = DriverChoice::D2xx;
    EXPECT_EQ(Judge(facts).code, ExitCode::NoDevice);
    EXPECT_TRUE(Says(Judge(facts), hint)) << Judge(facts).sentence.Written();
    facts.driverName = "libftdi1 driver";
    facts.backEnd = DriverChoice::Libftdi;
    EXPECT_FALSE(Says(Judge(facts), hint)) << Judge(facts).sentence.Written();
    facts.driverName = "simulated device";
    facts.backEnd.reset();
    EXPECT_FALSE(Says(Judge(facts), hint)) << Judge(facts).sentence.Written();
}

TEST(Outcome, NoDeviceChosenAmongSeveralOrUncountedIsNotNoDevice) {
    RunFacts facts;
    facts.state = State::NoDevice;
    facts.driverName = "D2XX library libftd2xx.so";
    facts.severalAttached = {"A1", "A\x1b[2J"};
    EXPECT_EQ(Judge(facts).code, ExitCode::UnknownSerial);
    // The serial numbers as they show, never a raw control byte.
    EXPECT_TRUE(Says(Judge(facts), "2 QRT USB Interfaces are attached (A1 and A\\x1b[2J)"))
        << Judge(facts).sentence.Written();
    EXPECT_TRUE(Says(Judge(facts), "--serial")) << Judge(facts).sentence.Written();
    facts.severalAttached.clear();
    facts.unlistedCount = 3;
    EXPECT_EQ(Judge(facts).code, ExitCode::CannotList);
    EXPECT_TRUE(Says(Judge(facts), "The D2XX library libftd2xx.so counts 3 attached devices"))
        << Judge(facts).sentence.Written();
    // An interrupt still says what it is.
    facts.interrupted = true;
    EXPECT_EQ(Judge(facts).code, ExitCode::Interrupted);
}

TEST(Outcome, NoLinkSaysWhetherTheGreetingOrTheQueryFailed) {
    RunFacts facts;
    facts.state = State::NoLink;
    facts.greetingFailed = true;
    EXPECT_EQ(Judge(facts).code, ExitCode::NoAnswer);
    EXPECT_TRUE(Says(Judge(facts), "the greeting could not be sent"))
        << Judge(facts).sentence.Written();
    facts.greetingFailed = false;
    EXPECT_TRUE(Says(Judge(facts), "did not answer the version query"))
        << Judge(facts).sentence.Written();
}

TEST(Outcome, AnInterruptedInfoSaysWhetherTheRecordWasBeingWritten) {
    RunFacts facts;
    facts.command = Command::Info;
    facts.state = State::Ready;
    facts.interrupted = true;
    facts.reportedVersion = "2.3";
    for (const auto step : {RequestKind::Greeting, RequestKind::ReadVers}) {
        facts.lastStep = step;
        EXPECT_EQ(Judge(facts).code, ExitCode::Interrupted);
        EXPECT_TRUE(Says(Judge(facts), "before anything was written"))
            << Judge(facts).sentence.Written();
    }
    facts.lastStep = RequestKind::WriteVers;
    EXPECT_TRUE(Says(Judge(facts),
                     "while the device's version record was rewritten with the "
                     "version it reported (2.3)"))
        << Judge(facts).sentence.Written();
}

}  // namespace
}  // namespace qrt
