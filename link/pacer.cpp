// Real time for the link's pauses and the reply wait's millisecond tick.
#include "link/pacer.h"

#include <thread>

namespace qrt {

namespace {
class RealPacer final : public Pacer {
public:
    void Sleep(std::chrono::milliseconds duration) override {
        std::this_thread::sleep_for(duration);
    }
    std::uint32_t TickCount() override {
        using namespace std::chrono;
        auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
    }
};
}  // namespace

Pacer& SystemPacer() {
    static RealPacer pacer;
    return pacer;
}

}  // namespace qrt
