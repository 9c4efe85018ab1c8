// quorvane-check --moves --eco on the 1 GiB benchmark input, as a ratio to the sampler's load of
// the same file in the same run: the whole check (two readings, the moves played on worker
// threads), and the play of moves alone on one thread, in moves per second.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchInput.h"
#include "checker/CollectionCheck.h"
#include "checker/GamePlay.h"
#include "checker/MoveCheck.h"
#include "chess/OpeningTable.h"
#include "input/FileSource.h"
#include "input/MemorySource.h"
#include "os/Threads.h"
#include "sampler/GamePool.h"

namespace {

// Also written out as "best of 3" in the printed table, which must be changed along with it.
constexpr int kRepeats = 3;
constexpr std::uint64_t kGamesPlayedAlone = 50000;
// If this prefix holds fewer games than asked for, only those are played, and main prints the
// number collected.
constexpr std::size_t kPrefixBytes = std::size_t{64} << 20;  // holds more games than that

using quorvane::bench::bestSeconds;

// Building and destroying the pool fall within the timed call; its messages go to a string that is
// dropped.
std::uint64_t loadAsTheSamplerDoes(const std::string& path) {
    std::ostringstream quiet;
    quorvane::GamePool pool([] { return 0; }, quiet, quiet);
    pool.load(path);
    return pool.totalGames();
}

quorvane::MoveCheckResult checkWithMovesAndEco(const std::string& path) {
    quorvane::FileSource source(path);
    quorvane::EcoGroups accepted;
    return quorvane::checkCollectionWithMoves(source, path, quorvane::CheckListener{},
                                              quorvane::CheckOptions{true, true}, accepted);
}

// The texts of the first games, as the check hands them to the players.
struct GameTexts {
    // Owns the text of the game at the same index in `games`, so the two vectors must stay in
    // step.
    std::vector<std::string> bytes;
    std::vector<quorvane::GameText> games;
};

// Keeps the texts of the first `count` games read to their marker.
class TextKeeper final : public quorvane::CheckListener {
  public:
    TextKeeper(GameTexts& texts, std::uint64_t count) : texts_(texts), count_(count) {}

    bool wantsGameTexts() const override { return true; }
    void readToMarker(const quorvane::GameText& game) const override {
        if (texts_.games.size() >= count_) return;
        texts_.bytes.emplace_back(game.bytes);
        texts_.games.push_back(game);
    }

  private:
    GameTexts& texts_;
    std::uint64_t count_;
};

GameTexts firstGames(const std::string& path, std::uint64_t count) {
    GameTexts texts;
    std::string prefix(kPrefixBytes, '\0');
    std::ifstream file(path, std::ios::binary);
    file.read(prefix.data(), static_cast<std::streamsize>(prefix.size()));
    prefix.resize(static_cast<std::size_t>(file.gcount()));
    quorvane::MemorySource source(prefix);
    const TextKeeper listener(texts, count);
    quorvane::GameList<quorvane::GameSpan> unused;
    quorvane::checkCollection(source, path, listener, unused);
    for (std::size_t i = 0; i < texts.games.size(); ++i)
        texts.games[i].bytes = texts.bytes[i];
    return texts;
}

// The first games of the input as one range that ends between games, as the check cuts them.
std::string firstRange(const std::string& path) {
    std::string prefix(kPrefixBytes, '\0');
    std::ifstream file(path, std::ios::binary);
    file.read(prefix.data(), static_cast<std::streamsize>(prefix.size()));
    prefix.resize(static_cast<std::size_t>(file.gcount()));
    // A blank line followed by a tag marks the start of a game. The cut keeps both line feeds: a
    // gap found at 100 leaves 102 bytes, and the bracket at 102 is dropped. The last game always
    // goes, even when the whole file fits, and without a gap the range is empty.
    const std::size_t lastGap = prefix.rfind("\n\n[");
    prefix.resize(lastGap == std::string::npos ? 0 : lastGap + 2);
    return prefix;
}

}  // namespace

int main() {
    const std::string& input = quorvane::bench::benchmarkInputPath();
    // No input means nothing to measure, which ends the program with success.
    if (input.empty()) return 0;
    const double gigabytes = static_cast<double>(std::filesystem::file_size(input)) / 1e9;
    quorvane::bench::plainLineCount(input);  // warms the page cache

    std::uint64_t games = 0;
    const double load = bestSeconds(kRepeats, [&] { games = loadAsTheSamplerDoes(input); });
    quorvane::MoveCheckResult checked;
    // Run once only; the moves, thread count and summary printed below all come from this run.
    const double check = bestSeconds(1, [&] { checked = checkWithMovesAndEco(input); });

    const GameTexts texts = firstGames(input, kGamesPlayedAlone);
    // Built outside the timings and shared by both measurements of play.
    const quorvane::chess::OpeningTable table;
    std::uint64_t movesAlone = 0;
    const double alone = bestSeconds(kRepeats, [&] {
        // Starts each repeat from zero, so that the count belongs to one pass, as does the best
        // time it is divided by.
        movesAlone = 0;
        for (const quorvane::GameText& game : texts.games)
            quorvane::playGame(game, quorvane::CheckOptions{true, false}, table, movesAlone);
    });

    // Cut before the timing starts, so that reading the file is not counted as play.
    const std::string range = firstRange(input);
    std::uint64_t movesInRange = 0;
    const double rangeAlone = bestSeconds(kRepeats, [&] {
        movesInRange =
            quorvane::playRange(range, 0, quorvane::CheckOptions{true, true}, table).movesPlayed;
    });

    // With no playing threads reported, one is assumed, which keeps the division below valid.
    const unsigned threads = checked.playingThreads == 0 ? 1 : checked.playingThreads;
    std::printf("\nquorvane-check --moves --eco on %s (%.2f GB, %llu games)\n", input.c_str(),
                gigabytes, static_cast<unsigned long long>(games));
    std::printf("%-44s %8s %14s\n", "", "seconds", "x sampler load");
    std::printf("%-44s %8.3f %14.2f\n", "the sampler's load (best of 3)", load, 1.0);
    // The limit is only printed; going over it does not change the exit status.
    std::printf("%-44s %8.3f %14.2f   (at most 6 on 8 threads; %u playing threads)\n",
                "quorvane-check --moves --eco (one run)", check, check / load, threads);
    // Divides by the time of the whole check, its readings included, and then by the threads: 800
    // million moves in 10 s on 8 threads print as 10.00.
    std::printf("moves played: %llu, %.2f million a second per playing thread in the check\n",
                static_cast<unsigned long long>(checked.movesPlayed),
                static_cast<double>(checked.movesPlayed) / check / threads / 1e6);
    std::printf("the play alone on one thread, %zu games: %.2f million moves a second\n",
                texts.games.size(), static_cast<double>(movesAlone) / alone / 1e6);
    // Megabytes here are 1e6 bytes, whereas the prefix is sized in units of 2^20, so a full 64 MiB
    // prefix would show as 67 MB.
    std::printf(
        "a range of %.0f MB played alone on one thread, as the check's workers do: %.2f "
        "million moves a second\n",
        static_cast<double>(range.size()) / 1e6,
        static_cast<double>(movesInRange) / rangeAlone / 1e6);
    std::printf("summary: games read %llu, accepted %llu, refused %llu\n",
                static_cast<unsigned long long>(checked.summary.gamesRead),
                static_cast<unsigned long long>(checked.summary.accepted),
                static_cast<unsigned long long>(checked.summary.refused));
    return 0;
}
