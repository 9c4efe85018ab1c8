// XzLayouts: real games written as xz files in the layouts the writers of xz give.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace quorvane::testing {

// Real games, enough of them for a dozen blocks.
const std::string& xzGamesText();

// The text held in each block of the layouts written in blocks.
inline constexpr std::size_t kXzBlockText = 24000;

// Blocks of kXzBlockText for the first `size` bytes (what is left goes in one more block).
std::vector<std::size_t> xzBlockPieces(std::size_t size);

struct XzLayout {
    const char* name;
    std::string (*write)();
    // Whether a reader that decodes block by block at the index's offsets takes the file so.
    bool byBlocks;
};

// Blocks that hold their sizes (as the threaded xz writes them); blocks with and without; one
// block without them (as `xz -T1` writes); and streams joined, with padding between and after,
// as `cat` joins a file of `xz -T0` and one of `xz -T1`.
const std::vector<XzLayout>& xzLayouts();

inline void PrintTo(const XzLayout& layout, std::ostream* out) {
    *out << layout.name;
}

}  // namespace quorvane::testing
