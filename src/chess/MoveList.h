// A fixed-capacity list of moves, filled by the move generator without allocating.
#pragma once

#include <array>
#include <cstddef>

#include "chess/Move.h"

namespace quorvane::chess {

// The legal moves of one position; no position has more than 218.
class MoveList {
  public:
    static constexpr std::size_t kCapacity = 256;

    void push(Move move) { moves_[size_++] = move; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Move& operator[](std::size_t i) const { return moves_[i]; }
    const Move* begin() const { return moves_.data(); }
    const Move* end() const { return moves_.data() + size_; }

  private:
    std::array<Move, kCapacity> moves_;
    std::size_t size_ = 0;
};

}  // namespace quorvane::chess
