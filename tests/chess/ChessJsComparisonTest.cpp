// SAN reading and move making against an independent implementation, the npm package chess.js.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CorpusGames.h"
#include "chess/Fen.h"
#include "chess/MainLine.h"
#include "chess/San.h"
#include "support/Subprocess.h"

namespace quorvane::chess {
namespace {

using quorvane::testing::Subprocess;
using quorvane::testing::SubprocessResult;

const std::filesystem::path kCorpus = QUORVANE_CORPUS_DIR;
const std::filesystem::path kChessJsDir = QUORVANE_CHESSJS_DIR;
constexpr std::string_view kChessJsPackage = "chess.js@1.4.0";
constexpr std::string_view kRefused = "refused";
// At most this many node processes run at once, each on its share of the games: chess.js
// reads fewer than ten thousand moves a second on one core, and the corpus has 1.7 million.
constexpr std::size_t kMostNodeProcesses = 8;

std::size_t nodeProcesses() {
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMostNodeProcesses);
}

// Reads one game a line (its SAN texts separated by spaces) and writes one line a game: the
// position after each move, marked "~" when chess.js takes the text only outside its strict
// SAN mode (long algebraic such as d2-d4 or Ng1f3), or "refused" where it throws, and then
// stops. chess.js 1.4 writes an en-passant square only when a legal capture exists, as the
// chess layer does; where it writes one, the script checks it against the legal moves, so
// that a version that writes the square after every double push compares alike. (The legal
// moves are not asked for after every move: that would take minutes.)
constexpr std::string_view kReplayScript = R"js(
import { Chess } from 'chess.js';
import { readFileSync } from 'node:fs';

function position(chess) {
    const fields = chess.fen().split(' ').slice(0, 4);
    if (fields[3] === '-') return fields.join(' ');
    const capture = chess.moves({ verbose: true }).find((move) => move.flags.includes('e'));
    fields[3] = capture ? capture.to : '-';
    return fields.join(' ');
}

function play(chess, san) {
    try {
        chess.move(san, { strict: true });
        return '';
    } catch (error) {}
    try {
        chess.move(san);
        return '~';
    } catch (error) {}
    return null;
}

const out = [];
for (const line of readFileSync(process.argv[2], 'utf8').split('\n')) {
    if (line === '') continue;
    const chess = new Chess();
    const positions = [];
    for (const san of line.split(' ')) {
        const mark = play(chess, san);
        if (mark === null) {
            positions.push('refused');
            break;
        }
        positions.push(mark + position(chess));
    }
    out.push(positions.join('|'));
}
process.stdout.write(out.join('\n') + '\n');
)js";

struct ReplayedGame {
    std::string source;  // file and game number, for messages
    std::vector<std::string_view> sans;
    std::string positions;  // what the chess layer gives, in the script's format
};

SubprocessResult runShell(const std::string& command) {
    Subprocess shell("/bin/sh", {"-c", command});
    return shell.finish();
}

std::string fourFields(const Position& position) {
    const std::string fen = toFen(position);
    std::size_t end = 0;
    for (int field = 0; field < 4; ++field)
        end = fen.find(' ', end + 1);
    return fen.substr(0, end);
}

std::string replayHere(const std::vector<std::string_view>& sans) {
    Position position = Position::initial();
    std::string positions;
    for (const std::string_view san : sans) {
        if (!positions.empty()) positions += '|';
        const SanResult result = parseSan(position, san);
        if (!result.ok()) {
            positions += kRefused;
            break;
        }
        position.play(result.move);
        positions += fourFields(position);
    }
    return positions;
}

