// The simulated device's fault plan: which misbehaviour of the device or its USB attachment the
// simulation stages, and whether its USB chip is modelled with its latency timer.
//
// Text form: comma-separated items; the empty text is a healthy device. Spaces around an item
// are ignored. Items that stand for a condition may appear once; reply faults and unplug events
// may be repeated with different numbers.
//
//   absent              no device on the bus at all (the driver counts no QRT device)
//   appear-after:MS     the device comes onto the bus MS ms after the simulation starts
//   other-device        another device of the chip family, described "FT232R USB UART", is
//                       attached as well; it is counted but cannot be opened by our description
//   description:TEXT    the device's USB description (product string) is TEXT instead of "QRT
//                       USB Interface", so the programs list it as another device: any bytes,
//                       written as the programs show device strings ("\xNN" a byte, "\\" a
//                       backslash), a comma as "\x2c" and a space as "\x20"
//   silence             the device opens and takes requests but never sends a reply
//   latency:MS          every reply becomes readable MS ms after the request that caused it
//   pieces:N[/MS]       replies become readable N bytes at a time, MS ms apart (default 1 ms)
//   junk                junk bytes with a lone 0x0F (33 0F 44 05 04) come before every reply
//   flood               once open, the device streams zero bytes without end: its receive
//                       queue never runs dry (replies still come whole, ahead of the zeros)
//   badcheck            every check reply carries the check value plus one
//   instant-chip        the USB chip hands every byte to the driver as soon as it arrives, as
//                       if it had no latency timer (the drop-in and in-process device only; the
//                       USB-level chip model always has its timer)
//   unplug-block:K/MS   the device drops off the bus as block K arrives (the block is neither
//                       stored nor answered) and is back on the bus MS ms later
//   unplug-write:N/MS   the device drops off the bus as the N-th frame is written to it
//                       (counting every write from 1: the greeting is write 1); that write fails
//                       and its frame is lost; back on the bus MS ms later
//   FAULT-TARGET:N      one reply spoiled; FAULT is
//                         noreply   the reply is not sent
//                         badsum    the reply frame's checksum is off by one
//                         badack    the reply's first byte (its code) has bit 7 flipped
//                         overlong  the reply is padded with zeros to a 251-byte payload, one
//                                   stored byte more than the link's receive area holds
//                         dup       the reply frame is sent twice
//                         late      the reply comes kLateReply after its request, when the
//                                   command waiting for it has given up
//                       and TARGET selects the request whose reply it is:
//                         block     block write number N, counting from 0 (block i of an
//                                   upload is the one at address i * 64)
//                         vers      version query number N, counting from 1
//                         check     check query number N, counting from 1
//                         record    version record write number N, counting from 1
//                         reply     reply number N of any kind, counting from 1 (every request
//                                   that the loader answers counts, whether or not a fault
//                                   suppresses its reply)
//
// Examples: "noreply-block:100" (block 100 is never acknowledged), "noreply-vers:2" (the
// version query after the record write, the second of a run, goes unanswered),
// "unplug-block:10/300,latency:2".
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrt::sim {

struct FaultPlan {
    enum class ReplyFault { NoReply, BadChecksum, BadAck, Overlong, Duplicate, Late };
    enum class Target { Block, Vers, Check, Record, Reply };

    struct ReplyRule {
        ReplyFault fault = ReplyFault::NoReply;
        Target target = Target::Block;
        // Block writes count from 0, every other target from 1.
        std::uint32_t number = 0;
        bool operator==(const ReplyRule&) const = default;
    };

    struct UnplugRule {
        std::uint32_t block = 0;  // counting from 0
        std::chrono::milliseconds backAfter{0};
        bool operator==(const UnplugRule&) const = default;
    };

    struct WriteUnplugRule {
        std::uint32_t write = 1;  // counting every write from 1
        std::chrono::milliseconds backAfter{0};
        bool operator==(const WriteUnplugRule&) const = default;
    };

    bool absent = false;
    std::chrono::milliseconds appearAfter{0};
    bool otherDevice = false;
    std::optional<std::string> description;  // the device's own, when the plan gives one
    bool silence = false;
    std::chrono::milliseconds latency{0};
    std::uint32_t pieceSize = 0;  // 0: a reply becomes readable whole
    std::chrono::milliseconds pieceGap{kDefaultPieceGap};
    bool junk = false;
    bool flood = false;
    bool badCheck = false;
    bool instantChip = false;
    std::vector<UnplugRule> unplugs;
    std::vector<WriteUnplugRule> writeUnplugs;
    std::vector<ReplyRule> replyRules;

    static constexpr std::chrono::milliseconds kDefaultPieceGap{1};
    // What the extra device of the chip family calls itself (the chip's factory description).
    static constexpr const char* kOtherDeviceDescription = "FT232R USB UART";
    // Sent before every reply frame under "junk": a stray byte, a lone start byte, another
    // stray byte and a stray escape and end byte. It never ends in a start byte, so the frame's
    // own start pair still opens the frame.
    static constexpr std::array<std::uint8_t, 5> kJunk{0x33, 0x0F, 0x44, 0x05, 0x04};
    // How much later than at once a "late" reply comes: past the 1,000 ms the loader's commands
    // wait for a reply.
    static constexpr std::chrono::milliseconds kLateReply{1500};
    // What a flooding device streams, and how many such bytes its queue status reports waiting
    // behind the readable replies.
    static constexpr std::uint8_t kFloodByte = 0x00;
    static constexpr std::uint32_t kFloodBacklog = 4096;

    // True when some rule spoils the reply to `target` number `number` with `fault`.
    bool Has(ReplyFault fault, Target target, std::uint32_t number) const;
    // True for the plan of a healthy device (the empty text).
    bool Healthy() const { return *this == FaultPlan{}; }

    // Parses the text form. On failure returns nothing and, when `error` is given, stores one
    // sentence naming the offending item.
    static std::optional<FaultPlan> Parse(std::string_view text, std::string* error);
    // The text form, items in a fixed order; Parse(ToString()) gives the same plan.
    std::string ToString() const;
    // The text form explained, for a program's --help.
    static std::string Help();

    bool operator==(const FaultPlan&) const = default;
};

}  // namespace qrt::sim
