// The play of moves in ranges of the input against the exact reader's game-by-game play: the
// same findings whatever the range size, with CRLF and with comments that wrap "[%clk" to a
// line start, and no findings at all when a cut falls inside a game; the play while the
// input loads against the play after the load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checker/CheckReport.h"
#include "checker/CheckTestHelpers.h"
#include "checker/GamePlay.h"
#include "checker/GameRecorder.h"
#include "checker/MoveCheck.h"
#include "checker/ParallelPlay.h"
#include "input/MemorySource.h"
#include "support/ReadAtOnceSource.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

std::string describe(const GameVerdict& verdict) {
    std::string text =
        std::to_string(verdict.number) + " kind " + std::to_string(static_cast<int>(verdict.kind));
    if (verdict.detail) {
        const Diagnostic& diagnostic = verdict.detail->diagnostic;
        text += " line " + std::to_string(diagnostic.line) + " char " +
                std::to_string(diagnostic.column) + " " + diagnostic.message + diagnostic.detail +
                " " + verdict.detail->factName + "=" + verdict.detail->factValue;
    }
    return text;
}

std::vector<std::string> described(const std::vector<GameVerdict>& verdicts) {
    std::vector<std::string> lines;
    for (const GameVerdict& verdict : verdicts)
        lines.push_back(describe(verdict));
    return lines;
}

std::string tagged(std::string_view extra, std::string_view moves) {
    return "[Event \"T\"]\n[White \"w\"]\n[Black \"b\"]\n[Result \"1-0\"]\n[ECO \"C20\"]\n" +
           std::string(extra) + "\n" + std::string(moves) + " 1-0\n\n";
}

// Games the reader accepts, some whose moves cannot be played, some not played.
std::string collection() {
    std::string text;
    for (int round = 0; round < 6; ++round) {
        text += testing::mixedCollection(7);
        text += tagged("", "1. e4 { [%clk 0:01:00] } 1... e5 {\n[%clk 0:00:59] } 2. Ke3");
        text += tagged("[Variant \"Atomic\"]\n", "1. e4 Zz9");
        text += tagged("[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/4K2R w Kq - 0 30\"]\n",
                       "30. O-O Ke7 31. Kg3");
        text += tagged("", "1. e4 (1. d4 { x } Zz9) e5 2. Nf3 Nc6 3. Nxe5 Nxe5 4. Qh5 Qe7");
    }
    // A tag value with an escape, whose text is not its bytes; comments of some thirty bytes
    // (a clock's), a byte shorter and longer, and a long one, each ending right before a bad
    // move, so that the refusal's column shows where the comment was taken to end.
    text += tagged("[Variant \"Ato\\mic\"]\n", "1. e4 Zz9");
    constexpr std::size_t kClockComment = 32;
    for (const std::size_t length : {kClockComment - 2, kClockComment - 1, kClockComment,
                                     kClockComment + 1, 4 * kClockComment}) {
        text += tagged("", "1. e4 {" + std::string(length, 'x') + "}Zz9");
    }
    return text;
}

// Of collection(): six rounds of three findings, then the escaped Variant and the comments.
constexpr std::size_t kCollectionFindings = 6 * 3 + 1 + 5;

std::vector<GameVerdict> gameByGame(const std::string& text, const chess::OpeningTable& table) {
    MemorySource source(text);
    MoveCheckResult result;
    return playGameByGame(source, testing::kInputName, CheckOptions{true, false}, table, kChunkSize,
                          result);
}

