// The chess layer on any position and any moves: a FEN read back from its own text is the
// same position; in every position reached, each legal move leaves its side's king safe,
// reads back from its own SAN as itself, and is found by a generation restricted to its
// squares; the SAN of the input is read as the generator's move or refused, the same by the
// quick reading and by matching against the generated moves, and the opening
// table names only positions the table holds. The first line is a FEN (a line that is not
// one leaves the initial position, and the movetext starts after the first blank line); a
// hash of the input chooses the moves played once the input's own moves end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chess/Fen.h"
#include "chess/MainLine.h"
#include "chess/MoveGenerator.h"
#include "chess/OpeningTable.h"
#include "chess/San.h"
#include "support/InputHash.h"

namespace {

using quorvane::chess::Move;
using quorvane::chess::MoveList;
using quorvane::chess::Position;

// Plies played past the input's own moves, enough to reach castling, promotion and mate.
constexpr int kChosenPlies = 40;
// The input's own moves played at most, so that a long input stays quick.
constexpr std::size_t kInputPlies = 300;

[[noreturn]] void fail(const char* what, const Position& position, const std::string& move) {
    std::fprintf(stderr, "ChessFuzz: %s in %s (move %s)\n", what,
                 quorvane::chess::toFen(position).c_str(), move.c_str());
    std::abort();
}

std::uint64_t nextChoice(std::uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

quorvane::chess::Bitboard bit(std::uint8_t square) {
    return quorvane::chess::Bitboard{1} << square;
}

void expectSameFenReadBack(const Position& position) {
    const std::string text = quorvane::chess::toFen(position);
    const quorvane::chess::FenResult again = quorvane::chess::parseFen(text);
    if (!again.ok()) fail("its own FEN is refused", position, "");
    if (!(again.position == position)) fail("its own FEN reads as another position", position, "");
    if (again.position.key() != position.key()) fail("its own FEN keys otherwise", position, "");
}

bool contains(const MoveList& moves, const Move& move) {
    for (const Move& candidate : moves)
        if (candidate == move) return true;
    return false;
}

// The quick reading of SAN gives what matching against the generated moves gives.
quorvane::chess::SanResult readBothWays(const Position& position, std::string_view text) {
    const quorvane::chess::SanResult quick = quorvane::chess::parseSan(position, text);
    const quorvane::chess::SanResult exact = quorvane::chess::parseSanExactly(position, text);
    if (quick.error != exact.error || (quick.ok() && !(quick.move == exact.move)))
        fail("the quick reading of SAN differs from the exact one", position, std::string(text));
    return quick;
}

void expectEveryMoveSound(const Position& position, const MoveList& moves) {
    for (const Move& move : moves) {
        const std::string san = quorvane::chess::toSan(position, move);
        Position after = position;
        after.play(move);
        const quorvane::chess::Color mover = position.sideToMove();
        if (after.isAttacked(after.kingSquare(mover), after.sideToMove()))
            fail("a legal move leaves its king attacked", position, san);
        const quorvane::chess::SanResult read = readBothWays(position, san);
        if (!read.ok() || !(read.move == move)) fail("a move's SAN reads otherwise", position, san);
        const MoveList restricted =
            quorvane::chess::legalMoves(position, {bit(move.from), bit(move.to)});
        if (!contains(restricted, move))
            fail("a restricted generation misses a move", position, san);
        const bool givesMate = san.back() == '#';
        const bool givesCheck = givesMate || san.back() == '+';
        if (givesCheck != after.inCheck()) fail("a check mark says otherwise", position, san);
        if (givesMate && quorvane::chess::legalMoves(after).size() != 0)
            fail("a mate mark with moves left", position, san);
    }
}

// The move the input's text names, which must be one the generator gives, or nothing when
// the text is refused.
std::optional<Move> inputMove(const Position& position, const MoveList& moves,
                              std::string_view text) {
    const quorvane::chess::SanResult read = readBothWays(position, text);
    if (!read.ok()) return std::nullopt;
    if (!contains(moves, read.move))
        fail("SAN names a move the generator does not give", position, std::string(text));
    return read.move;
}

struct Start {
    Position position = Position::initial();
    std::string_view movetext;
    bool fromInitial = true;
};

Start startOf(std::string_view input) {
    Start start;
    const std::size_t lineEnd = input.find('\n');
    const std::string_view firstLine = input.substr(0, lineEnd);
    const quorvane::chess::FenResult fen = quorvane::chess::parseFen(firstLine);
    if (fen.ok()) {
        // Castling rights the reader takes are standard ones, never rook files.
        if (quorvane::chess::castlingNamesRookFiles(firstLine)) {
            std::fprintf(stderr, "ChessFuzz: rook files in a FEN read as standard: %s\n",
                         std::string(firstLine).c_str());
            std::abort();
        }
        start.position = fen.position;
        start.fromInitial = false;
        start.movetext = lineEnd == std::string_view::npos ? "" : input.substr(lineEnd + 1);
        return start;
    }
    const std::size_t blank = input.find("\n\n");
    start.movetext = blank == std::string_view::npos ? input : input.substr(blank + 2);
    return start;
}

void expectTableNamesPlayedLine(const std::vector<Move>& played) {
    static const quorvane::chess::OpeningTable table;
    const auto named = table.classify(played);
    if (!named) return;
    if (named->ply < 0 || static_cast<std::size_t>(named->ply) > played.size() ||
        named->opening == nullptr || named->opening->eco.size() != 3 ||
        named->opening->eco[0] < 'A' || named->opening->eco[0] > 'E')
        fail("the table names what it does not hold", Position::initial(), "");
    Position reached = Position::initial();
    for (int ply = 0; ply < named->ply; ++ply)
        reached.play(played[static_cast<std::size_t>(ply)]);
    if (table.find(reached.key()) != named->opening)
        fail("the table names a position other than the one reached", reached, "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    Start start = startOf(input);
    Position position = start.position;
    expectSameFenReadBack(position);

    std::vector<Move> played;
    std::uint64_t choice = quorvane::testing::hashOf(input) | 1;
    std::vector<std::string_view> texts = quorvane::chess::mainLineMoves(start.movetext);
    if (texts.size() > kInputPlies) texts.resize(kInputPlies);
    std::size_t nextText = 0;
    for (int chosen = 0; chosen < kChosenPlies;) {
        const MoveList moves = quorvane::chess::legalMoves(position);
        expectEveryMoveSound(position, moves);
        if (moves.size() == 0) break;
        std::optional<Move> move;
        if (nextText < texts.size()) move = inputMove(position, moves, texts[nextText]);
        if (move) {
            ++nextText;
        } else {
            // Once a text is refused the rest of the line no longer follows from the board.
            nextText = texts.size();
            move = moves[nextChoice(choice) % moves.size()];
            ++chosen;
        }
        position.play(*move);
        played.push_back(*move);
        expectSameFenReadBack(position);
    }
    if (start.fromInitial) expectTableNamesPlayedLine(played);
    return 0;
}
