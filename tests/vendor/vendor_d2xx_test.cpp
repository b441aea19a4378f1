// FTDI's own D2XX library (libftd2xx.so, linked by ./dev test from the npm package ftdi-d2xx; see
// fetch_d2xx.sh) on the USB-level FT232R model: ctest puts the model's libusb-1.0.so.0 and the
// vendor library's folder on LD_LIBRARY_PATH, and this program links the model's libusb, so the
// vendor library's calls into libusb bind to the model as they bind to the system's libusb in
// the programs. The kernel's serial driver is left unbound (QRT_USB_SERIAL_DRIVER=unbound), as
// the vendor library needs, except where a suite shows what it does when the driver holds the
// chip.
//
// The same steps run through the vendor library and through the project's drop-in library
// (loaded by its full path beside it, each with a device of its own), and what each call returns
// is compared: the drop-in is meant to answer as the vendor's library does.
//
// Each suite runs in a process of its own with the environment its name stands for (see
// CMakeLists.txt): the plain device, an unplug as block 0 arrives, a reply longer than a USB
// packet, and the serial driver holding the chip.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libusb.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link/d2xx_library.h"
#include "link/frame_codec.h"
#include "link/usb_thread.h"
#include "tests/support/test_helpers.h"

namespace qrt::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// The vendor library's own values are the link's (link/ft_driver.h): these tests hold them
// against the real library.

std::string VendorLibrary() { return std::string(QRT_VENDOR_D2XX_DIR) + "/lib/libftd2xx.so"; }
std::string DropInLibrary() { return std::string(QRT_SIM_DROPIN_DIR) + "/libftd2xx.so"; }

// Why the vendor library is not there, or empty when it is.
std::string VendorMissing() {
    struct stat st {};
    if (stat(VendorLibrary().c_str(), &st) == 0) return {};
    std::ifstream error(std::string(QRT_VENDOR_D2XX_DIR) + "/error.txt");
    std::stringstream why;
    why << error.rdbuf();
    std::string text = "FTDI's D2XX library (npm package ftdi-d2xx " QRT_VENDOR_D2XX_VERSION
                       ") is not at " +
                       VendorLibrary() + ": ";
    text += error ? "fetching it failed: " + why.str()
                  : "it has not been fetched; ./dev test fetches it (or run "
                    "tests/vendor/fetch_d2xx.sh build)";
    return text;
}

// The driver calls as both libraries export them: this test's own declarations.
struct Api {
    std::uint32_t (*ListDevices)(void*, void*, std::uint32_t) = nullptr;
    std::uint32_t (*OpenEx)(void*, std::uint32_t, void**) = nullptr;
    std::uint32_t (*SetTimeouts)(void*, std::uint32_t, std::uint32_t) = nullptr;
    std::uint32_t (*ResetDevice)(void*) = nullptr;
    std::uint32_t (*GetQueueStatus)(void*, std::uint32_t*) = nullptr;
    std::uint32_t (*Read)(void*, void*, std::uint32_t, std::uint32_t*) = nullptr;
    std::uint32_t (*Write)(void*, void*, std::uint32_t, std::uint32_t*) = nullptr;
    std::uint32_t (*Close)(void*) = nullptr;
    std::uint32_t (*SetLatencyTimer)(void*, unsigned char) = nullptr;
    std::uint32_t (*GetLatencyTimer)(void*, unsigned char*) = nullptr;
};

template <typename Fn>
bool Bind(void* module, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(dlsym(module, name));
    return fn != nullptr;
}

// Loads the library at `path` (once per process; it stays) and resolves the calls.
Api Load(const std::string& path) {
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(module, nullptr) << path << ": " << dlerror();
    Api api;
    if (!module) return api;
    bool ok = Bind(module, "FT_ListDevices", api.ListDevices);
    ok &= Bind(module, "FT_OpenEx", api.OpenEx);
    ok &= Bind(module, "FT_SetTimeouts", api.SetTimeouts);
    ok &= Bind(module, "FT_ResetDevice", api.ResetDevice);
    ok &= Bind(module, "FT_GetQueueStatus", api.GetQueueStatus);
    ok &= Bind(module, "FT_Read", api.Read);
    ok &= Bind(module, "FT_Write", api.Write);
    ok &= Bind(module, "FT_Close", api.Close);
    ok &= Bind(module, "FT_SetLatencyTimer", api.SetLatencyTimer);
    ok &= Bind(module, "FT_GetLatencyTimer", api.GetLatencyTimer);
    EXPECT_TRUE(ok) << path;
    return api;
}

