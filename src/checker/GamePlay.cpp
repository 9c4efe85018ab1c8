// Reads one game's text token by token and plays its main line on a board.
#include "checker/GamePlay.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "checker/MemoryTokenizer.h"
#include "chess/Fen.h"
#include "chess/San.h"
#include "input/MemorySource.h"
#include "pgn/ByteClass.h"
#include "pgn/PgnGame.h"
#include "pgn/TerminationMarker.h"
#include "pgn/fast/BlockClassifier.h"

namespace quorvane {

namespace {

// A token's text and the position of its first byte (line and column 0 where they are
// worked out only for a refusal).
struct TokenAt {
    std::string_view text;
    std::int64_t line = 0;
    std::int64_t column = 0;
    std::uint64_t offset = 0;
};

struct TagAt {
    std::string value;
    TokenAt at;  // of the tag pair's '['
    std::uint64_t open = 0;
    std::uint64_t close = 0;  // of its ']'
};

// What the checks need of a game's text: some tags, the main line, where tag pairs stand.
struct GameTokens {
    std::optional<TagAt> eco;  // the last ECO tag pair: the one the reader took
    std::optional<TagAt> fen;
    std::optional<TagAt> setUp;
    std::optional<TagAt> variant;
    std::uint64_t lastTagClose = 0;
    std::vector<TokenAt> moves;  // views into the bytes read
    bool sawToken = false;       // anything but an escape line

    void clear() {
        eco.reset();
        fen.reset();
        setUp.reset();
        variant.reset();
        lastTagClose = 0;
        moves.clear();
        sawToken = false;
    }
};

// The bytes a parser reads, for views of the symbols it reads: a symbol holds no line end,
// so its text stands as it is in the bytes.
struct ReadBytes {
    std::string_view bytes;
    std::uint64_t offset = 0;  // of the first byte in the input

    std::string_view at(std::uint64_t offset, std::size_t size) const {
        return bytes.substr(static_cast<std::size_t>(offset - this->offset), size);
    }
};

// The tokens of a game's text from the reader's own parser, with their positions.
struct ParserTokens {
    PgnParser& parser;
    ReadBytes read;

    void skipBlanks() { parser.skipBlanks(); }
    bool atEnd() const { return parser.atEnd(); }
    std::uint64_t offset() const { return parser.offset(); }
    TokenAt here() const { return {{}, parser.line(), parser.column(), parser.offset()}; }
    TokenKind nextToken() { return parser.nextToken(); }
    std::string_view tokenText() const { return parser.tokenText(); }
    std::string_view symbolAt(std::uint64_t offset) const {
        return read.at(offset, parser.tokenText().size());
    }
    void skipEscapeLine() { quorvane::skipEscapeLine(parser); }
};

// The tokens of a range of games, positions left for a refusal to work out.
struct RangeTokens {
    MemoryTokenizer& tokenizer;

    void skipBlanks() { tokenizer.skipBlanks(); }
    bool atEnd() const { return tokenizer.atEnd(); }
    std::uint64_t offset() const { return tokenizer.offset(); }
    TokenAt here() const { return {{}, 0, 0, tokenizer.offset()}; }
    TokenKind nextToken() { return tokenizer.nextToken(); }
    std::string_view tokenText() const { return tokenizer.tokenText(); }
    std::string_view symbolAt(std::uint64_t) const { return tokenizer.tokenText(); }
    void skipEscapeLine() { tokenizer.skipEscapeLine(); }
};

// "!", "?!" and the like after a move: bytes that are no symbol's, read as a token of their own.
bool isAnnotation(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '!' || c == '?'; });
}

// The tags whose values the checks look at; the others are passed over.
enum class NotedTag : std::uint8_t { None, Eco, Fen, SetUp, Variant };

NotedTag notedTagOf(std::string_view name) {
    if (name == "ECO") return NotedTag::Eco;
    if (name == "FEN") return NotedTag::Fen;
    if (name == "SetUp") return NotedTag::SetUp;
    if (name == "Variant") return NotedTag::Variant;
    return NotedTag::None;
}

