// A second, deliberately plain reading of the frame rules, against which the fuzz targets
// compare the link's decoder byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Stops the run with a message: libFuzzer treats the abort as a crash and keeps the input.
#define QRT_FUZZ_CHECK(cond)                                                              \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

namespace qrt::fuzz {

enum class Outcome { More, Good, Bad, Overlong };

class ReferenceDecoder {
public:
    explicit ReferenceDecoder(std::size_t capacity) : m_capacity(capacity) {}

    Outcome Feed(std::uint8_t b) {
        if (!m_body) {
            m_starts = b == 0x0F ? m_starts + 1 : 0;
            if (m_starts == 2) {
                m_body = true;
                m_frame.clear();
            }
            return Outcome::More;
        }
        if (m_escaped) {
            m_escaped = false;
            return Store(b);
        }
        if (b == 0x05) {
            m_escaped = true;
            return Outcome::More;
        }
        if (b == 0x04) {
            unsigned sum = 0;
            for (std::uint8_t x : m_frame) sum += x;
            Restart();
            return sum % 256 == 0 ? Outcome::Good : Outcome::Bad;
        }
        return Store(b);
    }

    // The bytes the last (or current) frame stored.
    const std::vector<std::uint8_t>& Frame() const { return m_frame; }

private:
    Outcome Store(std::uint8_t b) {
        if (m_frame.size() == m_capacity) {
            Restart();
            return Outcome::Overlong;
        }
        m_frame.push_back(b);
        return Outcome::More;
    }
    void Restart() {
        m_body = false;
        m_escaped = false;
        m_starts = 0;
    }

    std::size_t m_capacity;
    std::vector<std::uint8_t> m_frame;
    int m_starts = 0;
    bool m_body = false;
    bool m_escaped = false;
};

}  // namespace qrt::fuzz
