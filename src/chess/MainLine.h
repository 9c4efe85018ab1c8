// The main line of a game's movetext: its move texts, without comments, variations or NAGs.
#pragma once

#include <string_view>
#include <vector>

namespace quorvane::chess {

// Skips {...} comments, ';' comments to the end of the line, '%' escape lines, ( ... )
// variations at any depth, NAGs ($n), move numbers (12. and 12...) and the result. The views
// point into `movetext`.
// The checker feeds moves from the project's PGN reader instead; this serves the opening
// table's rows and the tests.
std::vector<std::string_view> mainLineMoves(std::string_view movetext);

}  // namespace quorvane::chess
