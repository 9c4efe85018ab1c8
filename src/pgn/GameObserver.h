// GameObserver: what the game reader tells of a game's tag pairs and main line as it reads them.
#pragma once

#include <cstdint>
#include <string_view>

#include "pgn/PgnTokenizer.h"

namespace quorvane {

// Told, as PgnGame::read goes, of what a player of the game's moves needs: each whole tag pair
// at game level and each symbol of the main line (outside variations) that is no termination
// marker. The texts are valid during the call only, and the reader's tokenizer is not to be
// asked meanwhile: a run of moves is told from one look over its bytes, before the tokenizer
// has moved on to them (see PgnTokenizer::nextMovetextToken).
class GameObserver {
  public:
    virtual ~GameObserver() = default;
    // `open` is where the pair's '[' stands, `close` the offset of its ']'.
    virtual void tagPair(std::string_view name, std::string_view value, const TokenStart& open,
                         std::uint64_t close) = 0;
    // A move, or a run of bytes that begins no other token after one (such as "!" of "e4!").
    virtual void mainLineSymbol(std::string_view text, const TokenStart& at) = 0;
};

}  // namespace quorvane
