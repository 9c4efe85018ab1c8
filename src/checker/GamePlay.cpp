// Plays a game's main line on a board as the reader reads it: refusals for moves that cannot
// be played, and codes.
#include "checker/GamePlay.h"

#include <algorithm>
#include <ostream>
#include <string>

#include "chess/Fen.h"
#include "chess/San.h"
#include "input/OffsetSource.h"
#include "pgn/Annotation.h"
#include "pgn/GameObserver.h"
#include "pgn/PgnGame.h"
#include "pgn/PgnParser.h"
#include "pgn/PgnTokenizer.h"

namespace quorvane {

namespace {

struct TagAt {
    std::string value;
    TokenStart at;            // of the tag pair's '['
    std::uint64_t close = 0;  // of its ']'
};

// The tags of a game that its play looks at, and where its last tag pair ends.
struct GameTags {
    std::optional<TagAt> eco;  // the last ECO tag pair: the one the reader took
    std::optional<TagAt> fen;
    std::optional<TagAt> setUp;
    std::optional<TagAt> variant;
    std::uint64_t lastTagClose = 0;
};

VerdictDetail refusalAt(const TokenStart& at, std::string_view message, std::string detail,
                        std::string factName, std::string factValue) {
    return VerdictDetail{
        Diagnostic{at.line, at.column, std::string(message), std::move(detail), std::nullopt},
        at.offset, std::move(factName), std::move(factValue)};
}

bool isStandardVariant(const std::string& value) {
    return std::find(std::begin(kStandardVariants), std::end(kStandardVariants), value) !=
           std::end(kStandardVariants);
}

// The field of a FEN text at `index`, from 0.
std::string_view fenField(std::string_view fen, int index) {
    std::size_t begin = 0;
    for (int i = 0; i < index; ++i) {
        begin = fen.find(' ', begin);
        if (begin == std::string_view::npos) return {};
        ++begin;
    }
    return fen.substr(begin, fen.find(' ', begin) - begin);
}

// A set-up of Chess960 and its kin: castling rights given as the files of the rooks, which
// standard castling cannot play. Any other castling field that the FEN reader refuses stays
// refused, so that a malformed one cannot pass a game's moves over unchecked.
bool isShuffledSetUp(std::string_view fen, std::string_view error) {
    return error == chess::fen_error::kCastling && chess::castlingNamesRookFiles(fen);
}

std::string withCastling(std::string_view fen, std::string_view castling) {
    const std::string_view field = fenField(fen, 2);
    const std::size_t at = static_cast<std::size_t>(field.data() - fen.data());
    return std::string(fen.substr(0, at)) + std::string(castling) +
           std::string(fen.substr(at + field.size()));
}

// A FEN whose castling rights name a king or rook that is not at home (as editors write
// "KQkq" whatever the position): read with only the rights that can be.
chess::FenResult readWithPossibleCastling(std::string_view fen) {
    std::string possible;
    for (const char right : fenField(fen, 2)) {
        if (chess::parseFen(withCastling(fen, std::string_view(&right, 1))).ok()) possible += right;
    }
    return chess::parseFen(withCastling(fen, possible.empty() ? "-" : possible));
}

struct Start {
    chess::Position position = chess::Position::initial();
    std::optional<VerdictDetail> refusal;
    std::optional<VerdictDetail> skip;
};

Start startOf(const GameTags& tokens) {
    Start start;
    if (tokens.variant && !isStandardVariant(tokens.variant->value)) {
        start.skip = VerdictDetail{{}, 0, "Variant", tokens.variant->value};
        return start;
    }
    if (tokens.setUp && tokens.setUp->value == "0") return start;
    if (!tokens.fen) {
        if (tokens.setUp && tokens.setUp->value == "1") {
            start.refusal = refusalAt(tokens.setUp->at, kUnusableFen, std::string(kSetUpWithoutFen),
                                      "SetUp", "1");
        }
        return start;
    }
    const std::string& fen = tokens.fen->value;
    chess::FenResult read = chess::parseFen(fen);
    if (read.error == chess::fen_error::kCastlingPieces) read = readWithPossibleCastling(fen);
    if (!read.ok()) {
        if (isShuffledSetUp(fen, read.error)) {
            start.skip = VerdictDetail{{}, 0, "FEN", fen};
        } else {
            start.refusal = refusalAt(tokens.fen->at, kUnusableFen,
                                      " (" + std::string(read.error) + ")", "FEN", fen);
        }
        return start;
    }
    start.position = read.position;
    return start;
}

// "12. e4" for White's move, "12... e5" for Black's.
std::string numberedMove(const chess::Position& position, std::string_view san) {
    const bool white = position.sideToMove() == chess::Color::White;
    return std::to_string(position.fullmoveNumber()) + (white ? ". " : "... ") + std::string(san);
}

// The verdict on a game as a player of its moves finds it.
GameVerdict verdictOf(std::uint64_t number, GameVerdict::Kind kind, VerdictDetail&& detail) {
    GameVerdict verdict;
    verdict.number = number;
    verdict.kind = kind;
    verdict.detail = std::make_unique<VerdictDetail>(std::move(detail));
    return verdict;
}

// A game refused for its ECO tag keeps that refusal when its moves give no code.
GameVerdict unnamed(std::uint64_t number, std::string_view why, std::string factName = {},
                    std::string factValue = {}) {
    return verdictOf(number, GameVerdict::Kind::Unnamed,
                     VerdictDetail{Diagnostic{0, 0, std::string(why), {}, std::nullopt}, 0,
                                   std::move(factName), std::move(factValue)});
}

// Plays a game's main line move by move as the reader tells it, so that no move is kept:
// a game of any length needs one position. The start is set up from the tags read before the
// first move; a tag that would set it up otherwise and comes after a move asks for a second
// reading, with the start taken from the first reading's tags (startFrom).
class MainLinePlayer final : public GameObserver {
  public:
    MainLinePlayer(const CheckOptions& options, const chess::OpeningTable& table,
                   bool acceptedByReader)
        : options_(options), table_(table), acceptedByReader_(acceptedByReader) {}

