// The protocol's classification and descriptions of requests and replies.
#include "loader/protocol.h"

#include <algorithm>
#include <cstdio>

namespace qrt::protocol {

RequestKind ClassifyRequest(std::span<const std::uint8_t> payload, const LoaderBytes& loader) {
    const std::size_t n = payload.size();
    if (n == loader.greeting.size() && std::ranges::equal(payload, loader.greeting)) {
        return RequestKind::Greeting;
    }
    if (n == 0) return RequestKind::Unknown;
    switch (payload[0]) {
        case kCmdVersionOrRestart:
            if (n == 2 && payload[1] == kParamVersionQuery) return RequestKind::ReadVers;
            if (n == 2 && payload[1] == kParamRestart) return RequestKind::Reset;
            break;
        case kCmdCheck:
            if (n == 5 && payload[1] == kParamCheck && payload[4] == 0x00) {
                return RequestKind::ReadCheck;
            }
            break;
        case kCmdWriteBlock:
            if (n >= kBlockHeader && payload[1] == BlockUnits(n - kBlockHeader)) {
                return RequestKind::WriteMem;
            }
            break;
        case kCmdWriteRecord:
            if (n == 7 && payload[1] == kParamRecord && Address(payload) == kRecordAddress) {
                return RequestKind::WriteVers;
            }
            break;
        default:
            break;
    }
    return RequestKind::Unknown;
}

const char* RequestKindName(RequestKind kind) {
    switch (kind) {
        case RequestKind::ReadVers:
            return "ReadVers";
        case RequestKind::WriteMem:
            return "WriteMem";
        case RequestKind::ReadCheck:
            return "ReadCheck";
        case RequestKind::WriteVers:
            return "WriteVers";
        case RequestKind::Reset:
            return "Reset";
        case RequestKind::Greeting:
            return "Greeting";
        case RequestKind::Unknown:
            break;
    }
    return "Unknown";
}

std::string DescribeRequest(std::span<const std::uint8_t> payload, const LoaderBytes& loader) {
    char text[64];
    const RequestKind kind = ClassifyRequest(payload, loader);
    switch (kind) {
        case RequestKind::ReadVers:
        case RequestKind::Reset:
        case RequestKind::Greeting:
            return RequestKindName(kind);
        case RequestKind::WriteMem:
            std::snprintf(text, sizeof text, "WriteMem 0x%04X %zu", Address(payload),
                          payload.size() - kBlockHeader);
            return text;
        case RequestKind::ReadCheck:
            std::snprintf(text, sizeof text, "ReadCheck 0x%04X", Address(payload));
            return text;
        case RequestKind::WriteVers: {
            // The marker is worth a word only when it is not the one this loader takes.
            const int n =
                std::snprintf(text, sizeof text, "WriteVers %u.%u", payload[4], payload[5]);
            if (payload[6] != loader.marker) {
                std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), " marker 0x%02X",
                              payload[6]);
            }
            return text;
        }
        case RequestKind::Unknown:
            break;
    }
    return payload.empty() ? "Unknown (empty)" : "Unknown " + HexBytes(payload);
}

std::string DescribeReply(std::span<const std::uint8_t> payload) {
    char text[64];
    if (payload.empty()) return "empty reply";
    const std::size_t n = payload.size();
    if (n >= 6 && payload[0] == kCmdVersionOrRestart && payload[1] == kParamVersionQuery) {
        std::snprintf(text, sizeof text, "versions loader %u.%u current %u.%u", payload[2],
                      payload[3], payload[4], payload[5]);
        return text;
    }
    if (payload[0] == kCmdWriteBlock) return "block acknowledged";
    if (n >= 5 && payload[0] == kCmdCheck) {
        std::snprintf(text, sizeof text, "check value 0x%02X up to 0x%04X", payload[4],
                      Address(payload));
        return text;
    }
    if (payload[0] == kReplyRecordWritten) return "record written";
    std::snprintf(text, sizeof text, "reply code 0x%02X", payload[0]);
    return text;
}

void AppendHexBytes(std::string& out, std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out.reserve(out.size() + bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ' ';
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
}

std::string HexBytes(std::span<const std::uint8_t> bytes) {
    std::string text;
    AppendHexBytes(text, bytes);
    return text;
}

}  // namespace qrt::protocol