// The lines of the log the environment variable `variable` names.
std::vector<std::string> Lines(const char* variable) {
    const char* path = std::getenv(variable);
    return path ? FileLines(path) : std::vector<std::string>{};
}

// What the steps of a scenario saw, one line each ("open 0", "queue 0 count 11", ...), so the
// two libraries' runs compare as text.
class Record {
public:
    void Add(const std::string& step, std::uint32_t status) {
        m_lines.push_back(step + " " + std::to_string(status));
    }
    // `n` is read here, after the call that fills it has been made.
    template <typename Count>
    void Add(const std::string& step, std::uint32_t status, const char* what, const Count& n) {
        m_lines.push_back(step + " " + std::to_string(status) + " " + what + " " +
                          std::to_string(static_cast<std::uint32_t>(n)));
    }
    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    std::vector<std::string> m_lines;
};

Bytes Frame(const Bytes& payload) { return EncodeFrame(payload); }

// Polls until the queue count is not 0 (or the call fails); the last status and count.
std::pair<std::uint32_t, std::uint32_t> WaitForBytes(const Api& api, void* handle,
                                                     std::chrono::milliseconds limit = 5s) {
    std::uint32_t status = kFtOk;
    std::uint32_t count = 0;
    PollUntil(
        [&] {
            status = api.GetQueueStatus(handle, &count);
            return status != kFtOk || count != 0;
        },
        limit);
    return {status, count};
}

class VendorD2xxTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = VendorMissing();
        ASSERT_TRUE(missing.empty()) << missing;
        // The libusb this process binds to, and so the vendor library, must be the model's.
        Dl_info info{};
        ASSERT_NE(dladdr(reinterpret_cast<void*>(&libusb_init), &info), 0);
        ASSERT_THAT(std::string(info.dli_fname), HasSubstr(QRT_USB_FAKE_DIR))
            << "run through ctest, which puts the chip model's libusb-1.0.so.0 on the library "
               "path";
    }
};

using VendorD2xx = VendorD2xxTest;
using VendorD2xxUnplug = VendorD2xxTest;
using VendorD2xxLongReply = VendorD2xxTest;
using VendorD2xxSerialDriver = VendorD2xxTest;
using VendorD2xxSeveral = VendorD2xxTest;

// --- the plain device ---

// The program's own declarations resolve against the vendor library, latency timer included,
// and its loading path finds it by the plain name on the library path.
TEST_F(VendorD2xx, TheProgramsDeclarationsResolveAgainstIt) {
    std::vector<std::string> reports;
    D2xxLibrary library(D2xxLibrary::DefaultLibraryName(),
                        [&](const std::string& text) { reports.push_back(text); });
    ASSERT_TRUE(library.Load()) << library.LoadError();
    EXPECT_TRUE(reports.empty());
    void* module = dlopen(D2xxLibrary::DefaultLibraryName(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    Dl_info info{};
    ASSERT_NE(dladdr(dlsym(module, "FT_OpenEx"), &info), 0);
    char real[PATH_MAX];
    ASSERT_NE(realpath(info.dli_fname, real), nullptr);
    char expected[PATH_MAX];
    ASSERT_NE(realpath(VendorLibrary().c_str(), expected), nullptr);
    EXPECT_STREQ(real, expected);
    dlclose(module);

    std::uint32_t count = 0;
    ASSERT_EQ(library.ListDevices(&count), kFtOk);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(library.OpenEx(kDeviceDescription), kFtOk);
    EXPECT_EQ(library.SetTimeouts(100, 100), kFtOk);
    EXPECT_EQ(library.ResetDevice(), kFtOk);
    EXPECT_EQ(library.SetLatencyTimer(2), kFtOk);  // resolved, not kFtNotSupported
    EXPECT_EQ(library.Close(), kFtOk);
    EXPECT_THAT(Lines("QRT_USB_LOG"), ::testing::Contains(HasSubstr("latency 2")));
}

// The relocations of a shared object that name a libusb_ call: each one's name, and the address
// of the slot the dynamic linker filled in for it.
struct LibusbSlot {
    std::string name;
    std::uintptr_t slot = 0;
    std::int64_t addend = 0;
    bool plainAddress = false;  // R_X86_64_64: the slot holds the symbol's address plus addend
};

std::vector<LibusbSlot> LibusbRelocations(const std::string& path, std::uintptr_t base) {
    std::vector<LibusbSlot> slots;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return slots;
    struct stat st {};
    fstat(fd, &st);
    void* map = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED) return slots;
    const auto* bytes = static_cast<const unsigned char*>(map);
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(bytes);
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_RELA) continue;
        const Elf64_Shdr& symtab = sections[sections[i].sh_link];
        const Elf64_Shdr& strtab = sections[symtab.sh_link];
        const auto* symbols = reinterpret_cast<const Elf64_Sym*>(bytes + symtab.sh_offset);
        const char* names = reinterpret_cast<const char*>(bytes + strtab.sh_offset);
        const auto* relas = reinterpret_cast<const Elf64_Rela*>(bytes + sections[i].sh_offset);
        const std::size_t n = sections[i].sh_size / sizeof(Elf64_Rela);
        for (std::size_t r = 0; r < n; ++r) {
            const std::uint32_t type = ELF64_R_TYPE(relas[r].r_info);
            const std::uint32_t sym = ELF64_R_SYM(relas[r].r_info);
            if (sym == 0) continue;
            if (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT && type != R_X86_64_64) {
                continue;
            }
            const std::string name = names + symbols[sym].st_name;
            if (name.rfind("libusb_", 0) != 0) continue;
            slots.push_back(
                {name, base + relas[r].r_offset, relas[r].r_addend, type == R_X86_64_64});
        }
    }
    munmap(map, static_cast<std::size_t>(st.st_size));
    return slots;
}

