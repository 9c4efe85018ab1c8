// The opening table built into the program: the text of each of its files, in file order.
#pragma once

#include <string_view>
#include <vector>

namespace quorvane::chess {

// The contents of src/chess/openings/a.tsv ... e.tsv (CC0, see COPYING.txt there), compiled in
// by src/chess/EmbedOpenings.cmake.
std::vector<std::string_view> openingTableTexts();

}  // namespace quorvane::chess
