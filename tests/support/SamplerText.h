// What quorvane prints on standard output: its banner, and the lines of each selection.
#pragma once

#include <string>
#include <vector>

#include "core/Version.h"

namespace quorvane::testing {

inline const std::string kBanner =
    std::string(kVersionBanner) + "\nRandom ECO-proportional samples of PGN games\n";

// The lines of `count` games selected for `output`, `taken[g]` of them from ECO group g.
inline std::string selectionLines(int count, const std::string& output,
                                  const std::vector<int>& taken) {
    std::string text = "\nSelecting " + std::to_string(count) + " games from " + output + "\n";
    for (std::size_t g = 0; g < taken.size(); ++g) {
        text += std::to_string(taken[g]) + " games ECO " + static_cast<char>('A' + g) + "\n";
    }
    return text;
}

}  // namespace quorvane::testing