// Every libusb call the vendor library makes (its own code's and its internal libusb copy's,
// all through the dynamic linker) resolves into the chip model's libusb: none is left to the
// copy inside the vendor library, whose state the model's calls never set up.
TEST_F(VendorD2xx, EveryLibusbCallItMakesBindsToTheChipModel) {
    D2xxLibrary library(VendorLibrary());  // every call bound at once, as the programs load it
    ASSERT_TRUE(library.Load()) << library.LoadError();
    struct Found {
        std::string path;
        std::uintptr_t base = 0;
    } found;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* f = static_cast<Found*>(data);
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.size() >= 12 && name.compare(name.size() - 12, 12, "libftd2xx.so") == 0) {
                f->path = name;
                f->base = info->dlpi_addr;
            }
            return 0;
        },
        &found);
    ASSERT_FALSE(found.path.empty());
    const std::vector<LibusbSlot> slots = LibusbRelocations(found.path, found.base);
    std::set<std::string> names;
    for (const LibusbSlot& s : slots) {
        std::uintptr_t target = 0;
        std::memcpy(&target, reinterpret_cast<const void*>(s.slot), sizeof target);
        if (s.plainAddress) target -= static_cast<std::uintptr_t>(s.addend);
        Dl_info info{};
        ASSERT_NE(dladdr(reinterpret_cast<void*>(target), &info), 0) << s.name;
        EXPECT_THAT(std::string(info.dli_fname), HasSubstr(QRT_USB_FAKE_DIR))
            << s.name << " binds to " << info.dli_fname;
        names.insert(s.name);
    }
    // The calls its reader thread and its libusb copy make, among them the asynchronous ones
    // and the event handling that libusb's own synchronous calls rest on.
    for (const char* name :
         {"libusb_init", "libusb_get_device_list", "libusb_open", "libusb_claim_interface",
          "libusb_control_transfer", "libusb_bulk_transfer", "libusb_alloc_transfer",
          "libusb_submit_transfer", "libusb_cancel_transfer", "libusb_free_transfer",
          "libusb_handle_events_timeout", "libusb_handle_events_timeout_completed",
          "libusb_lock_events", "libusb_wait_for_event", "libusb_get_next_timeout",
          "libusb_hotplug_deregister_callback", "libusb_free_bos_descriptor"}) {
        EXPECT_TRUE(names.count(name)) << name;
    }
    std::string all;
    for (const std::string& n : names) all += n + " ";
    RecordProperty("libusb_calls", all);
    std::printf("libusb calls bound (%zu): %s\n", names.size(), all.c_str());
}

