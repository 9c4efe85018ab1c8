// Reads one game's text token by token and plays its main line on a board.
#include "checker/GamePlay.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "chess/Fen.h"
#include "chess/San.h"
#include "input/MemorySource.h"
#include "pgn/PgnGame.h"
#include "pgn/TerminationMarker.h"

namespace quorvane {

namespace {

struct TokenAt {
    std::string text;
    std::int64_t line = 0;
    std::int64_t column = 0;
};

struct TagAt {
    TokenAt value;  // at the tag pair's '['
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
    std::vector<TokenAt> moves;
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
    tag.value.text = parser.tokenText();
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

// As PgnGame::read takes the game, up to its termination marker at game level.
GameTokens readTokens(const GameText& game) {
    MemorySource source(game.bytes);
    std::ostream discarded(nullptr);
    PgnParser parser(source, std::string(), discarded, game.start,
                     std::max<std::size_t>(game.bytes.size(), 1));
    GameTokens tokens;
    std::uint64_t depth = 0;
    std::string name;
    for (;;) {
        parser.skipBlanks();
        if (parser.atEnd()) return tokens;
        TokenAt at{std::string(), parser.line(), parser.column()};
        const std::uint64_t offset = parser.offset();
        switch (parser.nextToken()) {
            case TokenKind::EndOfFile:
            case TokenKind::Asterisk:
                if (depth == 0) return tokens;
                break;
            case TokenKind::OpenBracket: {
                TagAt tag{std::move(at), offset, offset};
                readTagPair(parser, tag, name);
                noteTag(tokens, name, std::move(tag));
                break;
            }
            case TokenKind::Symbol:
                if (depth > 0) break;
                if (isTerminationMarker(parser.tokenText())) return tokens;
                if (isAnnotation(parser.tokenText())) break;
                at.text = parser.tokenText();
                tokens.moves.push_back(std::move(at));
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

std::optional<GameVerdict> verdictWith(const GameText& game, GameVerdict::Kind kind,
                                       VerdictDetail detail) {
    GameVerdict verdict;
    verdict.number = game.number;
    verdict.kind = kind;
    verdict.detail = std::make_unique<VerdictDetail>(std::move(detail));
    return verdict;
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

// A set-up of Chess960 and its kin: castling rights that standard castling cannot play,
// given as rights or as the files of the rooks.
bool isShuffledSetUp(std::string_view fen, std::string_view error) {
    if (error != chess::fen_error::kCastlingPieces && error != chess::fen_error::kCastling)
        return false;
    const std::string_view castling = fenField(fen, 2);
    return !castling.empty() && std::all_of(castling.begin(), castling.end(), [](char c) {
        return (c >= 'A' && c <= 'H') || (c >= 'a' && c <= 'h') || c == 'K' || c == 'Q' ||
               c == 'k' || c == 'q';
    });
}

struct Start {
    chess::Position position = chess::Position::initial();
    bool initial = true;
    std::optional<VerdictDetail> refusal;
    std::optional<VerdictDetail> skip;
};

Start startOf(const GameTokens& tokens) {
    Start start;
    if (tokens.variant && !isStandardVariant(tokens.variant->value.text)) {
        start.skip = VerdictDetail{{}, "Variant", tokens.variant->value.text};
        return start;
    }
    if (tokens.setUp && tokens.setUp->value.text == "0") return start;
    if (!tokens.fen) {
        if (tokens.setUp && tokens.setUp->value.text == "1") {
            start.refusal = VerdictDetail{
                diagnosticAt(tokens.setUp->value, kUnusableFen, std::string(kSetUpWithoutFen)),
                "SetUp", "1"};
        }
        return start;
    }
    const std::string& fen = tokens.fen->value.text;
    chess::FenResult read = chess::parseFen(fen);
    if (!read.ok()) {
        if (isShuffledSetUp(fen, read.error)) {
            start.skip = VerdictDetail{{}, "FEN", fen};
        } else {
            start.refusal = VerdictDetail{
                diagnosticAt(tokens.fen->value, kUnusableFen, " (" + std::string(read.error) + ")"),
                "FEN", fen};
        }
        return start;
    }
    start.initial = read.position == chess::Position::initial();
    start.position = read.position;
    return start;
}

// "12. e4" for White's move, "12... e5" for Black's.
std::string numberedMove(const chess::Position& position, const std::string& san) {
    const bool white = position.sideToMove() == chess::Color::White;
    return std::to_string(position.fullmoveNumber()) + (white ? ". " : "... ") + san;
}

}  // namespace

std::string ecoTagEdit(const GameVerdict& verdict) {
    const std::string tag = "[ECO \"" + verdict.opening->eco + "\"]";
    return verdict.editBegin == verdict.editEnd ? "\n" + tag : tag;
}

std::optional<GameVerdict> playGame(const GameText& game, const CheckOptions& options,
                                    const chess::OpeningTable& table) {
    const bool checksMoves = options.moves;
    if (!game.acceptedByReader && !options.eco) return std::nullopt;
    if (game.acceptedByReader && !checksMoves) return std::nullopt;
    const GameTokens tokens = readTokens(game);
    Start start = startOf(tokens);
    if (start.skip || start.refusal) {
        if (!game.acceptedByReader) return std::nullopt;  // it keeps its ECO refusal
        return start.skip
                   ? verdictWith(game, GameVerdict::Kind::Skipped, std::move(*start.skip))
                   : verdictWith(game, GameVerdict::Kind::Refused, std::move(*start.refusal));
    }
    std::vector<chess::Move> played;
    played.reserve(tokens.moves.size());
    chess::Position& position = start.position;
    for (const TokenAt& move : tokens.moves) {
        const chess::SanResult san = chess::parseSan(position, move.text);
        if (!san.ok()) {
            if (!checksMoves) return std::nullopt;
            return verdictWith(
                game, GameVerdict::Kind::Refused,
                {diagnosticAt(move, san.error), "move", numberedMove(position, move.text)});
        }
        position.play(san.move);
        played.push_back(san.move);
    }
    if (game.acceptedByReader || !start.initial || played.empty()) return std::nullopt;
    const std::optional<chess::Classification> found = table.classify(played);
    if (!found) return std::nullopt;
    GameVerdict verdict;
    verdict.number = game.number;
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

}  // namespace quorvane
