// The classifier against the ECO tags of real games, above all the server that uses its table.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "CorpusGames.h"
#include "chess/MainLine.h"
#include "chess/OpeningTable.h"
#include "chess/Position.h"
#include "chess/San.h"

namespace quorvane::chess {
namespace {

using testing::corpusFiles;
using testing::CorpusGame;
using testing::readCorpusGames;

// Replays the standard-chess games of a PGN corpus and measures how often the opening table's code
// equals the ECO tag each game carries. Control runs from corpusFiles through measure, which
// filters the games and hands them to compare, and the counts gather in one Agreement that print
// then reports. The first test holds the shares to the two limits here, while the second just
// prints its figures. Both tests are skipped when their corpus folder is absent, so the suite
// still runs without it.
constexpr double kMinimumLetterAgreement = 0.995;
// A lower limit than for the letter, since a full match asks for more: out of 1000 games, 995 must
// share the letter but 950 the whole code.
constexpr double kMinimumCodeAgreement = 0.95;

const std::filesystem::path kCorpus = QUORVANE_CORPUS_DIR;

// Running totals over the games compared. A full match also counts as a letter match, so sameCode
// <= sameLetter <= games holds, and the counts in disagreements add up to games - sameCode. A game
// that stops at a refused move is still in games.
struct Agreement {
    std::size_t games = 0;
    std::size_t sameLetter = 0;
    std::size_t sameCode = 0;
    std::size_t unplayable = 0;  // games whose main line stops at a refused move
    std::size_t moves = 0;
    double replaySeconds = 0;
    std::map<std::string, std::size_t> disagreements;  // kind -> count
    std::map<std::string, std::size_t> examples;       // "tag -> ours" -> count