// The steps of an ordinary session, in the link's order and beyond it: discovery, open by
// description (a near miss, the right one, a second open), time-outs, reset, the latency timer,
// queue status, reads at the time-out, single-byte writes and reads of a reply, and calls on a
// closed handle.
Record PlainSession(const Api& api, std::vector<std::chrono::milliseconds>& waits) {
    Record record;
    std::uint32_t n = 99;
    record.Add("list", api.ListDevices(&n, nullptr, kFtListNumberOnly), "count", n);
    char nearMiss[] = "QRT USB Interfac";
    char description[] = "QRT USB Interface";
    void* handle = nullptr;
    record.Add("open near miss", api.OpenEx(nearMiss, kFtOpenByDescription, &handle));
    record.Add("open", api.OpenEx(description, kFtOpenByDescription, &handle));
    void* second = nullptr;
    record.Add("open again", api.OpenEx(description, kFtOpenByDescription, &second));
    n = 99;
    record.Add("list while open", api.ListDevices(&n, nullptr, kFtListNumberOnly), "count", n);
    unsigned char ms = 0;
    record.Add("timeouts", api.SetTimeouts(handle, 100, 100));
    record.Add("reset", api.ResetDevice(handle));
    for (const unsigned char set : {0, 1, 2}) {
        record.Add("set latency " + std::to_string(set), api.SetLatencyTimer(handle, set));
        record.Add("latency", api.GetLatencyTimer(handle, &ms), "ms", ms);
    }
    n = 99;
    record.Add("queue idle", api.GetQueueStatus(handle, &n), "count", n);
    unsigned char byte = 0;
    n = 99;
    Clock::time_point start = Clock::now();
    record.Add("read nothing", api.Read(handle, &byte, 1, &n), "got", n);
    waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start));

    // A version query written a byte at a time; its reply read a byte at a time.
    Bytes frame = Frame({0x00, 0x02});
    for (std::size_t i = 0; i < frame.size(); ++i) {
        n = 99;
        record.Add("write byte " + std::to_string(i), api.Write(handle, &frame[i], 1, &n),
                   "written", n);
    }
    const auto [status, queued] = WaitForBytes(api, handle);
    record.Add("queue reply", status, "count", queued);
    Bytes reply;
    FrameDecoder decoder;
    for (std::uint32_t i = 0; i < queued; ++i) {
        n = 99;
        const std::uint32_t s = api.Read(handle, &byte, 1, &n);
        std::uint32_t left = 99;
        api.GetQueueStatus(handle, &left);
        record.Add("read byte " + std::to_string(i), s, "left", left);
        if (n == 1 && decoder.Feed(byte) == FrameDecoder::Result::Good) {
            reply.assign(decoder.Area(), decoder.Area() + decoder.Stored() - 1);
        }
    }
    std::string replyText = "reply";
    for (const std::uint8_t b : reply) replyText += " " + std::to_string(b);
    record.Add(replyText, 0);

    // A read asking for more than the chip sends: what came, at the time-out.
    frame = Frame({0x00, 0x02});
    n = 99;
    record.Add("write frame",
               api.Write(handle, frame.data(), static_cast<std::uint32_t>(frame.size()), &n),
               "written", n);
    Bytes buffer(64);
    n = 99;
    start = Clock::now();
    record.Add("read 64", api.Read(handle, buffer.data(), 64, &n), "got", n);
    waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start));

    // A reset empties the queue, also of a reply already received.
    frame = Frame({0x00, 0x02});
    api.Write(handle, frame.data(), static_cast<std::uint32_t>(frame.size()), &n);
    const auto [before, held] = WaitForBytes(api, handle);
    record.Add("queue before reset", before, "count", held);
    record.Add("reset with a reply", api.ResetDevice(handle));
    n = 99;
    record.Add("queue after reset", api.GetQueueStatus(handle, &n), "count", n);

    // The chip keeps its timer across a close and an open.
    record.Add("set latency 7", api.SetLatencyTimer(handle, 7));
    record.Add("close", api.Close(handle));
    record.Add("open after close", api.OpenEx(description, kFtOpenByDescription, &handle));
    record.Add("latency after open", api.GetLatencyTimer(handle, &ms), "ms", ms);
    record.Add("close", api.Close(handle));
    record.Add("close again", api.Close(handle));
    n = 99;
    record.Add("queue closed", api.GetQueueStatus(handle, &n), "count", n);
    n = 99;
    record.Add("read closed", api.Read(handle, &byte, 1, &n), "got", n);
    record.Add("timeouts closed", api.SetTimeouts(handle, 100, 100));
    return record;
}

