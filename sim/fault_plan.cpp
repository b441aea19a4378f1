// Parsing and printing of the simulated device's fault plan; the item list is in fault_plan.h.
#include "sim/fault_plan.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "base/device_text.h"
#include "base/text.h"

namespace qrt::sim {

namespace {

struct Name {
    const char* text;
    int value;
};

constexpr Name kFaultNames[] = {
    {"noreply", static_cast<int>(FaultPlan::ReplyFault::NoReply)},
    {"badsum", static_cast<int>(FaultPlan::ReplyFault::BadChecksum)},
    {"badack", static_cast<int>(FaultPlan::ReplyFault::BadAck)},
    {"overlong", static_cast<int>(FaultPlan::ReplyFault::Overlong)},
    {"dup", static_cast<int>(FaultPlan::ReplyFault::Duplicate)},
    {"late", static_cast<int>(FaultPlan::ReplyFault::Late)},
};

constexpr Name kTargetNames[] = {
    {"block", static_cast<int>(FaultPlan::Target::Block)},
    {"vers", static_cast<int>(FaultPlan::Target::Vers)},
    {"check", static_cast<int>(FaultPlan::Target::Check)},
    {"record", static_cast<int>(FaultPlan::Target::Record)},
    {"reply", static_cast<int>(FaultPlan::Target::Reply)},
};

template <std::size_t N>
std::optional<int> Lookup(const Name (&names)[N], std::string_view text) {
    for (const Name& n : names) {
        if (text == n.text) return n.value;
    }
    return std::nullopt;
}

template <std::size_t N>
const char* NameOf(const Name (&names)[N], int value) {
    for (const Name& n : names) {
        if (n.value == value) return n.text;
    }
    return "?";
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A decimal number without sign that fits 32 bits.
std::optional<std::uint32_t> ParseNumber(std::string_view s) {
    std::uint32_t value = 0;
    if (s.empty()) return std::nullopt;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return value;
}

class Parser {
public:
    explicit Parser(std::string* error) : m_error(error) {}

    bool Item(std::string_view item, FaultPlan& plan) {
        // As the programs show device strings: a description may hold any byte.
        m_item = DisplayText(item);
        const std::size_t colon = item.find(':');
        const std::string_view name = item.substr(0, colon);
        const bool hasValue = colon != std::string_view::npos;
        const std::string_view value = hasValue ? item.substr(colon + 1) : std::string_view{};

        if (name == "absent") return Flag(hasValue, plan.absent);
        if (name == "other-device") return Flag(hasValue, plan.otherDevice);
        if (name == "silence") return Flag(hasValue, plan.silence);
        if (name == "junk") return Flag(hasValue, plan.junk);
        if (name == "flood") return Flag(hasValue, plan.flood);
        if (name == "badcheck") return Flag(hasValue, plan.badCheck);
        if (name == "instant-chip") return Flag(hasValue, plan.instantChip);
        if (name == "appear-after") return Millis(hasValue, value, "MS", plan.appearAfter);
        if (name == "latency") return Millis(hasValue, value, "MS", plan.latency);
        if (name == "pieces") return Pieces(hasValue, value, plan);
        if (name == "unplug-block") return Unplug(hasValue, value, plan);
        if (name == "unplug-write") return UnplugWrite(hasValue, value, plan);
        if (name == "description") return Description(hasValue, value, plan);

        const std::size_t dash = name.find('-');
        if (dash != std::string_view::npos) {
            const auto fault = Lookup(kFaultNames, name.substr(0, dash));
            const auto target = Lookup(kTargetNames, name.substr(dash + 1));
            if (fault && target) {
                return ReplyRule(hasValue, value, static_cast<FaultPlan::ReplyFault>(*fault),
                                 static_cast<FaultPlan::Target>(*target), plan);
            }
        }
        return Fail("unknown fault item \"" + m_item + "\"");
    }

private:
    bool Fail(const std::string& why) {
        if (m_error) *m_error = why;
        return false;
    }

    // Conditions may be named once; `name` is the item's name without its value.
    bool Once() {
        const std::string name = m_item.substr(0, m_item.find(':'));
        if (std::find(m_seen.begin(), m_seen.end(), name) == m_seen.end()) {
            m_seen.push_back(name);
            return true;
        }
        return Fail("fault item \"" + name + "\" is given twice");
    }

    bool Flag(bool hasValue, bool& field) {
        if (hasValue) return Fail("fault item \"" + m_item + "\" takes no value");
        if (!Once()) return false;
        field = true;
        return true;
    }

    std::optional<std::uint32_t> Number(std::string_view text) {
        const auto n = ParseNumber(text);
        if (!n)
            Fail("\"" + std::string(text) + "\" in fault item \"" + m_item +
                 "\" is not a whole number from 0 to 4294967295");
        return n;
    }

    bool NeedValue(bool hasValue, const char* syntax) {
        if (hasValue) return true;
        const std::string name = m_item.substr(0, m_item.find(':'));
        return Fail("fault item \"" + m_item + "\" needs a value (" + name + ":" + syntax + ")");
    }

    bool Millis(bool hasValue, std::string_view value, const char* syntax,
                std::chrono::milliseconds& field) {
        if (!NeedValue(hasValue, syntax)) return false;
        if (!Once()) return false;
        const auto n = Number(value);
        if (!n) return false;
        field = std::chrono::milliseconds(*n);
        return true;
    }

    bool Pieces(bool hasValue, std::string_view value, FaultPlan& plan) {
        if (!NeedValue(hasValue, "N[/MS]")) return false;
        if (!Once()) return false;
        const std::size_t slash = value.find('/');
        const auto size = Number(value.substr(0, slash));
        if (!size) return false;
        if (*size == 0) return Fail("fault item \"" + m_item + "\": a piece holds at least 1 byte");
        plan.pieceSize = *size;
        if (slash != std::string_view::npos) {
            const auto gap = Number(value.substr(slash + 1));
            if (!gap) return false;
            plan.pieceGap = std::chrono::milliseconds(*gap);
        }
        return true;
    }

    bool Unplug(bool hasValue, std::string_view value, FaultPlan& plan) {
        if (!NeedValue(hasValue, "K/MS")) return false;
        const std::size_t slash = value.find('/');
        if (slash == std::string_view::npos) {
            return Fail("fault item \"" + m_item +
                        "\" needs the block and the time off the bus (unplug-block:K/MS)");
        }
        const auto block = Number(value.substr(0, slash));
        if (!block) return false;
        const auto back = Number(value.substr(slash + 1));
        if (!back) return false;
        plan.unplugs.push_back({*block, std::chrono::milliseconds(*back)});
        return true;
    }

    bool UnplugWrite(bool hasValue, std::string_view value, FaultPlan& plan) {
        if (!NeedValue(hasValue, "N/MS")) return false;
        const std::size_t slash = value.find('/');
        if (slash == std::string_view::npos) {
            return Fail("fault item \"" + m_item +
                        "\" needs the write and the time off the bus (unplug-write:N/MS)");
        }
        const auto write = Number(value.substr(0, slash));
        if (!write) return false;
        if (*write == 0) return Fail("fault item \"" + m_item + "\": writes count from 1");
        const auto back = Number(value.substr(slash + 1));
        if (!back) return false;
        plan.writeUnplugs.push_back({*write, std::chrono::milliseconds(*back)});
        return true;
    }

    bool Description(bool hasValue, std::string_view value, FaultPlan& plan) {
        if (!NeedValue(hasValue, "TEXT")) return false;
        if (!Once()) return false;
        auto text = ParseDisplayText(value);
        if (!text) {
            return Fail("fault item \"" + m_item +
                        "\" has a backslash that starts no escape: write a byte as \\xNN and a "
                        "backslash as \\\\");
        }
        plan.description = std::move(*text);
        return true;
    }

    bool ReplyRule(bool hasValue, std::string_view value, FaultPlan::ReplyFault fault,
                   FaultPlan::Target target, FaultPlan& plan) {
        if (!NeedValue(hasValue, target == FaultPlan::Target::Block ? "K" : "N")) return false;
        const auto n = Number(value);
        if (!n) return false;
        if (target != FaultPlan::Target::Block && *n == 0) {
            return Fail("fault item \"" + m_item + "\": " +
                        NameOf(kTargetNames, static_cast<int>(target)) + " numbers count from 1");
        }
        plan.replyRules.push_back({fault, target, *n});
        return true;
    }

    std::string* m_error;
    std::string m_item;
    std::vector<std::string> m_seen;
};

}  // namespace

bool FaultPlan::Has(ReplyFault fault, Target target, std::uint32_t number) const {
    return std::any_of(replyRules.begin(), replyRules.end(), [&](const ReplyRule& r) {
        return r.fault == fault && r.target == target && r.number == number;
    });
}

std::optional<FaultPlan> FaultPlan::Parse(std::string_view text, std::string* error) {
    FaultPlan plan;
    if (Trim(text).empty()) return plan;
    Parser parser(error);
    for (;;) {
        const std::size_t comma = text.find(',');
        const std::string_view item = Trim(text.substr(0, comma));
        if (item.empty()) {
            if (error) *error = "empty item in fault plan \"" + std::string(text) + "\"";
            return std::nullopt;
        }
        if (!parser.Item(item, plan)) return std::nullopt;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return plan;
}

std::string FaultPlan::ToString() const {
    std::vector<std::string> items;
    auto ms = [](std::chrono::milliseconds d) { return std::to_string(d.count()); };
    if (absent) items.push_back("absent");
    if (appearAfter.count() != 0) items.push_back("appear-after:" + ms(appearAfter));
    if (otherDevice) items.push_back("other-device");
    if (description) {
        // Escaped so that it reads back: the comma ends an item, a space at its end is trimmed.
        std::string item = "description:";
        for (const char c : DisplayText(*description)) {
            if (c == ',') {
                item += "\\x2c";
            } else if (c == ' ') {
                item += "\\x20";
            } else {
                item += c;
            }
        }
        items.push_back(item);
    }
    if (silence) items.push_back("silence");
    if (latency.count() != 0) items.push_back("latency:" + ms(latency));
    if (pieceSize != 0) {
        std::string item = "pieces:" + std::to_string(pieceSize);
        if (pieceGap != kDefaultPieceGap) item += "/" + ms(pieceGap);
        items.push_back(item);
    }
    if (junk) items.push_back("junk");
    if (flood) items.push_back("flood");
    if (badCheck) items.push_back("badcheck");
    if (instantChip) items.push_back("instant-chip");
    for (const UnplugRule& u : unplugs) {
        items.push_back("unplug-block:" + std::to_string(u.block) + "/" + ms(u.backAfter));
    }
    for (const WriteUnplugRule& u : writeUnplugs) {
        items.push_back("unplug-write:" + std::to_string(u.write) + "/" + ms(u.backAfter));
    }
    for (const ReplyRule& r : replyRules) {
        items.push_back(std::string(NameOf(kFaultNames, static_cast<int>(r.fault))) + "-" +
                        NameOf(kTargetNames, static_cast<int>(r.target)) + ":" +
                        std::to_string(r.number));
    }
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty()) text += ",";
        text += item;
    }
    return text;
}

std::string FaultPlan::Help() {
    return QT_TRANSLATE_NOOP(
        "qrt::sim::FaultPlan",
        R"(Fault plan of the simulated device: comma-separated items; empty for a healthy device.
  absent              no device on the bus at all
  appear-after:MS     the device comes onto the bus MS ms after start
  other-device        another device of the chip family ("FT232R USB UART") is attached too
  description:TEXT    the device's USB description is TEXT, not "QRT USB Interface"; any
                      byte as \xNN, a backslash as \\, a comma as \x2c, a space as \x20
  silence             the device opens and takes requests but never replies
  latency:MS          every reply becomes readable MS ms after its request
  pieces:N[/MS]       replies become readable N bytes at a time, MS ms apart (default 1)
  junk                junk bytes and a lone 0x0F come before every reply frame
  flood               once open, the device streams zero bytes without end
  badcheck            every check reply carries the check value plus one
  unplug-block:K/MS   the device drops off the bus as block K arrives, back MS ms later
  instant-chip        the USB chip passes every byte on as it arrives, with no latency timer
                      (without it a reply waits in the chip until its timer runs out: 16 ms
                      after each open, or what --latency-timer sets)
  unplug-write:N/MS   the device drops off the bus at the N-th frame written to it (the
                      greeting is write 1), which is lost; back MS ms later
  FAULT-TARGET:N      the reply to one request spoiled. FAULT:
                        noreply   no reply
                        badsum    wrong frame checksum
                        badack    wrong reply code (bit 7 of the first byte flipped)
                        overlong  reply frame longer than the receive area
                        dup       the reply sent twice
                        late      the reply 1500 ms late, after its command gave up
                      TARGET and N:
                        block     block write N, counting from 0
                        vers      version query N, counting from 1
                        check     check query N, counting from 1
                        record    version record write N, counting from 1
                        reply     reply N of any kind, counting from 1
Examples: noreply-block:100   noreply-vers:2   unplug-block:10/300,latency:2   unplug-write:264/300
)");
}

}  // namespace qrt::sim
