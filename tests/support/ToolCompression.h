// Files compressed by the command-line tools that write the files users download.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::testing {

// `text` compressed by a command-line tool (`arguments` are given the file to compress and
// write to standard output: {"pzstd", "-q", "-p", "4", "-c"}); nothing when the tool cannot be
// run.
std::optional<std::string> compressedByTool(std::string_view text,
                                            const std::vector<std::string>& arguments);

}  // namespace quorvane::testing