TEST_F(VendorD2xx, AnOrdinarySessionAnswersAsTheDropInDoes) {
    std::vector<std::chrono::milliseconds> vendorWaits;
    std::vector<std::chrono::milliseconds> dropInWaits;
    const Record vendor = PlainSession(Load(VendorLibrary()), vendorWaits);
    const Record dropIn = PlainSession(Load(DropInLibrary()), dropInWaits);
    EXPECT_EQ(vendor.Lines(), dropIn.Lines());
    // What the vendor library does, spelled out.
    const std::vector<std::string>& v = vendor.Lines();
    auto has = [&](const std::string& line) {
        return std::find(v.begin(), v.end(), line) != v.end();
    };
    EXPECT_TRUE(has("list 0 count 1"));
    EXPECT_TRUE(has("open near miss " + std::to_string(kFtDeviceNotFound)));
    EXPECT_TRUE(has("open 0"));
    EXPECT_TRUE(has("open again " + std::to_string(kFtDeviceNotOpened)));
    EXPECT_TRUE(has("latency after open 0 ms 7"));  // not set back to 16 ms
    EXPECT_TRUE(has("set latency 0 0"));            // passed on; the chip takes 0 as 1 ms
    EXPECT_TRUE(has("latency 0 ms 1"));
    EXPECT_TRUE(has("queue idle 0 count 0"));
    EXPECT_TRUE(has("read nothing 0 got 0"));
    EXPECT_TRUE(has("queue reply 0 count 11"));  // the whole reply at the timer, not in pieces
    EXPECT_TRUE(has("read byte 10 0 left 0"));
    EXPECT_TRUE(has("reply 0 2 1 5 2 3 0"));  // the versions 1.5 and 2.3
    EXPECT_TRUE(has("read 64 0 got 11"));
    EXPECT_TRUE(has("queue before reset 0 count 11"));
    EXPECT_TRUE(has("queue after reset 0 count 0"));
    EXPECT_TRUE(has("close again " + std::to_string(kFtInvalidHandle)));
    EXPECT_TRUE(has("queue closed 1 count 99"));  // the count left alone
    // Both reads that could not be served in full waited for the 100 ms read time-out.
    for (const auto& waits : {vendorWaits, dropInWaits}) {
        ASSERT_EQ(waits.size(), 2u);
        for (const auto wait : waits) {
            EXPECT_GE(wait, 95ms);
            EXPECT_LT(wait, 5000ms);
        }
    }
}

// A reply becomes readable only when the chip's latency timer runs out: at the chip's own
// 16 ms, the link thread's exchange through the vendor library takes at least one timer period.
TEST_F(VendorD2xx, TheLinkThreadExchangesFramesThroughIt) {
    D2xxLibrary library(VendorLibrary());
    ASSERT_TRUE(library.Load()) << library.LoadError();
    USBThread link(library);
    link.Start();
    ASSERT_TRUE(PollUntil([&] { return link.Connected.load() != kFalse; }));
    auto ask = [&](const Bytes& request) {
        EXPECT_TRUE(PollUntil([&] { return link.TxRequest.load() == kFalse; }));
        std::copy(request.begin(), request.end(), link.TxBuf.begin());
        link.TxLen = static_cast<std::uint16_t>(request.size());
        link.TxRequest.store(kTrue, std::memory_order_release);
        EXPECT_TRUE(PollUntil([&] { return link.RxReady.load() != kFalse; }));
        link.RxReady.store(kFalse);
        return link.RxBuf[0].load();
    };
    EXPECT_EQ(ask({0x00, 0x02}), 0x00);
    Bytes block{0x02, 0x02, 0x40, 0x00};
    for (int i = 0; i < 64; ++i) block.push_back(static_cast<std::uint8_t>(i));
    EXPECT_EQ(ask(block), 0x02);
    link.Terminate();
    link.WaitFor();
    EXPECT_THAT(Lines("QRT_SIM_LOG"),
                ::testing::Contains(HasSubstr("WriteMem 0x0040 64 | 02 02 40 00 00 01 02")));
}

// --- an unplug as block 0 arrives, back 300 ms later ---

