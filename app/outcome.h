// How a run of one device ends: the facts it left, judged into an exit code and, for a failure,
// the one sentence that says what happened and what to try. Every exit code of a device's run is
// decided here and nowhere else; the command line ends with it, and the station window shows each
// device's outcome and sentence.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/driver_choice.h"
#include "app/exit_codes.h"
#include "app/loader_session.h"
#include "base/text.h"
#include "loader/protocol.h"

namespace qrt {

class DeviceLink;

enum class Command { Info, Upload, List, Station, Report };
const char* CommandName(Command command);

// What the run left behind, gathered once the flows have returned. One is made for each run (and
// each device of several), so its fields stay grouped by what they say rather than packed.
struct RunFacts {  // NOLINT(clang-analyzer-optin.performance.Padding): grouped by meaning
    Command command = Command::Info;
    LoaderSession::State state = LoaderSession::State::Starting;
    std::chrono::milliseconds wait{LoaderSession::kStartupPause};
    // Start-up ended at the greeting (it was never written), not at the version query.
    bool greetingFailed = false;
    // What the device was looked for through, read after "the": "simulated device",
    // "D2XX library libftd2xx.so", "libftdi1 driver"; and which back-end that was, when the link
    // made one.
    std::string driverName;
    std::optional<DriverChoice> backEnd;
    // Not simulating, and the vendor driver library could not be loaded (DriverLibraryMissing).
    bool driverLibraryMissing = false;
    Text driverProblem;  // the link's own sentence about it
    // A device is attached that this user may not open: the fix, as one sentence; or empty.
    Text accessProblem;
    Text imageProblem;  // why the carried image could not be loaded
    int failedBlock = -1;
    int blockCount = 0;
    int imageSize = 0;
    // How far the flow got: the last request it made and the blocks acknowledged so far.
    std::optional<protocol::RequestKind> lastStep;
    int blocksDone = 0;
    // The last version record was acknowledged in time, and the flow's restart request went out
    // whole; both matter only once a flow has asked for them.
    bool recordAcknowledged = true;
    bool restartWritten = true;
    // The versions the device reported last, the current one as text ("2.3") and the carried
    // one, for the sentences.
    DeviceVersions versions;
    std::string reportedVersion;
    std::string carriedVersion;
    // A signal stopped the run.
    bool interrupted = false;
    // --serial: the serial number asked for; the back-end cannot list devices (decided before
    // anything started); no QRT USB Interface with it was attached when start-up gave up, and
    // the serial numbers of those that were. Without --serial, serialNumber and location are
    // those of the device the link's listing showed the open would take (empty when it cannot
    // list).
    std::string serialNumber;
    std::string location;
    bool cannotList = false;
    bool serialUnknown = false;
    std::vector<std::string> attachedSerials;
    // Without --serial, when start-up gave up: two or more QRT USB Interfaces were attached, so
    // none was opened (their serial numbers); or the driver counted this many devices but could
    // not list them, so it could not tell.
    std::vector<std::string> severalAttached;
    std::uint32_t unlistedCount = 0;
    // What could not be written in full, as one clause ("standard output could not be written
    // in full (No space left on device)"), or empty.
    Text outputProblem;
};

struct Outcome {
    ExitCode code = ExitCode::Success;
    // Written() for output read by scripts, shown through the translation for people.
    Text sentence;  // empty on success
    Text detail;    // optional second line: the underlying problem as reported
};

// True when the run talks to a real device through the vendor library asked for by name
// (--driver d2xx) and that library could not be loaded; with the automatic choice a missing
// vendor library falls back to libftdi1 and is no failure. The one place that decides when a
// missing device means exit code 7 rather than 2.
bool DriverLibraryMissing(const DeviceLink& device);

Outcome Judge(const RunFacts& facts);

// The sentences of the several-device commands' own failures.
// "a", "a and b", "a, b and c".
Text ListText(const std::vector<std::string>& items);
// The back-end cannot list devices (exit code 14): `driverName` read after "the".
Text CannotListSentence(const std::string& driverName);
// --serial names no attached QRT USB Interface (exit code 12). The serial numbers, the one asked
// for among them, appear as every device string does (base/device_text.h).
Text UnknownSerialSentence(const std::string& serialNumber,
                           const std::vector<std::string>& attached);
// No --serial and several QRT USB Interfaces attached (exit code 12), with their serial numbers.
Text SeveralAttachedSentence(const std::vector<std::string>& attached);

// Whether the run opened a device and so could have sent it something: the facts name its serial
// number then.
bool DeviceUsed(const RunFacts& facts);

// What an interrupt leaves the device with, as one sentence: from the flow's state, its last
// step and the blocks acknowledged. Also for the last word of a program that has to end
// without finishing its own output.
Text InterruptedSentence(const RunFacts& facts);

// "500 ms", "2.5 s".
std::string DurationText(std::chrono::milliseconds duration);

}  // namespace qrt
