// The clock of the tests that run the sampler in process: one second, so its choices repeat.
#pragma once

#include <cstdint>

namespace quorvane::testing {

inline constexpr std::int64_t kFixedTime = 1766370000;  // a second in December 2025

inline std::int64_t fixedClock() {
    return kFixedTime;
}

}  // namespace quorvane::testing