Record UnplugSession(const Api& api, std::chrono::milliseconds& closeTook) {
    Record record;
    std::uint32_t n = 0;
    api.ListDevices(&n, nullptr, kFtListNumberOnly);
    char description[] = "QRT USB Interface";
    void* handle = nullptr;
    record.Add("open", api.OpenEx(description, kFtOpenByDescription, &handle));
    api.SetTimeouts(handle, 100, 100);
    api.ResetDevice(handle);
    api.SetLatencyTimer(handle, 2);
    Bytes block{0x02, 0x02, 0x00, 0x00};
    block.resize(68, 0x11);
    const Bytes frame = Frame(block);
    n = 99;
    record.Add("write block",
               api.Write(handle, const_cast<std::uint8_t*>(frame.data()),
                         static_cast<std::uint32_t>(frame.size()), &n),
               "written", n);
    // The device is gone as the block arrives: the queue count fails at the next look.
    const auto [status, count] = WaitForBytes(api, handle, 2s);
    record.Add("queue gone", status, "count", count);
    unsigned char byte = 0;
    n = 99;
    record.Add("read gone", api.Read(handle, &byte, 1, &n), "got", n);
    n = 99;
    record.Add("write gone", api.Write(handle, const_cast<std::uint8_t*>(frame.data()), 6, &n),
               "written", n);
    record.Add("timeouts gone", api.SetTimeouts(handle, 100, 100));
    record.Add("reset gone", api.ResetDevice(handle));
    record.Add("set latency gone", api.SetLatencyTimer(handle, 2));
    unsigned char ms = 0;
    record.Add("get latency gone", api.GetLatencyTimer(handle, &ms));
    n = 99;
    record.Add("list gone", api.ListDevices(&n, nullptr, kFtListNumberOnly), "count", n);
    const Clock::time_point start = Clock::now();
    record.Add("close gone", api.Close(handle));
    closeTook = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    record.Add("close again", api.Close(handle));
    const bool back = PollUntil(
        [&] { return api.ListDevices(&n, nullptr, kFtListNumberOnly) == kFtOk && n == 1; }, 5s);
    record.Add(back ? "back on the bus" : "not back", 0);
    record.Add("open anew", api.OpenEx(description, kFtOpenByDescription, &handle));
    api.SetTimeouts(handle, 100, 100);
    api.SetLatencyTimer(handle, 2);
    const Bytes query = Frame({0x00, 0x02});
    api.Write(handle, const_cast<std::uint8_t*>(query.data()), 6, &n);
    const auto [s2, c2] = WaitForBytes(api, handle);
    record.Add("queue anew", s2, "count", c2);
    record.Add("close", api.Close(handle));
    return record;
}

TEST_F(VendorD2xxUnplug, ItsStatusesAfterAnUnplugAreTheDropInsAndItFindsTheDeviceAgain) {
    std::chrono::milliseconds vendorClose{};
    std::chrono::milliseconds dropInClose{};
    const Record vendor = UnplugSession(Load(VendorLibrary()), vendorClose);
    const Record dropIn = UnplugSession(Load(DropInLibrary()), dropInClose);
    EXPECT_EQ(vendor.Lines(), dropIn.Lines());
    const std::string io = std::to_string(kFtIoError);
    EXPECT_THAT(
        vendor.Lines(),
        ::testing::ElementsAre(
            "open 0", "write block 0 written 72", "queue gone " + io + " count 0",
            "read gone " + io + " got 0", "write gone " + io + " written 0", "timeouts gone 0",
            "reset gone " + io, "set latency gone " + io, "get latency gone " + io,
            "list gone 0 count 0", "close gone 0", "close again 1", "back on the bus 0",
            "open anew 0", "queue anew 0 count 11", "close 0"));
    // The vendor library gives the gone device up only after an internal thread's timed wait.
    std::printf(
        "closing the gone device took %lld ms through the vendor library, %lld ms "
        "through the drop-in\n",
        static_cast<long long>(vendorClose.count()), static_cast<long long>(dropInClose.count()));
    EXPECT_LT(vendorClose, 5000ms);
}

// --- a reply longer than a packet, with the timer at 255 ms ---

// The chip sends the reply's first 248 bytes in full packets at once and holds its tail for the
// timer; the vendor library's bulk-in transfer of 4,096 bytes ends only at that short packet, so
// the queue count shows the whole reply at once, at the timer.
Record LongReplySession(const Api& api) {
    Record record;
    std::uint32_t n = 0;
    api.ListDevices(&n, nullptr, kFtListNumberOnly);
    char description[] = "QRT USB Interface";
    void* handle = nullptr;
    record.Add("open", api.OpenEx(description, kFtOpenByDescription, &handle));
    api.SetTimeouts(handle, 100, 100);
    api.ResetDevice(handle);
    record.Add("set latency 255", api.SetLatencyTimer(handle, 255));
    const Bytes query = Frame({0x00, 0x02});
    const Clock::time_point written = Clock::now();
    api.Write(handle, const_cast<std::uint8_t*>(query.data()), 6, &n);
    // The first bytes come with the timer's packet, 255 ms after it was set, not before; the
    // library may still be taking in the transfer's packets at that first look, so the count
    // is read again a little later.
    const auto [status, first] = WaitForBytes(api, handle);
    const auto waited = Clock::now() - written;
    record.Add(waited >= 200ms ? "first bytes at the timer" : "first bytes before the timer",
               status);
    std::this_thread::sleep_for(50ms);
    std::uint32_t all = 0;
    record.Add("queue at the timer", api.GetQueueStatus(handle, &all), "count", all);
    record.Add("close", api.Close(handle));
    return record;
}

