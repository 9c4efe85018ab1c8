// Compressed texts as the command-line tools write them: gzip members and Zstandard frames.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvane::testing {

// `text` cut into pieces of the sizes in `pieces` and one more piece for the rest, each piece
// compressed as a gzip member or Zstandard frame of its own, one after the other. The frames carry
// checksums, as the command-line tools write them.
std::string gzipCompress(std::string_view text, const std::vector<std::size_t>& pieces = {});
std::string zstdCompress(std::string_view text, const std::vector<std::size_t>& pieces = {});

// A Zstandard skippable frame holding `size` bytes of nothing in particular.
std::string zstdSkippableFrame(std::size_t size);

// How a chain of Zstandard frames is laid out.
enum class FrameLayout {
    // Frames that give their decoded size, one after the other, as `zstd` writes them
    // (and as concatenated `zstd` outputs are).
    Sized,
    // Each frame without its decoded size, after a skippable frame holding its compressed
    // size: pzstd's layout.
    Pzstd,
    // Sized frames with skippable frames of other sizes before, between and after them.
    SkippableBetween,
};

// `text` cut at the given offsets (increasing) into frames laid out as `layout` says.
std::string zstdFramesAt(std::string_view text, const std::vector<std::size_t>& cuts,
                         FrameLayout layout);

}  // namespace quorvane::testing
