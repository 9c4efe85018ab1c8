// One call of zlib's inflate over as much of a piece of input and output as it can take.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <limits>

namespace quorvane {

struct InflateStep {
    int status;
    std::size_t taken;  // input bytes consumed
    std::size_t given;  // output bytes written
};

// zlib counts in uInt, so a piece longer than that is taken in several steps.
inline InflateStep inflateStep(z_stream& stream, const char* in, const char* inEnd, char* out,
                               char* outEnd) {
    constexpr std::size_t kMaxStep = std::numeric_limits<uInt>::max();
    const auto inSize = static_cast<uInt>(std::min<std::size_t>(inEnd - in, kMaxStep));
    const auto outSize = static_cast<uInt>(std::min<std::size_t>(outEnd - out, kMaxStep));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
    stream.avail_in = inSize;
    stream.next_out = reinterpret_cast<Bytef*>(out);
    stream.avail_out = outSize;
    const int status = inflate(&stream, Z_NO_FLUSH);
    return {status, inSize - stream.avail_in, outSize - stream.avail_out};
}

}  // namespace quorvane