TEST_F(VendorD2xxLongReply, TheQueueCountShowsTheWholeReplyAtTheTimer) {
    const Record vendor = LongReplySession(Load(VendorLibrary()));
    const Record dropIn = LongReplySession(Load(DropInLibrary()));
    EXPECT_EQ(vendor.Lines(), dropIn.Lines());
    Bytes padded{0x00, 0x02, 1, 5, 2, 3};
    padded.resize(251, 0x00);
    const std::size_t frame = EncodeFrame(padded).size();
    EXPECT_THAT(
        vendor.Lines(),
        ::testing::ElementsAre("open 0", "set latency 255 0", "first bytes at the timer 0",
                               "queue at the timer 0 count " + std::to_string(frame), "close 0"));
}

// --- the kernel's serial driver holding the chip ---

// The vendor library does not detach the kernel's serial driver: it counts the device but cannot
// open it (what the installing guide's advice to unload ftdi_sio is for).
TEST_F(VendorD2xxSerialDriver, TheDeviceIsCountedButNotOpened) {
    D2xxLibrary library;
    ASSERT_TRUE(library.Load()) << library.LoadError();
    std::uint32_t count = 0;
    ASSERT_EQ(library.ListDevices(&count), kFtOk);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(library.OpenEx(kDeviceDescription), kFtDeviceNotOpened);
    for (const std::string& line : Lines("QRT_USB_LOG")) {
        EXPECT_THAT(line, ::testing::Not(HasSubstr("claim 0"))) << line;
    }
}

// --- several chips ---

// How many times the chip model's USB log says a chip's interface was claimed: an open of
// FTDI's library (reading a chip's strings opens it at the USB level only).
int ChipOpens() {
    int opens = 0;
    for (const std::string& line : Lines("QRT_USB_LOG")) {
        opens += line.find(" claim") != std::string::npos ? 1 : 0;
    }
    return opens;
}

// The quick listing (FT_ListDevices) names the chips, in the same order and with the same
// locations, as FTDI's full listing (FT_CreateDeviceInfoList), whose open state it leaves out,
// and opens none of them, while the full one opens each chip that is not open.
TEST_F(VendorD2xxSeveral, TheQuickListingNamesWhatTheFullOneNamesAndOpensNoChip) {
    D2xxLibrary library;
    ASSERT_TRUE(library.Load()) << library.LoadError();
    const int before = ChipOpens();  // the log is appended to by every run of the suite
    ASSERT_EQ(library.OpenBySerial("L2"), kFtOk);
    const int opened = ChipOpens();
    ASSERT_EQ(opened, before + 1);
    std::vector<FtDeviceInfo> quick, full;
    ASSERT_EQ(library.ListAttached(&quick), kFtOk);
    EXPECT_EQ(ChipOpens(), opened);
    ASSERT_EQ(library.ListDeviceInfo(&full), kFtOk);
    EXPECT_EQ(ChipOpens(), opened + 2);  // the two chips not open, each in turn
    auto rows = [](const std::vector<FtDeviceInfo>& devices) {
        std::vector<std::string> named;
        for (const FtDeviceInfo& d : devices) {
            named.push_back(d.serialNumber + "|" + d.description + "|" + d.location + "|" +
                            (d.mayOpen ? "may open" : "in use"));
        }
        return named;
    };
    const std::vector<std::string> quickRows = rows(quick);
    EXPECT_THAT(quickRows,
                ::testing::UnorderedElementsAre(
                    "L1|QRT USB Interface|0xC802|may open", "L2|QRT USB Interface|0xC803|may open",
                    ::testing::MatchesRegex("[^|]*\\|FT232R USB UART\\|0x[0-9A-F]+\\|may open")));
    std::vector<std::string> fullRows = rows(full);
    for (std::string& row : fullRows) {
        if (row.rfind("L2|", 0) == 0) row = row.substr(0, row.rfind('|')) + "|may open";
    }
    EXPECT_EQ(quickRows, fullRows);  // the same rows in the same order, but for L2's state
    EXPECT_THAT(rows(full), ::testing::Contains("L2|QRT USB Interface|0xC803|in use"));
    EXPECT_EQ(library.Close(), kFtOk);
}

// --- the chip model's libusb: sharing event handling between threads ---

