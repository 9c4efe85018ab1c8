// Reads one game's text token by token and plays its main line on a board.
#include "checker/GamePlay.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "chess/Fen.h"
#include "chess/San.h"
#include "input/MemorySource.h"
#include "pgn/ByteClass.h"
#include "pgn/PgnGame.h"
#include "pgn/TerminationMarker.h"

namespace quorvane {

namespace {

// A token's text and the position of its first byte.
struct TokenAt {
    std::string_view text;
    std::int64_t line = 0;
    std::int64_t column = 0;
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

// "!", "?!" and the like after a move: bytes that are no symbol's, read as a token of their own.
bool isAnnotation(std::string_view text) {
    return text.find_first_not_of("!?") == std::string_view::npos;
}

// The reader accepted the tag pair already, or refused the game only for its ECO value.
void readTagPair(PgnParser& parser, TagAt& tag, std::string& name) {
    if (parser.nextToken() != TokenKind::Symbol) return;
    name = parser.tokenText();
    if (parser.nextToken() != TokenKind::String) return;
    tag.value = parser.tokenText();
    parser.skipBlanks();
    tag.close = parser.offset();
    parser.nextToken();
}

void noteTag(GameTokens& tokens, const std::string& name, TagAt&& tag) {
    tokens.lastTagClose = tag.close;
    if (name == "ECO") {
        tokens.eco = std::move(tag);
    } else if (name == "FEN") {
        tokens.fen = std::move(tag);
    } else if (name == "SetUp") {
        tokens.setUp = std::move(tag);
    } else if (name == "Variant") {
        tokens.variant = std::move(tag);
    }
}

// Reads one game as PgnGame::read takes it, up to its termination marker at game level.
// False when the bytes end first.
bool readGame(PgnParser& parser, const ReadBytes& read, GameTokens& tokens, std::string& name) {
    tokens.clear();
    std::uint64_t depth = 0;
    for (;;) {
        parser.skipBlanks();
        if (parser.atEnd()) return false;
        TokenAt at{{}, parser.line(), parser.column()};
        const std::uint64_t offset = parser.offset();
        const TokenKind kind = parser.nextToken();
        tokens.sawToken = tokens.sawToken || kind != TokenKind::EscapeLine;
        switch (kind) {
            case TokenKind::EndOfFile:
                return false;
            case TokenKind::Asterisk:
                if (depth == 0) return true;
                break;
            case TokenKind::OpenBracket: {
                TagAt tag{std::string(), at, offset, offset};
                readTagPair(parser, tag, name);
                noteTag(tokens, name, std::move(tag));
                break;
            }
            case TokenKind::Symbol:
                if (depth > 0) break;
                if (isTerminationMarker(parser.tokenText())) return true;
                if (isAnnotation(parser.tokenText())) break;
                at.text = read.at(offset, parser.tokenText().size());
                tokens.moves.push_back(at);
                break;
            case TokenKind::OpenParen:
                ++depth;
                break;
            case TokenKind::CloseParen:
                if (depth > 0) --depth;
                break;
            case TokenKind::EscapeLine:
                skipEscapeLine(parser);
                break;
            default:
                break;
        }
    }
}

// Passes over the blanks and comments before a game as the reader does; false when the bytes
// end inside a brace comment.
bool passGap(PgnParser& parser) {
    while (!parser.atEnd()) {
        const char c = parser.current();
        if (c == '{') {
            do {
                parser.advance();
            } while (!parser.atEnd() && parser.current() != '}');
            if (parser.atEnd()) return false;
            parser.advance();
        } else if (c == ';') {
            while (!parser.atEnd() && parser.current() != '\r' && parser.current() != '\n')
                parser.advance();
        } else if (isWhiteSpace(c)) {
            parser.advance();
        } else {
            return true;
        }
    }
    return true;
}

Diagnostic diagnosticAt(const TokenAt& at, std::string_view message, std::string detail = {}) {
    return Diagnostic{at.line, at.column, std::string(message), std::move(detail), std::nullopt};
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
// standard castling cannot play.
bool isShuffledSetUp(std::string_view fen, std::string_view error) {
    if (error != chess::fen_error::kCastling) return false;
    const std::string_view castling = fenField(fen, 2);
    return !castling.empty() && std::all_of(castling.begin(), castling.end(), [](char c) {
        return (c >= 'A' && c <= 'H') || (c >= 'a' && c <= 'h') || c == 'K' || c == 'Q' ||
               c == 'k' || c == 'q';
    });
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
    bool initial = true;
    std::optional<VerdictDetail> refusal;
    std::optional<VerdictDetail> skip;
};

Start startOf(const GameTokens& tokens) {
    Start start;
    if (tokens.variant && !isStandardVariant(tokens.variant->value)) {
        start.skip = VerdictDetail{{}, "Variant", tokens.variant->value};
        return start;
    }
    if (tokens.setUp && tokens.setUp->value == "0") return start;
    if (!tokens.fen) {
        if (tokens.setUp && tokens.setUp->value == "1") {
            start.refusal = VerdictDetail{
                diagnosticAt(tokens.setUp->at, kUnusableFen, std::string(kSetUpWithoutFen)),
                "SetUp", "1"};
        }
        return start;
    }
    const std::string& fen = tokens.fen->value;
    chess::FenResult read = chess::parseFen(fen);
    if (read.error == chess::fen_error::kCastlingPieces) read = readWithPossibleCastling(fen);
    if (!read.ok()) {
        if (isShuffledSetUp(fen, read.error)) {
            start.skip = VerdictDetail{{}, "FEN", fen};
        } else {
            start.refusal = VerdictDetail{
                diagnosticAt(tokens.fen->at, kUnusableFen, " (" + std::string(read.error) + ")"),
                "FEN", fen};
        }
        return start;
    }
    start.initial = read.position == chess::Position::initial();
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
    Start start = startOf(tokens);
    if (start.skip || start.refusal) {
        if (!acceptedByReader) return std::nullopt;  // it keeps its ECO refusal
        return start.skip ? verdictOf(GameVerdict::Kind::Skipped, std::move(*start.skip))
                          : verdictOf(GameVerdict::Kind::Refused, std::move(*start.refusal));
    }
    played.clear();
    chess::Position& position = start.position;
    for (const TokenAt& move : tokens.moves) {
        const chess::SanResult san = chess::parseSan(position, move.text);
        if (!san.ok()) {
            if (!options.moves) return std::nullopt;
            return verdictOf(GameVerdict::Kind::Refused, {diagnosticAt(move, san.error), "move",
                                                          numberedMove(position, move.text)});
        }
        position.play(san.move);
        played.push_back(san.move);
        ++movesPlayed;
    }
    if (acceptedByReader || !start.initial || played.empty()) return std::nullopt;
    const std::optional<chess::Classification> found = table.classify(played);
    if (!found) return std::nullopt;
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
    GameTokens tokens;
    std::string name;
    readGame(parser, ReadBytes{game.bytes, game.start.offset}, tokens, name);
    std::vector<chess::Move> played;
    return judge(tokens, game.number, game.acceptedByReader, options, table, movesPlayed, played);
}

RangePlay playRange(std::string_view bytes, std::uint64_t offset, const CheckOptions& options,
                    const chess::OpeningTable& table) {
    RangePlay play;
    play.lineFeeds = static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    MemorySource source(bytes);
    std::ostream discarded(nullptr);
    PgnParser parser(source, std::string(), discarded, ReadPosition{offset, 1, 0},
                     std::max<std::size_t>(bytes.size(), 1));
    const ReadBytes read{bytes, offset};
    GameTokens tokens;
    std::string name;
    std::vector<chess::Move> played;
    for (;;) {
        if (!passGap(parser)) {
            play.clean = false;
            return play;
        }
        if (!readGame(parser, read, tokens, name)) {
            play.clean = !tokens.sawToken;
            return play;
        }
        ++play.games;
        if (std::optional<GameVerdict> verdict =
                judge(tokens, play.games, true, options, table, play.movesPlayed, played)) {
            play.verdicts.push_back(std::move(*verdict));
        }
    }
}

}  // namespace quorvane
