// The main line of a game's movetext: its move texts, without comments, variations or NAGs.
#pragma once

#include <string_view>
#include <vector>

namespace quorvane::chess {

// As the game reader (PgnGame) tells a game's main line: skips {...} comments, ';' comments
// to the end of the line, '%' escape lines, ( ... ) variations at any depth, NAGs ($n), move
// numbers (12. and 12...), results and tag pairs, and reads on past what the reader refuses
// (a stray ')'); an annotation such as "!?" written right after a move stays with it. The
// views point into `movetext`.
// The checker plays the moves as its game reader tells them instead; this serves the opening
// table's rows and the tests.
std::vector<std::string_view> mainLineMoves(std::string_view movetext);

}  // namespace quorvane::chess