TEST(MovePlay, RangesFindWhatTheReaderGameByGameFinds) {
    const chess::OpeningTable table;
    for (const bool crlf : {false, true}) {
        const std::string text = crlf ? testing::withCrlf(collection()) : collection();
        const std::uint64_t games = testing::readGames(text).tags.size();
        const std::vector<std::string> expected = described(gameByGame(text, table));
        ASSERT_EQ(expected.size(), kCollectionFindings);
        for (const std::size_t rangeBytes : {std::size_t{1}, std::size_t{100}, std::size_t{777},
                                             std::size_t{5000}, ParallelPlay::kBatchBytes}) {
            SCOPED_TRACE(std::to_string(rangeBytes) + (crlf ? " CRLF" : ""));
            MemorySource source(text);
            MoveCheckResult result;
            const auto verdicts =
                playInRanges(source, CheckOptions{true, false}, table, games, result, rangeBytes);
            ASSERT_TRUE(verdicts.has_value());
            EXPECT_EQ(described(*verdicts), expected);
        }
    }
}

// A cut that falls inside a game (a tag line that follows a blank line within the game's tag
// section, a comment's line that opens like a tag pair) or inside a comment between games is
// found out.
// A game longer than the text kept for the players is read again from the input and played on
// the reading thread: it is judged as the same text held in memory is, a refusal at its
// position in the input, a code with its edit, a start set up by a tag after the moves.
TEST(MovePlay, AGameTooLongToHoldIsJudgedAsItsTextInMemory) {
    const chess::OpeningTable table;
    std::string shuffles;
    while (shuffles.size() <= GameRecorder::kMostKeptBytes + 2 * kChunkSize)
        shuffles += "Nf3 Nf6 Ng1 Ng8 ";
    const std::string noEco = "[Event \"T\"]\n[White \"w\"]\n[Black \"b\"]\n[Result \"1-0\"]\n";
    const struct {
        const char* name;
        std::string game;
        bool acceptedByReader;
    } cases[] = {
        {"a bad last move", tagged("", shuffles + "Ke3"), true},
        {"a bad move after a comment across lines",
         tagged("", "1. e4 {" + shuffles + "\n} e5 2. Ke3"), true},
        {"a code from its moves", noEco + "\n1. e4 e5 " + shuffles + "1-0\n\n", false},
        {"a start set up after its moves",
         tagged("", "1. Kd2 Kd7 " + shuffles +
                        "[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/4K3 w - - 0 1\"]"),
         true},
        {"another variant", tagged("[Variant \"Atomic\"]\n", shuffles + "Ke3"), true},
    };
    const std::string first = tagged("", "1. e4 e5");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = first + c.game;
        MemorySource source(text);
        MoveCheckResult result;
        const std::vector<GameVerdict> found = playGameByGame(
            source, testing::kInputName, CheckOptions{true, true}, table, kChunkSize, result);

        const std::size_t markerEnd = text.rfind("1-0") + 3;
        const ReadPosition start{
            first.size(),
            static_cast<std::int64_t>(std::count(first.begin(), first.end(), '\n')) + 1, 0};
        const GameText held{2,
                            std::string_view(text).substr(first.size(), markerEnd - first.size()),
                            start, c.acceptedByReader};
        std::uint64_t movesPlayed = 0;
        const std::optional<GameVerdict> expected =
            playGame(held, CheckOptions{true, true}, table, movesPlayed);
        ASSERT_TRUE(expected.has_value());
        ASSERT_EQ(found.size(), 1U);
        EXPECT_EQ(describe(found[0]), describe(*expected));
        EXPECT_EQ(found[0].editBegin, expected->editBegin);
        EXPECT_EQ(found[0].editEnd, expected->editEnd);
        EXPECT_EQ(result.movesPlayed, movesPlayed + 2);  // and the first game's two
    }
}

