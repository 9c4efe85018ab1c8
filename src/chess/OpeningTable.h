// The opening table (ECO code and name of each named line's end position) and the classifier.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "chess/Move.h"
#include "chess/Position.h"
#include "core/OnceOnly.h"

namespace quorvane::chess {

struct Opening {
    std::string eco;
    std::string name;
};

struct Classification {
    const Opening* opening = nullptr;  // owned by the table
    int ply = 0;                       // plies played to reach the named position
};

// A row of the table whose moves could not be played, with the reason.
struct RefusedRow {
    std::string row;
    std::string_view reason;
};

// Built from rows "eco<TAB>name<TAB>moves" (a first line starting "eco<TAB>" is a header).
// The table is built at its first use, once, even when several threads share the object;
// the caller owns it and decides how long it lives.
class OpeningTable {
  public:
    // The table compiled into the program (src/chess/openings).
    OpeningTable();
    // A table from other texts, each holding rows as above, read in order.
    explicit OpeningTable(std::vector<std::string_view> texts);
    OpeningTable(const OpeningTable&) = delete;
    OpeningTable& operator=(const OpeningTable&) = delete;

    // The main line as SAN texts from the initial position; the moves are played until the
    // first that cannot be, and the positions up to there count.
    std::optional<Classification> classify(std::span<const std::string_view> sans) const;
    std::optional<Classification> classify(std::span<const std::string> sans) const;
    // The main line as moves, each legal where it is played.
    std::optional<Classification> classify(std::span<const Move> moves) const;
    // The same from a set-up position (a game's FEN tag): an opening position set up by hand
    // is found as well as one reached by moves. Plies count from `start`.
    std::optional<Classification> classify(const Position& start,
                                           std::span<const Move> moves) const;

    // The opening whose row ends in the position with this key, if any.
    const Opening* find(std::uint64_t positionKey) const;
    std::size_t rowCount() const;
    std::size_t positionCount() const;
    const std::vector<RefusedRow>& refusedRows() const;

  private:
    template <typename Text>
    std::optional<Classification> classifyTexts(std::span<const Text> sans) const;
    std::optional<Classification> classifyPosition(const Position& position, int ply) const;
    void buildOnce() const;
    void addRow(std::string_view row) const;

    std::vector<std::string_view> texts_;
    mutable OnceOnly built_;
    mutable std::unordered_map<std::uint64_t, Opening> openings_;
    mutable std::size_t rowCount_ = 0;
    mutable std::vector<RefusedRow> refusedRows_;
};

}  // namespace quorvane::chess
