// Standard algebraic notation: a move's text read against a position, and a move written out.
#pragma once

#include <string>
#include <string_view>

#include "chess/Move.h"
#include "chess/Position.h"

namespace quorvane::chess {

// Why a move's text was refused; the texts are the values of SanResult::error.
namespace san_error {
inline constexpr std::string_view kUnreadable = "unreadable move";
inline constexpr std::string_view kIllegal = "illegal move";
inline constexpr std::string_view kAmbiguous = "ambiguous move";
inline constexpr std::string_view kMissingPromotion = "promotion piece missing";
}  // namespace san_error

struct SanResult {
    Move move{};
    std::string_view error;  // empty when `move` is the one legal move the text names

    bool ok() const { return error.empty(); }
};

// Accepts what games in the wild write: check and mate marks present, missing or wrong,
// one annotation (! ? !! ?? !? ?!), castling with O or 0, promotion with or without '=' and
// in either case, and extra disambiguation (Qh4e1). An 'x' must name a capture.
SanResult parseSan(const Position& position, std::string_view text);
// The same read by matching the text against the generated legal moves: the reference that
// parseSan's quicker reading of the common case is held to by the tests.
SanResult parseSanExactly(const Position& position, std::string_view text);

// The move's standard text with the least disambiguation and its check or mate mark.
std::string toSan(const Position& position, Move move);

}  // namespace quorvane::chess
