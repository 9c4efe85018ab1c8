// SampleRequest: one (count, output file) pair of the command line.
#pragma once

#include <cstdint>
#include <string>

namespace quorvane {

struct SampleRequest {
    std::string outputFile;
    std::int32_t count = 0;
};

}  // namespace quorvane
