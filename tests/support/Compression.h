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

}  // namespace quorvane::testing