    // With no games the share is 0 rather than the NaN of 0/0, so an empty run falls below the
    // limits instead of passing unnoticed.
    double letterShare() const { return games == 0 ? 0 : double(sameLetter) / double(games); }
    double codeShare() const { return games == 0 ? 0 : double(sameCode) / double(games); }
};

// A missing tag reads as an empty string and fails the size test, as does a lone "?". The last two
// characters are not looked at. compare relies on this filter when it takes the first character of
// the tag as a letter.
bool hasEco(const CorpusGame& game) {
    const std::string eco = game.tag("ECO");
    return eco.size() == 3 && eco[0] >= 'A' && eco[0] <= 'E';
}

// Replays the main line on its own first, to count and time the SAN reading.
std::size_t replay(const std::vector<std::string_view>& sans, bool& stopped) {
    Position position = Position::initial();
    std::size_t played = 0;
    for (const std::string_view san : sans) {
        // A SAN text has meaning only in the position before the move, so reading and playing must
        // alternate.
        const SanResult result = parseSan(position, san);
        if (!result.ok()) {
            // The flag is raised here but not cleared anywhere, so the caller must start it at
            // false. The refused move itself is not in the returned count.
            stopped = true;
            break;
        }
        position.play(result.move);
        ++played;
    }
    return played;
}

void compare(const OpeningTable& table, const CorpusGame& game, Agreement& agreement) {
    const std::vector<std::string_view> sans = mainLineMoves(game.movetext);
    bool stopped = false;
    // The clock covers the replay alone. Splitting the movetext comes before it and the
    // classification after it, so neither weighs on the moves per second.
    const auto start = std::chrono::steady_clock::now();
    agreement.moves += replay(sans, stopped);
    agreement.replaySeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (stopped) ++agreement.unplayable;
    // The table gets the whole list, including any moves after a refused one; it has to find the
    // stopping point itself.
    const std::optional<Classification> found = table.classify(sans);
    const std::string tagged = game.tag("ECO");
    // "none" starts with a small letter, so it can equal neither a tag nor the first letter of one
    // that hasEco let through.
    const std::string ours = found ? found->opening->eco : "none";
    ++agreement.games;
    if (ours == tagged) {
        ++agreement.sameCode;
        ++agreement.sameLetter;
        // Agreeing games leave here, so the two maps below record disagreements alone.
        return;
    }
    if (ours[0] == tagged[0]) ++agreement.sameLetter;
    // The missing classification is tested first, because "none" would otherwise fall under "other
    // letter". A game tagged B12 that the table files as B10 becomes "same letter, other code",
    // with the example "B12 -> B10".
    const std::string kind = !found                 ? "no named position"
                             : ours[0] == tagged[0] ? "same letter, other code"
                                                    : "other letter";
    ++agreement.disagreements[kind];
    ++agreement.examples[tagged + " -> " + ours];
}

// Sums over the files, so the shares weigh games and not files. Variants, set-up positions and
// games without a usable ECO tag are left out before counting; an empty file list gives an
// Agreement of zeros.
Agreement measure(const OpeningTable& table, const std::vector<std::filesystem::path>& files) {
    Agreement agreement;
    for (const std::filesystem::path& file : files) {
        for (const CorpusGame& game : readCorpusGames(file)) {
            if (game.isStandardChess() && hasEco(game)) compare(table, game, agreement);
        }
    }
    return agreement;
}

void print(const std::string& label, const Agreement& agreement) {
    std::printf(
        "%s: %zu games, ECO letter agrees %.2f %%, full code %.2f %%, %zu stop at a "
        "refused move\n",
        label.c_str(), agreement.games, 100 * agreement.letterShare(), 100 * agreement.codeShare(),
        agreement.unplayable);
    for (const auto& [kind, count] : agreement.disagreements)
        std::printf("  %s: %zu\n", kind.c_str(), count);
    std::size_t shown = 0;
    for (const auto& [example, count] : agreement.examples) {
        // The map is ordered by its text, so these are the first 12 pairs in alphabetical order,
        // not the 12 most frequent.
        if (shown++ < 12) std::printf("    %s (%zu)\n", example.c_str(), count);
    }
    // Without replayed games the time stays 0, and the division below must not run.
    if (agreement.replaySeconds > 0) {
        std::printf("  SAN replay: %zu moves in %.3f s, %.0f moves/s on one thread\n",
                    agreement.moves, agreement.replaySeconds,
                    double(agreement.moves) / agreement.replaySeconds);
    }
    std::fflush(stdout);
}

// The largest server tags its exports with the shipped table (of its day), so its games must
// agree almost always.
TEST(CorpusClassification, AgreesWithTheServerThatUsesTheSameTable) {
    const std::filesystem::path online = kCorpus / "2-online";
    if (!std::filesystem::is_directory(online))
        GTEST_SKIP() << "no corpus at " << online << ": classification not compared";
    const OpeningTable table;
    const Agreement lichess = measure(table, corpusFiles(online, "lichess_"));
    print("lichess exports", lichess);
    // A folder that holds no matching files would give shares of 0; stopping here names the real
    // cause instead.
    ASSERT_GT(lichess.games, 0U);
    // These games were really played, so a refused move points at the movetext scanner or the SAN
    // reader rather than at the table.
    EXPECT_EQ(lichess.unplayable, 0U);
    EXPECT_GE(lichess.letterShare(), kMinimumLetterAgreement);
    EXPECT_GE(lichess.codeShare(), kMinimumCodeAgreement);
}

// Other sources tag their games with other tables; their agreement is shown, not checked.
TEST(CorpusClassification, ShowsAgreementWithOtherSources) {
    if (!std::filesystem::is_directory(kCorpus))
        GTEST_SKIP() << "no corpus at " << kCorpus << ": classification not compared";
    const OpeningTable table;
    // A subfolder that does not exist yields no files, so its line reports 0 games and the test
    // goes on.
    print("chess.com exports", measure(table, corpusFiles(kCorpus / "2-online", "chesscom_")));
    print("TWIC weekly files", measure(table, corpusFiles(kCorpus / "1-events", "twic")));
    print("Kasparov's games", measure(table, corpusFiles(kCorpus / "1-events", "kasparov")));
}

}  // namespace
}  // namespace quorvane::chess
