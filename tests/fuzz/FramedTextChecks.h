// What the fuzz targets of compressed frames and blocks share: reading a source whole, the cuts
// a seed byte chooses, and the check of positional reads against the text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/ByteSource.h"

namespace quorvane::fuzzing {

// What a damaged stream may expand to before a target stops reading it.
inline constexpr std::size_t kMostRead = std::size_t{1} << 22;

[[noreturn]] inline void fail(const char* target, const char* what) {
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}

// The source read front to back in reads of `piece` bytes, and how the reading ended
// (Data when it was stopped at kMostRead).
inline std::pair<std::string, ReadResult> readAll(ByteSource& source, std::size_t piece) {
    std::string text;
    std::vector<char> buffer(piece);
    for (;;) {
        std::size_t count = 0;
        const ReadResult result = source.read(buffer.data(), buffer.size(), count);
        if (result != ReadResult::Data) return {text, result};
        text.append(buffer.data(), count);
        if (text.size() > kMostRead) return {text, ReadResult::Data};
    }
}

// Up to eight offsets into a text of `size` bytes, increasing, as `seed` chooses them.
inline std::vector<std::size_t> cutsFrom(std::uint8_t seed, std::size_t size) {
    std::vector<std::size_t> cuts;
    const std::size_t count = seed % 9;
    std::uint32_t state = seed * 2654435761U + 1;
    for (std::size_t i = 0; i < count && size > 0; ++i) {
        state = state * 1103515245U + 12345U;
        cuts.push_back(state % (size + 1));
    }
    std::sort(cuts.begin(), cuts.end());
    return cuts;
}

// What the first two bytes of an input ask of the compressed data built from the rest: nothing
// (false: it stays intact, to be checked against its text), or one bit flipped, a cut, or one
// byte put in, at a place they choose.
inline bool damaged(std::string& compressed, std::uint8_t mode, std::uint8_t seed) {
    const std::size_t at = (static_cast<std::size_t>(mode) * 7919 + seed) % compressed.size();
    switch ((mode >> 2) % 4) {
        case 0:
            return false;
        case 1:
            compressed[at] = static_cast<char>(compressed[at] ^ (1 << (mode % 8)));
            break;
        case 2:
            compressed.resize(at);
            break;
        default:
            compressed.insert(at, 1, static_cast<char>(seed));
            break;
    }
    return true;
}

// Whether reads at offsets all over the text give its bytes.
inline bool positionalReadsGive(ByteSource& source, std::string_view text) {
    for (std::size_t offset = 0; offset < text.size(); offset += 1 + text.size() / 7) {
        char bytes[64];
        std::size_t count = 0;
        if (source.readAt(offset, bytes, sizeof bytes, count) != ReadResult::Data ||
            std::string_view(bytes, count) != text.substr(offset, count)) {
            return false;
        }
    }
    return true;
}

}  // namespace quorvane::fuzzing
