// The room a copy of an input's decoded text may take in the temporary folder.
#pragma once

#include <cstdint>

namespace quorvane {

// Half the room free now in the folder of the open file `descriptor`: the most decoded text
// that a copy kept for later reads may take, so that the outputs and whatever else uses the
// folder keep the other half. 0 when the folder cannot be asked.
std::uint64_t roomForKeptText(int descriptor);

}  // namespace quorvane