std::vector<std::filesystem::path> allCorpusFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kCorpus)) {
        if (entry.is_regular_file() && entry.path().extension() == ".pgn")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The games are kept with their texts, since the SAN views point into them.
struct CorpusReplay {
    std::vector<std::unique_ptr<testing::CorpusGame>> texts;
    std::vector<ReplayedGame> games;
    std::size_t moves = 0;
};

CorpusReplay replayCorpus() {
    CorpusReplay replay;
    for (const std::filesystem::path& file : allCorpusFiles()) {
        std::size_t number = 0;
        for (testing::CorpusGame& game : testing::readCorpusGames(file)) {
            ++number;
            if (!game.isStandardChess()) continue;
            replay.texts.push_back(std::make_unique<testing::CorpusGame>(std::move(game)));
            std::vector<std::string_view> sans = mainLineMoves(replay.texts.back()->movetext);
            if (sans.empty()) continue;
            replay.moves += sans.size();
            const std::string source = std::filesystem::relative(file, kCorpus).string() +
                                       " game " + std::to_string(number);
            replay.games.push_back({source, sans, replayHere(sans)});
        }
    }
    return replay;
}

void writeShare(const std::vector<ReplayedGame>& games, std::size_t share, std::size_t shares,
                const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = share; i < games.size(); i += shares) {
        for (std::size_t move = 0; move < games[i].sans.size(); ++move)
            out << (move == 0 ? "" : " ") << games[i].sans[move];
        out << '\n';
    }
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

std::vector<std::string> positionsOf(const std::string& line) {
    std::vector<std::string> positions;
    std::istringstream in(line);
    for (std::string position; std::getline(in, position, '|');)
        positions.push_back(position);
    return positions;
}

enum class Verdict { Agree, LooseFormRefused, Differ };

struct Comparison {
    Verdict verdict = Verdict::Agree;
    std::string where;  // for Differ: the move and both sides
};

// Move by move: a strict SAN chess.js takes must give the same position here, a text it
// refuses must be refused here too, and a text it takes only loosely may be refused here
// (the rest of that game is then not compared).
Comparison compareReplays(const std::string& ours, const std::string& theirs,
                          const std::vector<std::string_view>& sans) {
    const std::vector<std::string> here = positionsOf(ours);
    const std::vector<std::string> there = positionsOf(theirs);
    for (std::size_t move = 0; move < std::max(here.size(), there.size()); ++move) {
        const std::string mine = move < here.size() ? here[move] : "(none)";
        std::string other = move < there.size() ? there[move] : "(none)";
        const bool loose = other.starts_with('~');
        if (loose) other.erase(0, 1);
        if (loose && mine == kRefused) return {Verdict::LooseFormRefused, {}};
        if (mine == other) continue;
        const std::string san = move < sans.size() ? std::string(sans[move]) : "(end)";
        return {Verdict::Differ, "move " + std::to_string(move + 1) + " " + san + ": here '" +
                                     mine + "', chess.js '" +
                                     there[std::min(move, there.size() - 1)] + "'"};
    }
    return {};
}

bool installChessJs() {
    if (std::filesystem::exists(kChessJsDir / "node_modules/chess.js/package.json")) return true;
    const SubprocessResult install = runShell(
        "npm install --silent --no-audit --no-fund --fetch-timeout=30000 --fetch-retries=1 "
        "--prefix '" +
        kChessJsDir.string() + "' " + std::string(kChessJsPackage) + " >/dev/null 2>&1");
    return install.exitStatus == 0;
}

// Every main-line move of every standard game of the corpus is played by both; legality and
// the resulting position (the first four FEN fields) must agree move by move.
TEST(ChessJsComparison, EveryCorpusMovePlaysAlike) {
    if (!std::filesystem::is_directory(kCorpus))
        GTEST_SKIP() << "no corpus at " << kCorpus << ": not compared with chess.js";
    if (runShell("command -v node && command -v npm").exitStatus != 0)
        GTEST_SKIP() << "node or npm is not installed: not compared with chess.js";
    std::filesystem::create_directories(kChessJsDir);
    if (!installChessJs())
        GTEST_SKIP() << "npm could not install " << kChessJsPackage
                     << " (no network?): not compared with chess.js";
    std::ofstream(kChessJsDir / "replay.mjs") << kReplayScript;

    const CorpusReplay replay = replayCorpus();
    ASSERT_FALSE(replay.games.empty());
    std::vector<std::unique_ptr<Subprocess>> nodes;
    const std::size_t shares = nodeProcesses();
    for (std::size_t share = 0; share < shares; ++share) {
        const std::filesystem::path input =
            kChessJsDir / ("games-" + std::to_string(share) + ".txt");
        writeShare(replay.games, share, shares, input);
        nodes.push_back(std::make_unique<Subprocess>(
            "/bin/sh",
            std::vector<std::string>{"-c", "exec node '" + (kChessJsDir / "replay.mjs").string() +
                                               "' '" + input.string() + "'"}));
    }
    std::size_t differing = 0;
    std::size_t looseFormsRefused = 0;
    for (std::size_t share = 0; share < shares; ++share) {
        const SubprocessResult result = nodes[share]->finish();
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        const std::vector<std::string> theirs = lines(result.out);
        std::size_t line = 0;
        for (std::size_t i = share; i < replay.games.size(); i += shares, ++line) {
            const ReplayedGame& game = replay.games[i];
            ASSERT_LT(line, theirs.size()) << "chess.js gave fewer games than it was given";
            const Comparison comparison = compareReplays(game.positions, theirs[line], game.sans);
            if (comparison.verdict == Verdict::LooseFormRefused) ++looseFormsRefused;
            if (comparison.verdict != Verdict::Differ) continue;
            if (++differing <= 10) ADD_FAILURE() << game.source << ": " << comparison.where;
        }
    }
    std::printf(
        "chess.js comparison: %zu games, %zu main-line moves; %zu games stop at a text "
        "chess.js takes only outside strict SAN, %zu differ\n",
        replay.games.size(), replay.moves, looseFormsRefused, differing);
    EXPECT_EQ(differing, 0U);
}

}  // namespace
}  // namespace quorvane::chess
