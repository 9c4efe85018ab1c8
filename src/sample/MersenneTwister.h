// MersenneTwister: a handle on the process's one MT19937 state.
#pragma once

#include <cstdint>

namespace quorvane {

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
};

}  // namespace quorvane
