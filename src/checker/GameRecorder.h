// GameRecorder: the bytes a reader took since a mark, for a look at a whole game's text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "input/ForwardingSource.h"

namespace quorvane {

// Passes a source through and keeps every byte that front-to-back reads took since the last
// mark, so that the text of the game just read can be had from any input, compressed and piped
// ones too, without reading it again. When it keeps nothing it only passes the reads on. It
// keeps no more than about kMostKeptBytes past the mark: the text of a longer game is not held,
// so that memory does not grow with a game's length.
class GameRecorder final : public ForwardingSource {
  public:
    static constexpr std::size_t kMostKeptBytes = std::size_t{4} << 20;

    GameRecorder(ByteSource& inner, bool keeps) : ForwardingSource(inner), keeps_(keeps) {}

    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override;

    // The bytes before `offset` are no longer wanted.
    void markAt(std::uint64_t offset);
    // The bytes from `begin` to `end`, both at or after the mark and no later than the reads
    // went; valid until the next read or mark. Empty when they are not held.
    std::string_view bytes(std::uint64_t begin, std::uint64_t end) const;
    // Whether the bytes from `begin` to `end` are held.
    bool holds(std::uint64_t begin, std::uint64_t end) const;

  private:
    bool keeps_;
    std::string kept_;  // the bytes from `keptFrom_` to the end of the reads
    std::uint64_t keptFrom_ = 0;
    std::uint64_t markedAt_ = 0;
};

}  // namespace quorvane
