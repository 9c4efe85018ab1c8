// How a file's name is told by its ending: the one comparison, in any case.
#pragma once

#include <string_view>

namespace quorvane {

// Whether `name` ends in `ending` (given in small letters), capitals in the name read as
// small letters: ".PGN" and ".Pgn" end as ".pgn" does.
bool endsWithInAnyCase(std::string_view name, std::string_view ending);

// Whether a file name ends in ".pgn", in any case: the members of an archive that hold its text.
bool endsWithPgn(std::string_view name);

}  // namespace quorvane
