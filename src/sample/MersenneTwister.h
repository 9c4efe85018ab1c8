// MersenneTwister: a handle on the process's one MT19937 state, and that state as a value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorvane {

// The words and position of an MT19937 generator, as a value that can be kept and replayed:
// what lets the draws of a shuffle be drawn again without drawing from the process's state.
class MersenneTwisterState {
  public:
    static constexpr std::size_t kWords = 624;

    void seed(std::uint32_t value);
    std::uint32_t next() {
        if (index_ == kWords) regenerate();
        return temper(words_[index_++]);
    }
    // next() modulo bound, the plain remainder; bound must be at least 1.
    std::uint32_t nextBelow(std::uint32_t bound) { return next() % bound; }
    void regenerate();
    // Moves on by `outputs` outputs as next() would, without tempering any.
    void skip(std::uint64_t outputs);

    friend bool operator==(const MersenneTwisterState&, const MersenneTwisterState&) = default;

  private:
    static std::uint32_t temper(std::uint32_t y) {
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680U;
        y ^= (y << 15) & 0xefc60000U;
        y ^= y >> 18;
        return y;
    }

    std::array<std::uint32_t, kWords> words_{};
    std::size_t index_ = kWords;
};

// A handle on the process's one MT19937 generator state. Objects hold no data: every
// handle draws from the same shared state, so the shuffle of the load and the draws of the
// selection form one stream. The first handle ever constructed seeds the state with 5489.
class MersenneTwister {
  public:
    MersenneTwister();

    void seed(std::uint32_t value);
    std::uint32_t next();
    // next() modulo bound, the plain remainder; bound must be at least 1.
    std::uint32_t nextBelow(std::uint32_t bound);
    void regenerate();

    // The shared state as it stands, to be replayed elsewhere; drawing from the copy leaves
    // the shared state where it is.
    MersenneTwisterState state() const;
    // Moves the shared state on by `outputs` outputs, as that many calls of next() would.
    void skip(std::uint64_t outputs);
};

}  // namespace quorvane
