// Makes the demonstration firmware image carried by this repository and its check text.
//
// The device's real firmware is not part of the sources; this stands in for it with the same
// properties: 16,640 bytes (260 blocks of 64), an 8-bit byte sum of 2, so the check value the
// device reports is 0xFE, and the check text "FE" followed by CR LF. The bytes are pseudo-random
// from a fixed seed, so the file is the same on every machine, and no two neighbouring blocks
// have the same byte sum: a block sent twice, skipped or swapped with its neighbour changes the
// check the device computes over the blocks up to it.
//
// Usage: make_demo_image IMAGE_FILE CHECK_FILE
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr std::size_t kBlock = 64;
constexpr std::size_t kBlocks = 260;
constexpr std::uint8_t kTargetSum = 2;  // the check value is its two's complement, 0xFE

// SplitMix64: a fixed, well-mixed sequence that needs nothing from the standard library's
// unspecified distributions.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : m_state(seed) {}
    std::uint8_t NextByte() {
        if (m_left == 0) {
            std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            m_word = z ^ (z >> 31);
            m_left = 8;
        }
        const auto byte = static_cast<std::uint8_t>(m_word);
        m_word >>= 8;
        --m_left;
        return byte;
    }

private:
    std::uint64_t m_state;
    std::uint64_t m_word = 0;
    int m_left = 0;
};

std::uint8_t Sum(const std::uint8_t* data, std::size_t n) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += data[i];
    return static_cast<std::uint8_t>(sum);
}

std::vector<std::uint8_t> MakeImage() {
    SplitMix64 random(0x5152545553424C44ull);
    std::vector<std::uint8_t> image(kBlock * kBlocks);
    for (;;) {
        std::uint8_t previous = 0;
        bool ok = true;
        for (std::size_t b = 0; b < kBlocks; ++b) {
            std::uint8_t* block = image.data() + b * kBlock;
            for (;;) {
                for (std::size_t i = 0; i < kBlock; ++i) block[i] = random.NextByte();
                if (b + 1 == kBlocks) {
                    // The last byte brings the whole image to the target sum.
                    block[kBlock - 1] = 0;
                    const std::uint8_t sum = Sum(image.data(), image.size());
                    block[kBlock - 1] = static_cast<std::uint8_t>(kTargetSum - sum);
                    ok = Sum(block, kBlock) != previous;
                    break;
                }
                if (b == 0 || Sum(block, kBlock) != previous) break;
            }
            if (!ok) break;
            previous = Sum(block, kBlock);
        }
        if (ok) return image;  // otherwise draw the whole image again from where the stream is
    }
}

bool WriteFile(const char* path, const void* data, std::size_t size) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IMAGE_FILE CHECK_FILE\n", argv[0]);
        return 2;
    }
    const std::vector<std::uint8_t> image = MakeImage();
    const std::uint8_t check = static_cast<std::uint8_t>(0x100 - Sum(image.data(), image.size()));
    std::array<char, 5> text{};
    std::snprintf(text.data(), text.size(), "%02X\r\n", check);
    if (!WriteFile(argv[1], image.data(), image.size()) || !WriteFile(argv[2], text.data(), 4)) {
        std::fprintf(stderr, "%s: cannot write the output files\n", argv[0]);
        return 1;
    }
    return 0;
}
