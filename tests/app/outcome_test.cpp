// The command line's judgement of a run, from its facts alone: the decisions it takes on the
// back-end in use, on the step start-up ended at and on the request an interrupt came after.
#include "app/outcome.h"

#include <gtest/gtest.h>

namespace qrt {
namespace {

using State = LoaderSession::State;
using protocol::RequestKind;

bool Says(const Outcome& outcome, const std::string& words) {
    return outcome.sentence.Written().find(words) != std::string::npos;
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
