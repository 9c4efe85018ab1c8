// What playing a game's moves found, for the check to report and to edit in the output.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "chess/OpeningTable.h"
#include "pgn/PgnTokenizer.h"

namespace quorvane {

// The options of quorvane-check: play every accepted game's main line (moves), and give a
// game refused only for its ECO tag a code from its moves (eco).
struct CheckOptions {
    bool moves = false;
    bool eco = false;

    bool playsMoves() const { return moves || eco; }
};

// Why a game is refused or its moves were not played, told as one fact (the name and value
// of a refusal line, see refusalLine) and, for a refusal, the diagnostic.
struct VerdictDetail {
    Diagnostic diagnostic;
    std::uint64_t offset = 0;  // of the refusal's token in the input
    std::string factName;  // "move", "FEN" or "SetUp" for a refusal; "Variant" or "FEN" for a skip
    std::string factValue;
};

// One game's finding where it changes what the check says or writes; games whose moves are
// fine have none.
struct GameVerdict {
    // Unnamed: a game refused only for its ECO tag that its moves give no code; it stays
    // refused, and `detail` says why (its message, and the fact it names, if any).
    enum class Kind : std::uint8_t { Refused, Skipped, Classified, Unnamed };

    std::uint64_t number = 0;
    Kind kind = Kind::Refused;
    std::unique_ptr<VerdictDetail> detail;    // Refused, Skipped and Unnamed
    const chess::Opening* opening = nullptr;  // Classified; owned by the table
    // Classified: the bytes of the input that the ECO tag pair takes the place of, from the
    // '[' of the bad ECO tag to the byte after its ']', or an empty range right after the
    // ']' of the game's last tag pair, where one is added.
    std::uint64_t editBegin = 0;
    std::uint64_t editEnd = 0;
};

// A game read to its termination marker, as the check hands it on to have its moves played:
// its bytes from its first token to the byte after its marker.
struct GameText {
    std::uint64_t number = 0;
    std::string_view bytes;
    ReadPosition start;  // of the first byte, as the reader counts
    // False for a game refused only for its ECO tag (missing, or not starting with A to E).
    bool acceptedByReader = true;
    // False when the game was too long for its text to be kept (GameRecorder::kMostKeptBytes):
    // `bytes` is then empty, and the game is read again from the input to be played.
    bool held = true;
};

// The text that takes the place of a classified game's edit range.
std::string ecoTagEdit(const GameVerdict& verdict);

}  // namespace quorvane