    void tagPair(std::string_view name, std::string_view value, const TokenStart& open,
                 std::uint64_t close) override;
    void mainLineSymbol(std::string_view text, const TokenStart& at) override;

    void startFrom(const GameTags& tags) {
        tags_ = tags;
        startFixed_ = true;
    }
    bool startChangedAfterMoves() const { return startChanged_; }
    const GameTags& tags() const { return tags_; }
    std::uint64_t movesPlayed() const { return movesPlayed_; }
    // Once the game is read: empty when nothing changes.
    std::optional<GameVerdict> verdict(std::uint64_t number);

  private:
    void setUpStart();
    void play(std::string_view text, const TokenStart& at);

    const CheckOptions& options_;
    const chess::OpeningTable& table_;
    bool acceptedByReader_;
    GameTags tags_;
    bool startFixed_ = false;
    bool startChanged_ = false;
    std::optional<Start> start_;
    chess::Position position_;
    // The first move that cannot be played: its reason, position and numbered text.
    std::optional<VerdictDetail> badMove_;
    std::uint64_t movesPlayed_ = 0;
    // Of a game refused for its ECO tag: the deepest position of its main line in the table.
    const chess::Opening* deepest_ = nullptr;
};

void MainLinePlayer::tagPair(std::string_view name, std::string_view value, const TokenStart& open,
                             std::uint64_t close) {
    tags_.lastTagClose = close;
    std::optional<TagAt>* noted = nullptr;
    if (name == "ECO") {
        noted = &tags_.eco;
    } else if (startFixed_) {
        return;
    } else if (name == "FEN") {
        noted = &tags_.fen;
    } else if (name == "SetUp") {
        noted = &tags_.setUp;
    } else if (name == "Variant") {
        noted = &tags_.variant;
    } else {
        return;
    }
    *noted = TagAt{std::string(value), open, close};
    if (noted != &tags_.eco && start_) startChanged_ = true;
}

void MainLinePlayer::setUpStart() {
    start_ = startOf(tags_);
    position_ = start_->position;
    if (!acceptedByReader_) deepest_ = table_.find(position_.key());
}

void MainLinePlayer::mainLineSymbol(std::string_view text, const TokenStart& at) {
    if (isAnnotation(text)) return;
    if (!start_) setUpStart();
    if (start_->skip || start_->refusal || badMove_ || startChanged_) return;
    play(text, at);
}

void MainLinePlayer::play(std::string_view text, const TokenStart& at) {
    const chess::SanResult san = chess::parseSan(position_, text);
    if (!san.ok()) {
        badMove_ = refusalAt(at, san.error, {}, "move", numberedMove(position_, text));
        return;
    }
    position_.play(san.move);
    ++movesPlayed_;
    // Only a game the reader refused for its ECO tag is looked up in the table.
    if (acceptedByReader_) return;
    if (const chess::Opening* named = table_.find(position_.key())) deepest_ = named;
}

std::optional<GameVerdict> MainLinePlayer::verdict(std::uint64_t number) {
    if (!start_) setUpStart();
    Start& start = *start_;
    if (start.skip) {
        if (!acceptedByReader_)
            return unnamed(number, kMovesNotPlayed, start.skip->factName, start.skip->factValue);
        return verdictOf(number, GameVerdict::Kind::Skipped, std::move(*start.skip));
    }
    if (start.refusal) {
        if (!acceptedByReader_) {
            const VerdictDetail& refusal = *start.refusal;
            return unnamed(number, refusal.diagnostic.message + refusal.diagnostic.detail,
                           refusal.factName, refusal.factValue);
        }
        return verdictOf(number, GameVerdict::Kind::Refused, std::move(*start.refusal));
    }
    if (badMove_) {
        if (!options_.moves) {
            return unnamed(number, badMove_->diagnostic.message, badMove_->factName,
                           badMove_->factValue);
        }
        return verdictOf(number, GameVerdict::Kind::Refused, std::move(*badMove_));
    }
    if (acceptedByReader_) return std::nullopt;
    if (movesPlayed_ == 0) return unnamed(number, kNoMove);
    if (deepest_ == nullptr) return unnamed(number, kNoOpening);
    GameVerdict verdict;
    verdict.number = number;
    verdict.kind = GameVerdict::Kind::Classified;
    verdict.opening = deepest_;
    if (tags_.eco) {
        verdict.editBegin = tags_.eco->at.offset;
        verdict.editEnd = tags_.eco->close + 1;
    } else {
        verdict.editBegin = verdict.editEnd = tags_.lastTagClose + 1;
    }
    return verdict;
}

struct PlayedGame {
    bool readWhole = false;  // as PgnGame::read answers the first reading
    std::optional<GameVerdict> verdict;
};

// Reads the game `tokenizer` stands at with a player of its moves; `readAgain(reader,
// player)` reads the same game once more, for a start that a tag after the moves sets up.
template <typename ReadAgain>
PlayedGame readAndPlay(PgnTokenizer& tokenizer, PgnGame& reader, std::uint64_t number,
                       bool acceptedByReader, const CheckOptions& options,
                       const chess::OpeningTable& table, std::uint64_t& movesPlayed,
                       ReadAgain readAgain) {
    PlayedGame played;
    MainLinePlayer player(options, table, acceptedByReader);
    played.readWhole = reader.read(tokenizer, &player);
    if (!player.startChangedAfterMoves()) {
        movesPlayed += player.movesPlayed();
        played.verdict = player.verdict(number);
        return played;
    }
    MainLinePlayer again(options, table, acceptedByReader);
    again.startFrom(player.tags());
    readAgain(reader, again);
    movesPlayed += again.movesPlayed();
    played.verdict = again.verdict(number);
    return played;
}

// Passes over blanks, comments and escape lines between games.
void skipGap(PgnTokenizer& tokenizer) {
    for (;;) {
        tokenizer.skipBlanks();
        if (tokenizer.atEnd() || tokenizer.current() != '%' || tokenizer.column() != 1) return;
        skipEscapeLine(tokenizer);
    }
}

bool playsGame(const GameText& game, const CheckOptions& options) {
    return game.acceptedByReader ? options.moves : options.eco;
}

}  // namespace

std::string ecoTagEdit(const GameVerdict& verdict) {
    const std::string tag = "[ECO \"" + verdict.opening->eco + "\"]";
    return verdict.editBegin == verdict.editEnd ? "\n" + tag : tag;
}

std::optional<GameVerdict> playGame(const GameText& game, const CheckOptions& options,
                                    const chess::OpeningTable& table, std::uint64_t& movesPlayed) {
    PgnGame reader(PgnGame::TagKeeping::RequiredOnly);
    return playGame(game, options, table, movesPlayed, reader);
}

std::optional<GameVerdict> playGame(const GameText& game, const CheckOptions& options,
                                    const chess::OpeningTable& table, std::uint64_t& movesPlayed,
                                    PgnGame& reader) {
    if (!playsGame(game, options)) return std::nullopt;
    PgnTokenizer tokenizer(game.bytes, game.start);
    const auto readAgain = [&](PgnGame& again, MainLinePlayer& player) {
        PgnTokenizer second(game.bytes, game.start);
        again.read(second, &player);
    };
    return readAndPlay(tokenizer, reader, game.number, game.acceptedByReader, options, table,
                       movesPlayed, readAgain)
        .verdict;
}

std::optional<GameVerdict> playGameAt(ByteSource& input, const GameText& game,
                                      const CheckOptions& options, const chess::OpeningTable& table,
                                      std::uint64_t& movesPlayed) {
    if (!playsGame(game, options)) return std::nullopt;
    std::ostream discarded(nullptr);
    const auto readFrom = [&](PgnGame& reader, MainLinePlayer& player) {
        OffsetSource from(input, game.start.offset);
        PgnParser parser(from, std::string(), discarded, game.start);
        reader.read(parser, &player);
    };
    OffsetSource from(input, game.start.offset);
    PgnParser parser(from, std::string(), discarded, game.start);
    PgnGame reader(PgnGame::TagKeeping::RequiredOnly);
    return readAndPlay(parser, reader, game.number, game.acceptedByReader, options, table,
                       movesPlayed, readFrom)
        .verdict;
}

RangePlay playRange(std::string_view bytes, std::uint64_t offset, const CheckOptions& options,
                    const chess::OpeningTable& table) {
    RangePlay play;
    PgnTokenizer tokenizer(bytes, ReadPosition{offset, 1, 0});
    PgnGame reader(PgnGame::TagKeeping::RequiredOnly);
    for (;;) {
        // Where the reader passes the gap before a game, a comment left open ends the range
        // inside it.
        skipGap(tokenizer);
        if (tokenizer.endedInComment()) {
            play.clean = false;
            return play;
        }
        if (tokenizer.atEnd()) {
            play.lineFeeds = static_cast<std::uint64_t>(tokenizer.line() - 1);
            return play;
        }
        const ReadPosition start{tokenizer.offset(), tokenizer.line(), tokenizer.column() - 1};
        const auto readAgain = [&](PgnGame& again, MainLinePlayer& player) {
            const auto from = static_cast<std::size_t>(start.offset - offset);
            const auto to = static_cast<std::size_t>(tokenizer.offset() - offset);
            PgnTokenizer second(bytes.substr(from, to - from), start);
            again.read(second, &player);
        };
        // Every game of a range is one the reader accepts: anything else, and an end inside
        // a game, tells that the range does not end between games.
        PlayedGame played = readAndPlay(tokenizer, reader, play.games + 1, true, options, table,
                                        play.movesPlayed, readAgain);
        if (!played.readWhole) {
            play.clean = false;
            return play;
        }
        ++play.games;
        if (played.verdict) play.verdicts.push_back(std::move(*played.verdict));
    }
}

}  // namespace quorvane
