// The messages the reader gives a game that it read to its termination marker and refused.
#pragma once

namespace quorvane {

inline constexpr char kMarkerDiffersFromResult[] = "Game Termination Marker different from Result";
inline constexpr char kAsteriskDiffersFromResult[] =
    "game termination marker different from result";
inline constexpr char kWhiteMissing[] = "'White' missing (in game above current line)";
inline constexpr char kBlackMissing[] = "'Black' missing (in game above current line)";
inline constexpr char kResultMissing[] = "'Result' missing (in game above current line)";
inline constexpr char kEcoRequired[] = "'ECO' required (in game above current line)";
inline constexpr char kEcoLetterExpected[] =
    "ECO beginning with 'A'..'E' expected (in game above current line)";

}  // namespace quorvane
