// The sampler's command line: file names, counts, the banner and the run.
#pragma once

#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>

#include "core/QuotedName.h"
#include "sampler/GamePool.h"

namespace quorvane {

// atoi's reading of a count (leading white space, optional sign, digits up to the first other
// byte, 0 when there is no number), clamped to the signed 32-bit range instead of overflowing.
std::int32_t parseCount(const char* text);

// The whole run: banner, command-line shape, load, one sample per (count, output file) pair.
// Returns the exit status, 0 when every output was written and 1 otherwise. With
// `showProgress` (the error stream is a terminal), a long load is followed on `err`.
int runQuorvane(int argc, const char* const* argv, std::ostream& out = std::cout,
                std::ostream& err = std::cerr, Clock clock = systemClock,
                bool showProgress = false);

}  // namespace quorvane
