// A fixed-capacity list of moves, filled by the move generator without allocating.
#pragma once

#include <cstddef>

#include "chess/Move.h"

namespace quorvane::chess {

// The legal moves of one position; no position has more than 218.
class MoveList {
  public:
    static constexpr std::size_t kCapacity = 256;

    MoveList() {}
    MoveList(const MoveList& other) : size_(other.size_) {
        for (std::size_t i = 0; i < size_; ++i)
            storage_.moves[i] = other.storage_.moves[i];
    }
    MoveList& operator=(const MoveList&) = delete;

    void push(Move move) { storage_.moves[size_++] = move; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Move& operator[](std::size_t i) const { return storage_.moves[i]; }
    const Move* begin() const { return storage_.moves; }
    const Move* end() const { return storage_.moves + size_; }

  private:
    // Left uninitialised, since only the first size_ entries are ever read: filling all 256
    // slots on every call of the generator cost about a third of the time of reading SAN.
    union Storage {
        Storage() {}
        Move moves[kCapacity];
    };

    Storage storage_;
    std::size_t size_ = 0;
};

}  // namespace quorvane::chess
