// A hash of a fuzz input, from which a target takes its parameters, so that the input's bytes
// (and with them the seeds) stay whole. Header only: the fuzz targets use it.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorvane::testing {

// FNV-1a: cheap, and every byte moves every parameter.
inline std::uint64_t hashOf(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char byte : text) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

}  // namespace quorvane::testing
