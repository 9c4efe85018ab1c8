// The main line of a movetext, as the PGN reader tells it.
#include "chess/MainLine.h"

#include <cstdint>

#include "pgn/Annotation.h"
#include "pgn/GameObserver.h"
#include "pgn/PgnGame.h"
#include "pgn/PgnTokenizer.h"

namespace quorvane::chess {

namespace {

// Keeps the main-line symbols the reader tells as views into the movetext, each annotation
// written right after a move with that move.
class MoveKeeper final : public GameObserver {
  public:
    explicit MoveKeeper(std::string_view movetext) : movetext_(movetext) {}

    void tagPair(std::string_view, std::string_view, const TokenStart&, std::uint64_t) override {}
    void mainLineSymbol(std::string_view text, const TokenStart& at) override {
        // A symbol holds no line end: its text is its bytes as they stand.
        const auto begin = static_cast<std::size_t>(at.offset);
        const std::size_t end = begin + text.size();
        if (isAnnotation(text) && begin == lastMoveEnd_) {
            const auto moveBegin =
                static_cast<std::size_t>(moves_.back().data() - movetext_.data());
            moves_.back() = movetext_.substr(moveBegin, end - moveBegin);
            lastMoveEnd_ = end;
        } else if (text != "}") {
            moves_.push_back(movetext_.substr(begin, text.size()));
            lastMoveEnd_ = end;
        }
    }

    std::vector<std::string_view> moves() && { return std::move(moves_); }

  private:
    std::string_view movetext_;
    std::vector<std::string_view> moves_;
    std::size_t lastMoveEnd_ = std::string_view::npos;
};

}  // namespace

// A movetext is no whole game: the reader refuses it where it ends (no tags), or earlier at
// what stands out of place (a stray ')', a string), and is then asked on from there.
std::vector<std::string_view> mainLineMoves(std::string_view movetext) {
    PgnTokenizer tokenizer(movetext);
    PgnGame reader(PgnGame::TagKeeping::RequiredOnly);
    MoveKeeper keeper(movetext);
    while (!tokenizer.atEnd()) {
        reader.read(tokenizer, &keeper);
        tokenizer.clearDiagnostic();
    }
    return std::move(keeper).moves();
}

}  // namespace quorvane::chess