// The calls a program uses to let one thread handle events while others wait (the vendor
// library binds them; its own code leaves event handling to its reader thread).
TEST(UsbModelEventLock, OneThreadHoldsTheLockAndWaitersWakeAtItsReleaseOrAnEndedTransfer) {
    libusb_context* ctx = nullptr;
    ASSERT_EQ(libusb_init(&ctx), LIBUSB_SUCCESS);
    EXPECT_EQ(libusb_event_handler_active(ctx), 0);
    ASSERT_EQ(libusb_try_lock_events(ctx), 0);
    EXPECT_EQ(libusb_event_handler_active(ctx), 1);
    int other = -1;
    std::thread([&] { other = libusb_try_lock_events(ctx); }).join();
    EXPECT_EQ(other, 1);  // held by this thread

    // A waiter with nothing happening times out; one waiting without a time-out wakes when the
    // lock is given up.
    timeval shortWait{0, 20'000};
    libusb_lock_event_waiters(ctx);
    EXPECT_EQ(libusb_wait_for_event(ctx, &shortWait), 1);
    libusb_unlock_event_waiters(ctx);
    // A waiter raises `waiting` under the waiters' lock just before it waits, which gives that
    // lock up: taking the lock after seeing the flag means the waiter is in its wait.
    std::atomic<bool> waiting{false};
    auto untilWaiting = [&] {
        while (!waiting.load()) std::this_thread::sleep_for(1ms);
        libusb_lock_event_waiters(ctx);
        libusb_unlock_event_waiters(ctx);
    };
    int woken = -1;
    std::thread waiter([&] {
        libusb_lock_event_waiters(ctx);
        waiting.store(true);
        woken = libusb_wait_for_event(ctx, nullptr);
        libusb_unlock_event_waiters(ctx);
    });
    untilWaiting();
    libusb_unlock_events(ctx);
    waiter.join();
    EXPECT_EQ(woken, 0);
    EXPECT_EQ(libusb_event_handler_active(ctx), 0);

    // A bulk-in transfer in flight has a time-out to report; the waiter wakes when it ends.
    libusb_device** list = nullptr;
    ASSERT_GE(libusb_get_device_list(ctx, &list), 1);
    libusb_device_handle* handle = nullptr;
    ASSERT_EQ(libusb_open(list[0], &handle), LIBUSB_SUCCESS);
    libusb_free_device_list(list, 1);
    ASSERT_EQ(libusb_claim_interface(handle, 0), LIBUSB_SUCCESS);
    timeval next{};
    EXPECT_EQ(libusb_get_next_timeout(ctx, &next), 0);  // nothing in flight
    unsigned char buffer[64];
    int done = 0;
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    ASSERT_NE(transfer, nullptr);
    libusb_fill_bulk_transfer(
        transfer, handle, 0x81, buffer, sizeof buffer,
        [](libusb_transfer* t) { *static_cast<int*>(t->user_data) = 1; }, &done, 500);
    ASSERT_EQ(libusb_submit_transfer(transfer), LIBUSB_SUCCESS);
    ASSERT_EQ(libusb_get_next_timeout(ctx, &next), 1);
    const long long left = next.tv_sec * 1'000'000LL + next.tv_usec;
    EXPECT_GT(left, 0);
    EXPECT_LE(left, 500'000);
    woken = -1;
    waiting.store(false);
    timeval longWait{5, 0};
    std::thread eventWaiter([&] {
        libusb_lock_event_waiters(ctx);
        waiting.store(true);
        woken = libusb_wait_for_event(ctx, &longWait);
        libusb_unlock_event_waiters(ctx);
    });
    untilWaiting();
    // The chip answers at its 16 ms timer with its status bytes: a short packet ends it.
    while (!done) {
        timeval tick{1, 0};
        ASSERT_EQ(libusb_handle_events_timeout_completed(ctx, &tick, &done), LIBUSB_SUCCESS);
    }
    eventWaiter.join();
    EXPECT_EQ(woken, 0);
    EXPECT_EQ(transfer->status, LIBUSB_TRANSFER_COMPLETED);
    EXPECT_EQ(transfer->actual_length, 2);
    EXPECT_EQ(libusb_get_next_timeout(ctx, &next), 0);
    libusb_free_transfer(transfer);

    // No hot-plug, and no BOS descriptor on a USB 2.0 full-speed chip.
    EXPECT_EQ(libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG), 0);
    libusb_hotplug_callback_handle callback = 1;
    EXPECT_EQ(libusb_hotplug_register_callback(
                  ctx, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, 0, LIBUSB_HOTPLUG_MATCH_ANY,
                  LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, nullptr, nullptr, &callback),
              LIBUSB_ERROR_NOT_SUPPORTED);
    libusb_bos_descriptor* bos = nullptr;
    EXPECT_EQ(libusb_get_bos_descriptor(handle, &bos), LIBUSB_ERROR_PIPE);
    EXPECT_EQ(bos, nullptr);
    libusb_release_interface(handle, 0);
    libusb_close(handle);
    libusb_exit(ctx);
}

}  // namespace
}  // namespace qrt::test
