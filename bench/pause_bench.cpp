// The link's rhythm as a program of this build keeps it: how long SystemPacer's 5 ms pause really
// lasts, and what a block of an upload costs over the real link thread against the in-process
// simulated device (a chip without a latency timer, so each exchange costs the link's 5 ms pause
// and what the machine adds). Standard library only, so the same program is built for Linux and
// for Windows, where bench/run runs it under Wine beside the Linux one.
//
//   qrt-bench-pauses [--pauses N] [--blocks N]
//
// Prints two lines of key=value fields:
//   pauses way=high-resolution-timer count=200 nominal_ms=5 mean_ms=5.121 max_ms=5.9
//   blocks count=260 wall_ms=1352.1 ms_per_block=5.200 state=ok
// `way` is how the pausing thread's pauses are made (pause_timer.h); a failed upload has
// state=failed and the program ends with 1.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "base/pacer.h"
#include "base/pause_timer.h"
#include "link/usb_thread.h"
#include "loader/loader_client.h"
#include "loader/protocol.h"
#include "loader/release.h"
#include "sim/sim_device.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;
using namespace std::chrono_literals;

// On a thread of its own, as a link thread's first pause is: the way is chosen there.
void TimePauses(int count) {
    std::thread([count] {
        const auto pause = qrt::USBThread::kQueuePoll;
        double total = 0;
        double longest = 0;
        for (int i = 0; i < count; ++i) {
            const auto start = Clock::now();
            qrt::SystemPacer().Sleep(pause);
            const double took = Ms(Clock::now() - start).count();
            total += took;
            longest = std::max(longest, took);
        }
        std::printf("pauses way=%s count=%d nominal_ms=%lld mean_ms=%.3f max_ms=%.3f\n",
                    qrt::PauseKindName(qrt::SystemPauseKind()), count,
                    static_cast<long long>(pause.count()), total / count, longest);
    }).join();
}

// The carried image's first `blocks` blocks written over the link, as the upload writes them,
// after the greeting and a version query.
bool TimeBlocks(int blocks) {
    const qrt::Release release = qrt::CarriedRelease();
    qrt::sim::FaultPlan plan;
    plan.instantChip = true;
    qrt::sim::SimDevice device(plan);
    device.SetLoaderBytes(release.loader);
    qrt::USBThread link(device, qrt::SystemPacer());
    link.SetPriority(qrt::USBThread::Priority::BelowNormal);
    qrt::PlainPump pump;
    int messages = 0;
    qrt::LoaderClient client(qrt::SystemPacer(), pump, release,
                             [&messages](const std::string&) { ++messages; });
    client.AttachLink(&link);
    client.LoadImage();
    link.Start();
    const auto openBy = Clock::now() + 5s;
    while (link.Connected.load(std::memory_order_acquire) == qrt::kFalse && Clock::now() < openBy) {
        std::this_thread::sleep_for(1ms);
    }
    bool ok = link.Connected.load(std::memory_order_acquire) != qrt::kFalse &&
              client.Greet() == qrt::kTrue && client.ReadVers() == qrt::kTrue;
    const int available = client.ImageSize / static_cast<int>(qrt::protocol::kBlockSize);
    blocks = std::min(blocks, available);
    const auto start = Clock::now();
    for (int block = 0; ok && block < blocks; ++block) {
        ok = client.WriteMem(static_cast<std::uint32_t>(block) * qrt::protocol::kBlockSize,
                             static_cast<std::uint8_t>(qrt::protocol::kBlockSize)) == qrt::kTrue;
    }
    const double wall = Ms(Clock::now() - start).count();
    link.Terminate();
    link.WaitFor();
    ok = ok && messages == 0;
    std::printf("blocks count=%d wall_ms=%.1f ms_per_block=%.3f state=%s\n", blocks, wall,
                blocks > 0 ? wall / blocks : 0.0, ok ? "ok" : "failed");
    return ok;
}

int Usage() {
    std::fprintf(stderr, "usage: qrt-bench-pauses [--pauses N] [--blocks N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int pauses = 200;
    int blocks = 260;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--pauses" && i + 1 < argc) {
            pauses = std::atoi(argv[++i]);
        } else if (arg == "--blocks" && i + 1 < argc) {
            blocks = std::atoi(argv[++i]);
        } else {
            return Usage();
        }
    }
    if (pauses < 1 || blocks < 1) return Usage();
    TimePauses(pauses);
    std::fflush(stdout);
    const bool ok = TimeBlocks(blocks);
    std::fflush(stdout);
    return ok ? 0 : 1;
}
