// The one MT19937 generator state of the process.
#include "sample/MersenneTwister.h"

#include <array>
#include <cstddef>

namespace quorvane {

namespace {

constexpr std::size_t kWords = 624;
constexpr std::size_t kShift = 397;
constexpr std::uint32_t kMatrix = 0x9908b0dfU;
constexpr std::uint32_t kUpperMask = 0x80000000U;
constexpr std::uint32_t kLowerMask = 0x7fffffffU;

// The one generator state of the process, zero until the first handle seeds it.
struct GeneratorState {
    std::array<std::uint32_t, kWords> words{};
    std::size_t index = 0;
    bool initialised = false;
};

GeneratorState generator;

}  // namespace

MersenneTwister::MersenneTwister() {
    if (!generator.initialised) seed(5489U);
    generator.initialised = true;
}

void MersenneTwister::seed(std::uint32_t value) {
    auto& words = generator.words;
    words[0] = value;
    for (std::size_t i = 1; i < kWords; ++i) {
        const std::uint32_t previous = words[i - 1];
        words[i] = 1812433253U * (previous ^ (previous >> 30)) + static_cast<std::uint32_t>(i);
    }
    generator.index = kWords;
}

void MersenneTwister::regenerate() {
    auto& words = generator.words;
    // In place and in ascending order: from k = 227 on, words[(k + 397) % 624] has already
    // been replaced in this pass, as the reference algorithm requires.
    for (std::size_t k = 0; k < kWords; ++k) {
        const std::uint32_t y = (words[k] & kUpperMask) | (words[(k + 1) % kWords] & kLowerMask);
        words[k] = words[(k + kShift) % kWords] ^ (y >> 1) ^ ((y & 1U) != 0 ? kMatrix : 0U);
    }
    generator.index = 0;
}

std::uint32_t MersenneTwister::next() {
    if (generator.index == kWords) regenerate();
    std::uint32_t y = generator.words[generator.index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680U;
    y ^= (y << 15) & 0xefc60000U;
    y ^= y >> 18;
    return y;
}

std::uint32_t MersenneTwister::nextBelow(std::uint32_t bound) {
    return next() % bound;
}

}  // namespace quorvane