// The reader accepted the tag pair already, or refused the game only for its ECO value. A
// pair that is not whole keeps the kind of the one before it, as the reader leaves it. Only
// the values of noted tags are copied.
template <typename Tokens>
void readTagPair(Tokens& tokens, TagAt& tag, NotedTag& kind) {
    if (tokens.nextToken() != TokenKind::Symbol) return;
    kind = notedTagOf(tokens.tokenText());
    if (tokens.nextToken() != TokenKind::String) return;
    if (kind != NotedTag::None) tag.value = tokens.tokenText();
    tokens.skipBlanks();
    tag.close = tokens.offset();
    tokens.nextToken();
}

void noteTag(GameTokens& game, NotedTag kind, TagAt&& tag) {
    game.lastTagClose = tag.close;
    switch (kind) {
        case NotedTag::Eco:
            game.eco = std::move(tag);
            break;
        case NotedTag::Fen:
            game.fen = std::move(tag);
            break;
        case NotedTag::SetUp:
            game.setUp = std::move(tag);
            break;
        case NotedTag::Variant:
            game.variant = std::move(tag);
            break;
        case NotedTag::None:
            break;
    }
}

// Reads one game as PgnGame::read takes it, up to its termination marker at game level.
// False when the bytes end first.
template <typename Tokens>
bool readGame(Tokens& tokens, GameTokens& game, NotedTag& tagKind) {
    game.clear();
    std::uint64_t depth = 0;
    for (;;) {
        tokens.skipBlanks();
        if (tokens.atEnd()) return false;
        TokenAt at = tokens.here();
        const TokenKind kind = tokens.nextToken();
        game.sawToken = game.sawToken || kind != TokenKind::EscapeLine;
        switch (kind) {
            case TokenKind::EndOfFile:
                return false;
            case TokenKind::Asterisk:
                if (depth == 0) return true;
                break;
            case TokenKind::OpenBracket: {
                // Inside a variation the reader passes over what looks like a tag pair.
                if (depth > 0) break;
                TagAt tag{std::string(), at, at.offset, at.offset};
                readTagPair(tokens, tag, tagKind);
                noteTag(game, tagKind, std::move(tag));
                break;
            }
            case TokenKind::Symbol:
                if (depth > 0) break;
                if (isTerminationMarker(tokens.tokenText())) return true;
                if (isAnnotation(tokens.tokenText())) break;
                at.text = tokens.symbolAt(at.offset);
                game.moves.push_back(at);
                break;
            case TokenKind::OpenParen:
                ++depth;
                break;
            case TokenKind::CloseParen:
                if (depth > 0) --depth;
                break;
            case TokenKind::EscapeLine:
                tokens.skipEscapeLine();
                break;
            default:
                break;
        }
    }
}

