// Where a parallel load may cut an input: at a game start near a given offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "input/ByteSource.h"

namespace quorvane {

// How far past each mark a cut is looked for.
inline constexpr std::size_t kCutSearchSize = std::size_t{64} << 10;

// Up to kCutSearchSize bytes of `input` from `from`: fewer where it ends (or a read fails)
// first, none where it has no byte there.
std::vector<char> bytesToSearch(ByteSource& input, std::uint64_t from);

// The offset of the `[` of the first line in `bytes` (which stand at `from`) that follows
// an empty line, where a game most likely starts.
std::optional<std::uint64_t> gameStartIn(const std::vector<char>& bytes, std::uint64_t from);

}  // namespace quorvane
