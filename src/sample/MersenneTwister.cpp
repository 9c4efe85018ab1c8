// The one MT19937 generator state of the process, and the generator's steps.
#include "sample/MersenneTwister.h"

#include <algorithm>

namespace quorvane {

namespace {

constexpr std::size_t kShift = 397;
constexpr std::uint32_t kMatrix = 0x9908b0dfU;
constexpr std::uint32_t kUpperMask = 0x80000000U;
constexpr std::uint32_t kLowerMask = 0x7fffffffU;

// The one generator state of the process, seeded by the first handle.
struct GeneratorState {
    MersenneTwisterState state;
    bool initialised = false;
};

GeneratorState generator;

}  // namespace

void MersenneTwisterState::seed(std::uint32_t value) {
    words_[0] = value;
    for (std::size_t i = 1; i < kWords; ++i) {
        const std::uint32_t previous = words_[i - 1];
        words_[i] = 1812433253U * (previous ^ (previous >> 30)) + static_cast<std::uint32_t>(i);
    }
    index_ = kWords;
}

void MersenneTwisterState::regenerate() {
    // In place and in ascending order: from k = 227 on, words[(k + 397) % 624] has already
    // been replaced in this pass, as the reference algorithm requires.
    for (std::size_t k = 0; k < kWords; ++k) {
        const std::uint32_t y = (words_[k] & kUpperMask) | (words_[(k + 1) % kWords] & kLowerMask);
        words_[k] = words_[(k + kShift) % kWords] ^ (y >> 1) ^ ((y & 1U) != 0 ? kMatrix : 0U);
    }
    index_ = 0;
}

void MersenneTwisterState::skip(std::uint64_t outputs) {
    while (outputs > 0) {
        if (index_ == kWords) regenerate();
        const std::uint64_t taken = std::min<std::uint64_t>(outputs, kWords - index_);
        index_ += static_cast<std::size_t>(taken);
        outputs -= taken;
    }
}

MersenneTwister::MersenneTwister() {
    if (!generator.initialised) seed(5489U);
    generator.initialised = true;
}

void MersenneTwister::seed(std::uint32_t value) {
    generator.state.seed(value);
}

void MersenneTwister::regenerate() {
    generator.state.regenerate();
}

std::uint32_t MersenneTwister::next() {
    return generator.state.next();
}

std::uint32_t MersenneTwister::nextBelow(std::uint32_t bound) {
    return generator.state.nextBelow(bound);
}

MersenneTwisterState MersenneTwister::state() const {
    return generator.state;
}

void MersenneTwister::skip(std::uint64_t outputs) {
    generator.state.skip(outputs);
}

}  // namespace quorvane