TEST(MovePlay, ACutInsideAGameOrACommentGivesNoFindings) {
    const chess::OpeningTable table;
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"a blank line inside a tag section",
         tagged("", "1. e4 e5") + "[Event \"T\"]\n[White \"w\"]\n\n[Black \"b\"]\n[Result "
                                  "\"1-0\"]\n[ECO \"A00\"]\n\n1. d4 1-0\n\n"},
        {"a line in a comment in a game that looks like a tag pair",
         tagged("", "1. e4 {\n[x] } e5") + tagged("", "1. d4")},
        {"a comment between games",
         tagged("", "1. e4 e5") + "{ a\n\n[Event } \n" + tagged("", "1. d4")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t games = testing::readGames(c.text).tags.size();
        ASSERT_EQ(games, 2U);
        MemorySource source(c.text);
        MoveCheckResult result;
        EXPECT_FALSE(
            playInRanges(source, CheckOptions{true, false}, table, games, result, 1).has_value());
    }
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// With no worker thread (none could start) the reading thread plays each batch itself, and
// the findings are those of workers, in the same order.
TEST(MovePlay, NoWorkerThreadGivesTheSameFindings) {
    const chess::OpeningTable table;
    const std::string text = collection();
    std::vector<std::string> found[2];
    for (const unsigned threads : {0U, 3U}) {
        ParallelPlay play(CheckOptions{true, false}, table, threads);
        EXPECT_EQ(play.workerCount(), threads);
        // Ranges of a few games each, cut where the exact check's ranges would be.
        for (std::size_t begin = 0; begin < text.size();) {
            std::size_t end = text.find("\n[Event", begin + 1000);
            end = end == std::string::npos ? text.size() : end + 1;
            play.addRange(text.substr(begin, end - begin), begin);
            begin = end;
        }
        found[threads == 0 ? 0 : 1] = described(play.finish());
        EXPECT_TRUE(play.rangesClean());
    }
    EXPECT_EQ(found[0], found[1]);
    EXPECT_EQ(found[0], described(gameByGame(text, table)));
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

using testing::ReadAtOnceSource;

// The lines of refusals, codes, games not named and moves not checked, as the check tells them.
class TellingListener final : public CheckListener {
  public:
    explicit TellingListener(std::string& told) : told_(told) {}

    void refused(const RefusedGame& game) const override { told_ += refusalLine(game) + "\n"; }
    void classified(std::int64_t line, const GameVerdict& verdict) const override {
        told_ += classifiedLine(line, verdict) + "\n";
    }
    void unnamed(const GameVerdict& verdict) const override {
        told_ += unnamedLine(verdict) + "\n";
    }
    void movesSkipped(const GameVerdict& verdict) const override {
        told_ += movesSkippedLine(verdict) + "\n";
    }
    void leftOut(const LeftOutGame& game) const override { told_ += leftOutLine(game) + "\n"; }
    void skipped(const SkippedLines& lines) const override { told_ += skippedLine(lines) + "\n"; }
    void unfinished(const UnfinishedGame& game) const override {
        told_ += unfinishedLine(game) + "\n";
    }

  private:
    std::string& told_;
};

// What the exact check tells with every finding had before it reads: the listener is given
// them all, as the findings of a first reading were.
class KnownVerdicts final : public CheckListener {
  public:
    KnownVerdicts(const CheckListener& inner, const std::vector<GameVerdict>& verdicts,
                  std::vector<RangeEdit>& edits)
        : inner_(inner), verdicts_(verdicts), edits_(edits) {}

    void refused(const RefusedGame& game) const override { inner_.refused(game); }
    void leftOut(const LeftOutGame& game) const override { inner_.leftOut(game); }
    void skipped(const SkippedLines& lines) const override { inner_.skipped(lines); }
    void unfinished(const UnfinishedGame& game) const override { inner_.unfinished(game); }
    const GameVerdict* verdictFor(std::uint64_t number) const override {
        for (const GameVerdict& verdict : verdicts_) {
            if (verdict.number == number) return &verdict;
        }
        return nullptr;
    }
    void classified(std::int64_t line, const GameVerdict& verdict) const override {
        edits_.push_back(RangeEdit{verdict.editBegin, verdict.editEnd, ecoTagEdit(verdict)});
        inner_.classified(line, verdict);
    }
    void movesSkipped(const GameVerdict& verdict) const override { inner_.movesSkipped(verdict); }
    void unnamed(const GameVerdict& verdict) const override { inner_.unnamed(verdict); }

  private:
    const CheckListener& inner_;
    const std::vector<GameVerdict>& verdicts_;
    std::vector<RangeEdit>& edits_;
};

// A source that counts the bytes read at offsets, as the check's readings after the load read.
class CountedReadsAt final : public ForwardingSource {
  public:
    explicit CountedReadsAt(ByteSource& inner) : ForwardingSource(inner) {}
    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override {
        return inner().read(buffer, capacity, count);
    }
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override {
        const ReadResult result = inner().readAt(offset, buffer, capacity, count);
        bytesReadAt += count;
        return result;
    }
    std::uint64_t bytesReadAt = 0;
};

// All that the check with the moves played tells and leaves for the output, as text.
std::string checkedWithMoves(ByteSource& input, const chess::OpeningTable& table) {
    std::string told;
    const TellingListener listener(told);
    EcoGroups accepted;
    const MoveCheckResult result = checkCollectionWithMoves(
        input, testing::kInputName, listener, CheckOptions{true, true}, table, accepted);
    told += summaryLine(result.summary) + "\n";
    for (const auto& run : accepted) {
        for (const GameSpan& span : run)
            told += "range " + std::to_string(span.begin) + "-" + std::to_string(span.end) + "\n";
    }
    for (const RangeEdit& edit : result.edits)
        told += "edit " + std::to_string(edit.begin) + "-" + std::to_string(edit.end) + edit.text;
    return told;
}

// Loaded while its ranges are played, or loaded first: the same findings, whether the load
// takes every game (and the play counts) or not (and the play is forgotten).
TEST(MovePlay, PlayingWhileLoadingFindsWhatLoadingFirstFinds) {
    const chess::OpeningTable table;
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"every game loaded, some moves refused or not played", collection()},
        {"every game loaded with CRLF", testing::withCrlf(collection())},
        {"a game the reader refuses for its tags",
         collection() + "[Event \"T\"]\n\n1. e4 1-0\n\n" + collection()},
        {"a game given a code from its moves",
         collection() + "[Event \"T\"]\n[White \"w\"]\n[Black \"b\"]\n[Result \"1-0\"]\n\n"
                        "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0\n\n"},
        {"tag pairs that no termination marker follows", collection() + "[Event \"T\"]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySource first(c.text);
        const std::string loadingFirst = checkedWithMoves(first, table);
        MemorySource bytes(c.text);
        ReadAtOnceSource atOnce(bytes);
        EXPECT_EQ(checkedWithMoves(atOnce, table), loadingFirst);
    }
}