VerdictDetail refusalAt(const TokenAt& at, std::string_view message, std::string detail,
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

Start startOf(const GameTokens& tokens) {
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

// The verdict on game `number` read into `tokens`.
std::optional<GameVerdict> judge(const GameTokens& tokens, std::uint64_t number,
                                 bool acceptedByReader, const CheckOptions& options,
                                 const chess::OpeningTable& table, std::uint64_t& movesPlayed,
                                 std::vector<chess::Move>& played) {
    const auto verdictOf = [&](GameVerdict::Kind kind, VerdictDetail&& detail) {
        GameVerdict verdict;
        verdict.number = number;
        verdict.kind = kind;
        verdict.detail = std::make_unique<VerdictDetail>(std::move(detail));
        return std::optional<GameVerdict>(std::move(verdict));
    };
    // A game refused for its ECO tag keeps that refusal when its moves give no code.
    const auto unnamed = [&](std::string_view why, std::string factName = {},
                             std::string factValue = {}) {
        return verdictOf(GameVerdict::Kind::Unnamed,
                         VerdictDetail{Diagnostic{0, 0, std::string(why), {}, std::nullopt}, 0,
                                       std::move(factName), std::move(factValue)});
    };
    Start start = startOf(tokens);
    if (start.skip) {
        if (!acceptedByReader)
            return unnamed(kMovesNotPlayed, start.skip->factName, start.skip->factValue);
        return verdictOf(GameVerdict::Kind::Skipped, std::move(*start.skip));
    }
    if (start.refusal) {
        if (!acceptedByReader) {
            const VerdictDetail& refusal = *start.refusal;
            return unnamed(refusal.diagnostic.message + refusal.diagnostic.detail, refusal.factName,
                           refusal.factValue);
        }
        return verdictOf(GameVerdict::Kind::Refused, std::move(*start.refusal));
    }
    played.clear();
    chess::Position position = start.position;
    for (const TokenAt& move : tokens.moves) {
        const chess::SanResult san = chess::parseSan(position, move.text);
        if (!san.ok()) {
            if (!options.moves)
                return unnamed(san.error, "move", numberedMove(position, move.text));
            return verdictOf(
                GameVerdict::Kind::Refused,
                refusalAt(move, san.error, {}, "move", numberedMove(position, move.text)));
        }
        position.play(san.move);
        // The moves are kept only for the opening table, which a game the reader accepted
        // is not looked up in.
        if (!acceptedByReader) played.push_back(san.move);
        ++movesPlayed;
    }
    if (acceptedByReader) return std::nullopt;
    if (played.empty()) return unnamed(kNoMove);
    const std::optional<chess::Classification> found = table.classify(start.position, played);
    if (!found) return unnamed(kNoOpening);
    GameVerdict verdict;
    verdict.number = number;
    verdict.kind = GameVerdict::Kind::Classified;
    verdict.opening = found->opening;
    if (tokens.eco) {
        verdict.editBegin = tokens.eco->open;
        verdict.editEnd = tokens.eco->close + 1;
    } else {
        verdict.editBegin = verdict.editEnd = tokens.lastTagClose + 1;
    }
    return verdict;
}

}  // namespace

std::string ecoTagEdit(const GameVerdict& verdict) {
    const std::string tag = "[ECO \"" + verdict.opening->eco + "\"]";
    return verdict.editBegin == verdict.editEnd ? "\n" + tag : tag;
}

std::optional<GameVerdict> playGame(const GameText& game, const CheckOptions& options,
                                    const chess::OpeningTable& table, std::uint64_t& movesPlayed) {
    if (!(game.acceptedByReader ? options.moves : options.eco)) return std::nullopt;
    MemorySource source(game.bytes);
    std::ostream discarded(nullptr);
    PgnParser parser(source, std::string(), discarded, game.start,
                     std::max<std::size_t>(game.bytes.size(), 1));
    ParserTokens tokens{parser, ReadBytes{game.bytes, game.start.offset}};
    GameTokens read;
    NotedTag kind = NotedTag::None;
    readGame(tokens, read, kind);
    std::vector<chess::Move> played;
    return judge(read, game.number, game.acceptedByReader, options, table, movesPlayed, played);
}

RangePlay playRange(std::string_view bytes, std::uint64_t offset, const CheckOptions& options,
                    const chess::OpeningTable& table) {
    RangePlay play;
    // With the load's vector instructions: std::count, as compiled, widened every byte to 64 bits.
    play.lineFeeds = BlockClassifier().countLineFeeds(bytes.data(), bytes.size());
    MemoryTokenizer tokenizer(bytes, offset);
    RangeTokens tokens{tokenizer};
    GameTokens game;
    NotedTag kind = NotedTag::None;
    std::vector<chess::Move> played;
    for (;;) {
        // Where the reader passes the gap before a game, a comment left open ends the range
        // inside it.
        if (!tokenizer.skipBlanks()) {
            play.clean = false;
            return play;
        }
        if (!readGame(tokens, game, kind)) {
            play.clean = !game.sawToken;
            return play;
        }
        ++play.games;
        std::optional<GameVerdict> verdict =
            judge(game, play.games, true, options, table, play.movesPlayed, played);
        if (!verdict) continue;
        if (verdict->kind == GameVerdict::Kind::Refused) {
            const MemoryTokenizer::Position at = tokenizer.positionOf(verdict->detail->offset);
            verdict->detail->diagnostic.line = at.line;
            verdict->detail->diagnostic.column = at.column;
        }
        play.verdicts.push_back(std::move(*verdict));
    }
}

}  // namespace quorvane