// All that the exact check tells with the findings of the whole input given before it reads,
// in the form of checkedWithMoves.
std::string checkedWithKnownVerdicts(const std::string& text, const chess::OpeningTable& table,
                                     std::size_t chunkSize) {
    const CheckOptions options{true, true};
    MemorySource first(text);
    MoveCheckResult played;
    const std::vector<GameVerdict> verdicts =
        playGameByGame(first, testing::kInputName, options, table, chunkSize, played);
    std::string told;
    const TellingListener telling(told);
    std::vector<RangeEdit> edits;
    const KnownVerdicts listener(telling, verdicts, edits);
    MemorySource second(text);
    GameList<GameSpan> accepted;
    const CheckSummary summary =
        checkCollection(second, testing::kInputName, listener, accepted, chunkSize);
    told += summaryLine(summary) + "\n";
    for (const GameSpan& span : accepted)
        told += "range " + std::to_string(span.begin) + "-" + std::to_string(span.end) + "\n";
    for (const RangeEdit& edit : edits)
        told += "edit " + std::to_string(edit.begin) + "-" + std::to_string(edit.end) + edit.text;
    return told;
}

// A file the load stops in is read once more, which both plays the moves on the workers and
// tells each game once its findings are back: what it tells and leaves for the output is what
// the check with every finding known before it reads tells and leaves, with the games held
// while their findings are out, more of them than are held at once among them.
TEST(MovePlay, OneReadingTellsWhatTheCheckWithEveryFindingKnownTells) {
    const chess::OpeningTable table;
    const std::string unnamed = "[Event \"T\"]\n[White \"w\"]\n[Black \"b\"]\n[Result \"1-0\"]\n";
    const std::string coded = unnamed + "\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0\n\n";
    const std::string noWhite = "[Black \"b\"]\n[Result \"1-0\"]\n[ECO \"A00\"]\n\n1. e4 1-0\n\n";
    std::string manyWaiting = collection();
    for (std::size_t i = 0; i <= kMostWaitingGames; ++i)
        manyWaiting += i % 1000 == 0 ? coded : noWhite;
    manyWaiting += collection();
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"a refused game first", noWhite + collection()},
        {"refusals of every kind", collection() + coded + "[Event \"T\"]\n\n1. e4 \"x\" 1-0\n\n" +
                                       noWhite + collection() + unnamed +
                                       "[ECO \"Z\"]\n\n1. e4 Zz9 1-0\n\n" + collection()},
        {"with CRLF", testing::withCrlf(noWhite + collection() + coded)},
        {"games on shared lines",
         noWhite +
             "[White \"w\"][Black \"b\"][Result \"1-0\"][ECO \"A00\"] 1. e4 1-0 "
             "[White \"w\"][Black \"b\"][Result \"1-0\"][ECO \"Q\"] 1. e4 1-0 "
             "[Black \"b\"][Result \"1-0\"][ECO \"A00\"] 1. Ke4 1-0\n" +
             collection()},
        {"a game cut off at the end", noWhite + collection() + unnamed + "\n1. e4 {"},
        {"more games waiting than are held", manyWaiting},
    };
    for (const auto& c : cases) {
        for (const std::size_t chunkSize : {kChunkSize, std::size_t{7}}) {
            SCOPED_TRACE(std::string(c.name) + " chunk " + std::to_string(chunkSize));
            if (chunkSize != kChunkSize && c.text.size() > (std::size_t{1} << 20)) continue;
            MemorySource bytes(c.text);
            std::string told;
            const TellingListener listener(told);
            EcoGroups accepted;
            const MoveCheckResult result =
                checkCollectionWithMoves(bytes, testing::kInputName, listener,
                                         CheckOptions{true, true}, table, accepted, chunkSize);
            told += summaryLine(result.summary) + "\n";
            for (const GameSpan& span : accepted[0])
                told +=
                    "range " + std::to_string(span.begin) + "-" + std::to_string(span.end) + "\n";
            for (const RangeEdit& edit : result.edits)
                told += "edit " + std::to_string(edit.begin) + "-" + std::to_string(edit.end) +
                        edit.text;
            EXPECT_EQ(told, checkedWithKnownVerdicts(c.text, table, chunkSize));
        }
    }
}

// The load reads front to back; after it, what is read at offsets is the one reading that
// plays and tells, and the copy's, not two readings.
TEST(MovePlay, AFileTheLoadStopsInIsReadOnceMore) {
    const chess::OpeningTable table;
    const std::string text = "[Black \"b\"]\n[Result \"1-0\"]\n[ECO \"A00\"]\n\n1. e4 1-0\n\n" +
                             collection() + collection();
    MemorySource bytes(text);
    CountedReadsAt counted(bytes);
    std::string told;
    const TellingListener listener(told);
    EcoGroups accepted;
    const MoveCheckResult result = checkCollectionWithMoves(
        counted, testing::kInputName, listener, CheckOptions{true, true}, table, accepted);
    // The findings were told: moves refused besides the game refused for its tags.
    EXPECT_GT(result.summary.refused, 1U);
    EXPECT_EQ(counted.bytesReadAt, text.size());
}

}  // namespace
}  // namespace quorvane
