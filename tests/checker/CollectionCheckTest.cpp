// checkCollection: every refused game with what the sampler prints for it, going on after it,
// the counts, and the accepted games' ranges, whose copy reads as exactly those games.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "checker/CheckReport.h"
#include "checker/CheckTestHelpers.h"
#include "checker/CollectionCheck.h"
#include "support/FailingSource.h"
#include "support/ReaderMessages.h"

namespace quorvane {

// Builds small collections in memory, runs the check over them and compares its findings with the
// sampler's own load of the same bytes. Small builders make tag lines and whole games; two tables,
// one of single bad games and one of layouts around a refusal, feed the parameterized tests.
// Several tests hand their bytes and the finished run to expectConsistent, which holds refusals,
// ranges, copy and counts against one another. Expected values are written for LF text, and the
// CRLF variants and small read chunks must lead to the same findings.
void PrintTo(const LeftOutGame& g, std::ostream* out) {
    *out << "game " << g.number << " with " << g.refusedNumber;
}

namespace {

using testing::blankedBefore;
using testing::CheckRun;
using testing::copyOf;
using testing::diagnosticLine;
using testing::kAsteriskDiffersFromResult;
using testing::kBlackMissing;
using testing::kEcoLetterExpected;
using testing::kEcoRequired;
using testing::kMarkerDiffersFromResult;
using testing::kResultMissing;
using testing::kWhiteMissing;
using testing::loadLikeQuorvane;
using testing::readGames;
using testing::runCheck;
using testing::withCrlf;

using Tags = std::vector<std::pair<std::string, std::string>>;
using Facts = std::vector<std::pair<std::string, std::string>>;

// Names and values go in as they are, without escaping, so a quote or backslash in a value would
// change what the reader sees. Cases that need a broken tag write its text by hand.
std::string tagLines(const Tags& tags) {
    std::string lines;
    for (const auto& [name, value] : tags)
        lines += "[" + name + " \"" + value + "\"]\n";
    return lines;
}

// The usual export layout: tag lines, a blank line, the movetext, a blank line.
std::string game(const Tags& tags, const std::string& movetext) {
    return tagLines(tags) + "\n" + movetext + "\n\n";
}

// The event name goes into the players as well, so games built from different names differ in
// three tags and a mix-up shows when tag maps are compared. Result has to match the 1-0 marker
// that goodGame writes; if only one of them changes, these games are refused.
Tags goodTags(const std::string& event) {
    return {{"Event", event},
            {"White", "white " + event},
            {"Black", "black " + event},
            {"Result", "1-0"},
            {"ECO", "B12"}};
}

// Takes up exactly eight lines: five tags, a blank line, the moves and a blank line. The line
// numbers expected in goingOnCases count on that, so one more tag here would shift them.
std::string goodGame(const std::string& event) {
    return game(goodTags(event), "1. e4 c6 2. d4 d5 1-0");
}

// A name that occurs twice keeps its last value.
TagMap tagMapOf(const Tags& tags) {
    TagMap map;
    for (const auto& [name, value] : tags)
        map.insert_or_assign(name, value);
    return map;
}

// Every refusal against the sampler: a file whose bytes before the game are blanks is
// refused at once, with the same line, and the copy of the accepted games reads as exactly
// those games.
void expectConsistent(const std::string& bytes, const CheckRun& run) {
    // Blanking keeps the line ends, so line and column stay those of the whole file while the
    // refused game becomes the first one the sampler meets. It must then stop without having
    // indexed a span. A startOffset that is too late would cut into the game's text and could
    // change the diagnostic.
    for (const RefusedGame& refused : run.refused) {
        SCOPED_TRACE("game " + std::to_string(refused.number));
        const testing::Load blanked =
            loadLikeQuorvane(blankedBefore(bytes, refused.startOffset), 4096);
        EXPECT_EQ(blanked.diagnostics, diagnosticLine(refused.diagnostic));
        EXPECT_TRUE(blanked.spans.empty());
    }
    // Ranges must come in file order and may touch but not overlap, so an end equal to the next
    // begin is accepted. Starting at 1 makes an empty list and a single range pass without a
    // comparison.
    for (std::size_t i = 1; i < run.accepted.size(); ++i)
        EXPECT_LE(run.accepted[i - 1].end, run.accepted[i].begin) << "span " << i;
    // The tag maps must match in order and number, so a game that was lost, doubled or joined to
    // another shows here. runCheck has already taken the left out games out of acceptedTags.
    const testing::GamesRead copy = readGames(copyOf(bytes, run.accepted, 4096));
    EXPECT_EQ(copy.diagnostics, "");
    EXPECT_EQ(copy.tags, run.acceptedTags);
    // A left out game counts as accepted although it has no range. With one good game left out,
    // one copied and one refused, accepted is 1 + 1 = 2 and gamesRead is 2 + 1 = 3.
    EXPECT_EQ(run.summary.accepted, run.accepted.size() + run.summary.leftOut);
    EXPECT_EQ(run.summary.refused, run.refused.size());
    EXPECT_EQ(run.summary.gamesRead, run.summary.accepted + run.summary.refused);
}

// One game that must be refused, with what a run should say about it. The reason includes the
// detail and counted does not: a stray string gives "unexpected string stray" in the refusal but
// "unexpected string" in the summary, so games that differ only in the detail are counted
// together. readToMarker separates refusals made after the whole game was read from those that
// stop inside it.
struct BadGame {
    const char* name;
    std::string text;
    std::string reason;   // message and detail, as the sampler prints them
    std::string counted;  // the reason in the summary
    Facts facts;
    bool readToMarker;
    bool swallowsTheRest;  // the games after it are read as part of it
};

// GoogleTest finds this through argument-dependent lookup, so it has to stand in the namespace of
// BadGame. Without it a failing case would be printed as raw bytes.
void PrintTo(const BadGame& c, std::ostream* out) {
    *out << c.name;
}

const Tags kPlayers = {{"White", "Kasparov, G"}, {"Black", "Topalov, V"}};
const Facts kPlayerFacts = {{"White", "Kasparov, G"}, {"Black", "Topalov, V"}};

// The given tags come after the event and the players. The event is not among the facts of a
// refusal, so kPlayerFacts has no entry for it.
Tags withPlayers(Tags more) {
    Tags tags = {{"Event", "bad"}};
    tags.insert(tags.end(), kPlayers.begin(), kPlayers.end());
    tags.insert(tags.end(), more.begin(), more.end());
    return tags;
}

// Facts are compared as an ordered list: the values the failed check is about come before the
// players, as in marker, Result, White, Black.
Facts factsThenPlayers(Facts first) {
    first.insert(first.end(), kPlayerFacts.begin(), kPlayerFacts.end());
    return first;
}

std::vector<BadGame> badGames() {
    // These tags would pass with sound movetext and a 1-0 marker, so the cases built on them are
    // refused for their movetext or marker alone.
    const Tags complete = withPlayers({{"Result", "1-0"}, {"ECO", "C42"}});
    // The facts show how far the reader got: a Black tag without quotes leaves White alone, while
    // a White tag that lacks only its bracket still gives its value. The order of the tag checks
    // shows too, as the game with no players and ECO F00 is refused for White and not for its
    // letter. A 1-0 marker without a Result tag counts as a difference, but an asterisk without
    // one leads to the missing Result.
    return {
        // Syntax errors: reading goes on at the next game.
        {"UnexpectedString", game(complete, "1. e4 \"stray\" e5 1-0"), "unexpected string stray",
         "unexpected string", kPlayerFacts, false, false},
        {"UnexpectedCloseParen", game(complete, "1. e4 ) e5 1-0"), "unexpected ')'",
         "unexpected ')'", kPlayerFacts, false, false},
        {"UnexpectedCloseBracket", game(complete, "1. e4 ] e5 1-0"), "unexpected ']'",
         "unexpected ']'", kPlayerFacts, false, false},
        {"SymbolExpected", tagLines(kPlayers) + "[123 \"x\"]\n[Result \"1-0\"]\n\n1. e4 1-0\n\n",
         "symbol expected", "symbol expected", kPlayerFacts, false, false},
        {"StringExpected",
         "[White \"Kasparov, G\"]\n[Black Topalov]\n[Result \"1-0\"]\n\n1. e4 1-0\n\n",
         "string expected",
         "string expected",
         {{"White", "Kasparov, G"}},
         false,
         false},
        {"BracketExpected",
         "[White \"Kasparov, G\"\n[Black \"Topalov, V\"]\n[Result \"1-0\"]\n\n1. e4 1-0\n\n",
         "']' expected",
         "']' expected",
         {{"White", "Kasparov, G"}},
         false,
         false},
        {"EndOfFileInVariation", game(complete, "1. e4 (1... e5 2. Nf3"), "unexpected end of file",
         "unexpected end of file", kPlayerFacts, false, true},

        // Read to the marker: the next game starts after it.
        {"MarkerDiffersFromResult", game(complete, "1. e4 e5 0-1"), kMarkerDiffersFromResult,
         kMarkerDiffersFromResult, factsThenPlayers({{"marker", "0-1"}, {"Result", "1-0"}}), true,
         false},
        {"DrawMarkerDiffersFromResult", game(complete, "1. e4 e5 1/2-1/2"),
         kMarkerDiffersFromResult, kMarkerDiffersFromResult,
         factsThenPlayers({{"marker", "1/2-1/2"}, {"Result", "1-0"}}), true, false},
        {"MarkerWithoutResultTag", game(withPlayers({{"ECO", "C42"}}), "1. e4 e5 1-0"),
         kMarkerDiffersFromResult, kMarkerDiffersFromResult, factsThenPlayers({{"marker", "1-0"}}),
         true, false},
        {"AsteriskDiffersFromResult", game(complete, "1. e4 e5 *"), kAsteriskDiffersFromResult,
         kAsteriskDiffersFromResult, factsThenPlayers({{"marker", "*"}, {"Result", "1-0"}}), true,
         false},
        {"WhiteMissing",
         game({{"Black", "Topalov, V"}, {"Result", "1-0"}, {"ECO", "C42"}}, "1-0"),
         kWhiteMissing,
         kWhiteMissing,
         {{"Black", "Topalov, V"}},
         true,
         false},
        {"BlackMissing",
         game({{"White", "Kasparov, G"}, {"Result", "1-0"}, {"ECO", "C42"}}, "1. e4 1-0"),
         kBlackMissing,
         kBlackMissing,
         {{"White", "Kasparov, G"}},
         true,
         false},
        {"ResultMissing", game(withPlayers({{"ECO", "C42"}}), "1. e4 *"), kResultMissing,
         kResultMissing, kPlayerFacts, true, false},
        {"EcoMissing", game(withPlayers({{"Result", "1-0"}}), "1. e4 1-0"), kEcoRequired,
         kEcoRequired, kPlayerFacts, true, false},
        {"EcoQuestionMark", game(withPlayers({{"Result", "1-0"}, {"ECO", "?"}}), "1. e4 1-0"),
         kEcoLetterExpected, kEcoLetterExpected, factsThenPlayers({{"ECO", "?"}}), true, false},
        {"EcoEmpty", game(withPlayers({{"Result", "1-0"}, {"ECO", ""}}), "1. e4 1-0"),
         kEcoLetterExpected, kEcoLetterExpected, factsThenPlayers({{"ECO", ""}}), true, false},
        {"EcoLowerCase", game(withPlayers({{"Result", "1-0"}, {"ECO", "c42"}}), "1. e4 1-0"),
         kEcoLetterExpected, kEcoLetterExpected, factsThenPlayers({{"ECO", "c42"}}), true, false},
        {"EcoWithoutPlayers",
         game({{"Result", "1-0"}, {"ECO", "F00"}}, "1. e4 1-0"),
         kWhiteMissing,
         kWhiteMissing,
         {},
         true,
         false},
    };
}

class RefusedGameTable : public ::testing::TestWithParam<BadGame> {};

// The case name becomes part of the test name, where GoogleTest takes only letters, digits and
// underscores and wants no name twice.
INSTANTIATE_TEST_SUITE_P(Reasons, RefusedGameTable, ::testing::ValuesIn(badGames()),
                         [](const auto& info) { return std::string(info.param.name); });

// The bad game first, second and last of three, with LF and CRLF line ends, and with read
// chunks small enough to split every token.
TEST_P(RefusedGameTable, IsReportedAsTheSamplerReportsItAndTheOthersAreKept) {
    const BadGame& bad = GetParam();
    for (std::size_t position = 0; position < 3; ++position) {
        for (const bool crlf : {false, true}) {
            for (const std::size_t chunkSize : {kChunkSize, std::size_t{5}}) {
                SCOPED_TRACE("position " + std::to_string(position) + (crlf ? " CRLF" : " LF") +
                             " chunk " + std::to_string(chunkSize));
                std::vector<std::string> goods = {goodGame("g1"), goodGame("g2")};
                std::string text;
                std::string expectedCopy;
                std::vector<TagMap> expectedTags;
                // Here i counts the three places and good only the sound games put in so far. With
                // the bad game at position 1 the text is g1, bad, g2, and good is 1 when i is 2.
                for (std::size_t i = 0, good = 0; i < 3; ++i) {
                    if (i == position) {
                        text += bad.text;
                        continue;
                    }
                    text += goods[good];
                    // A good game behind one that swallows the rest is in the text but is not
                    // expected back. With the unclosed variation at position 0, nothing is
                    // accepted and only one game is read.
                    if (!bad.swallowsTheRest || i < position) {
                        expectedCopy += goods[good];
                        expectedTags.push_back(tagMapOf(goodTags("g" + std::to_string(good + 1))));
                    }
                    ++good;
                }
                const std::string bytes = crlf ? withCrlf(text) : text;

                const CheckRun run = runCheck(bytes, chunkSize);
                // A wrong count ends the test body here, because front() on an empty vector is
                // undefined.
                ASSERT_EQ(run.refused.size(), 1U);
                const RefusedGame& refused = run.refused.front();
                EXPECT_EQ(refused.number, position + 1);
                EXPECT_EQ(refused.diagnostic.message + refused.diagnostic.detail, bad.reason);
                EXPECT_EQ(refused.facts, bad.facts);
                EXPECT_EQ(refused.readToMarker, bad.readToMarker);
                // The first bad game of the file: the sampler's load prints exactly this.
                const testing::Load load = loadLikeQuorvane(bytes);
                EXPECT_EQ(diagnosticLine(refused.diagnostic), load.diagnostics);
                // The sampler stops at its first refusal, so its spans are just the games before
                // the bad one: none, one or two. The check goes on after the refusal but must give
                // those games the same ranges.
                ASSERT_EQ(load.spans.size(), position);
                for (std::size_t i = 0; i < position; ++i)
                    EXPECT_EQ(run.accepted.at(i), load.spans[i]) << "span " << i;

                // With an ordinary bad game there are 2 expected tag maps, which gives games read
                // 3, accepted 2, refused 1.
                EXPECT_EQ(summaryLine(run.summary),
                          "summary: games read " + std::to_string(expectedTags.size() + 1) +
                              ", accepted " + std::to_string(expectedTags.size()) +
                              ", refused 1: 1 " + bad.counted);
                EXPECT_EQ(run.acceptedTags, expectedTags);
                // expectedCopy is built from the LF text even when the input has CRLF, so this
                // also requires the copy to have LF line ends.
                EXPECT_EQ(copyOf(bytes, run.accepted), expectedCopy);
                expectConsistent(bytes, run);
            }
        }
    }
}

// The parts of a refusal that are compared from case to case, with lines counted from 1 and
// columns from 0. The defaulted equality lets whole lists be compared, so a refusal too many or
// too few fails as well.
struct Refusal {
    std::uint64_t number;
    std::int64_t line;
    std::int64_t column;
    std::string reason;
    friend bool operator==(const Refusal&, const Refusal&) = default;
};

void PrintTo(const Refusal& r, std::ostream* out) {
    *out << "game " << r.number << " at " << r.line << ":" << r.column << " " << r.reason;
}

std::vector<Refusal> refusalsOf(const CheckRun& run) {
    std::vector<Refusal> refusals;
    for (const RefusedGame& game : run.refused) {
        refusals.push_back({game.number, game.diagnostic.line, game.diagnostic.column,
                            game.diagnostic.message + game.diagnostic.detail});
    }
    return refusals;
}

// A game without an Event tag gives a question mark instead of letting at() throw, and the list
// keeps one entry for each game in acceptedTags.
std::vector<std::string> acceptedEvents(const CheckRun& run) {
    std::vector<std::string> events;
    for (const TagMap& tags : run.acceptedTags)
        events.push_back(tags.contains("Event") ? tags.at("Event") : "?");
    return events;
}

// Games are named by their number in the file, counted from 1 over accepted and refused games
// alike. A leftOut pair holds the game left out and then the refused game that costs it its place:
// {1, 2} means that game 1 is dropped because of game 2.
struct GoingOnCase {
    const char* name;
    std::string input;
    std::vector<Refusal> refusals;
    std::vector<std::string> accepted;  // Event tags of the games in the accepted ranges
    std::vector<LeftOutGame> leftOut = {};
};

void PrintTo(const GoingOnCase& c, std::ostream* out) {
    *out << c.name;
}

// The bad text starts on line 9, after the eight lines of g1.
std::vector<GoingOnCase> goingOnCases() {
    const std::string g1 = goodGame("g1");
    const std::string g2 = goodGame("g2");
    // Four tag lines that lack nothing but the ECO. Such a game is refused only after its marker
    // has been read, so the cases about shared lines can put text right behind that marker.
    const std::string noEco = tagLines(withPlayers({{"Result", "1-0"}}));
    // A syntax error is placed just past the character that follows the offending token. In "1. e4
    // ) e5" the parenthesis is in column 6 and the space in column 7, which gives 8; if a line end
    // follows, the position is column 0 of the next line. In these cases reading goes on at a line
    // that starts with a tag and follows a blank line or a movetext line. A tag line directly
    // after another tag line is skipped, since it may belong to the same broken game.
    return {
        {"AtTheNextTagLineAfterABlankLine",
         g1 + "[Event \"bad\"]\n[White \"w\" x]\n[Black \"b\"]\n\n1. e4 1-0\n\n" + g2,
         {{2, 10, 13, "']' expected"}},
         {"g1", "g2"}},
        {"NotAtMovetextAfterABlankLine",
         g1 + "[Event \"bad\"]\n\n1. e4 ) [Event \"hidden\"]\n\n2. Nf3 1-0\n\n" + g2,
         {{2, 11, 8, "unexpected ')'"}},
         {"g1", "g2"}},
        {"NotAtATagLineWithoutABlankLineBefore",
         g1 + "[Event \"bad\"] )\n" + goodGame("skipped") + g2,
         {{2, 10, 0, "unexpected ')'"}},
         {"g1", "g2"}},
        {"NotAtATagAfterBlanksOnItsLine",
         g1 + "1. e4 ) e5\n\n  " + goodGame("skipped") + g2,
         {{2, 9, 8, "unexpected ')'"}},
         {"g1", "g2"}},
        {"ALineOfWhiteSpaceIsBlank",
         g1 + "1. e4 )\n \t\r\f\v\n" + g2,
         {{2, 10, 0, "unexpected ')'"}},
         {"g1", "g2"}},
        {"TheBlankLineRightAfterTheError",
         g1 + "1. e4 \"x\"\n\n" + g2,
         {{2, 10, 0, "unexpected string x"}},
         {"g1", "g2"}},
        {"TwoSyntaxErrorsInARowThenOneAtTheEnd",
         g1 + "[Event \"bad\"]\n]\n\n[Event \"worse\"]\n\n\"x\"\n\n" + g2 + "(((\n",
         {{2, 11, 0, "unexpected ']'"},
          {3, 15, 0, "unexpected string x"},
          {5, 25, 1, "unexpected end of file"}},
         {"g1", "g2"}},
        // A tag line right after the error's line begins a game, blank line or not.
        {"ATagLineRightAfterTheErrorLineBeginsAGame",
         g1 + "1. e4 )\n" + goodGame("next"),
         {{2, 10, 0, "unexpected ')'"}},
         {"g1", "next"}},
        {"NoResumePointSkipsTheRest",
         g1 + "[Event \"bad\"] )\n[White \"w\"]\n1. e4 1-0\n",
         {{2, 10, 0, "unexpected ')'"}},
         {"g1"}},
        // Games with no blank line between them: one bad tag costs its own game only.
        {"ABadTagAmongGamesWithNoBlankLines",
         tagLines(goodTags("g1")) + "1. e4 1-0\n" + "[Event \"bad\"]\n[White w]\n1. e4 1-0\n" +
             tagLines(goodTags("g2")) + "1. e4 1-0\n" + tagLines(goodTags("g3")) + "1. e4 1-0\n",
         {{2, 8, 9, "string expected"}},
         {"g1", "g2", "g3"}},
        {"TagCheckThenSyntaxError",
         noEco + "\n1-0\n\n1. e4 )\n\n" + g2,
         {{1, 7, 0, kEcoRequired}, {2, 9, 0, "unexpected ')'"}},
         {"g2"}},
        // Lines are copied whole: an accepted game that shares a line with a refused one
        // cannot be written without the refused one's text.
        {"ASyntaxErrorOnTheLineOfTheMarkerBefore",
         tagLines(goodTags("g1")) + "1. e4 1-0 )\n\n" + g2,
         {{2, 7, 0, "unexpected ')'"}},
         {"g2"},
         {{1, 2}}},
        {"ARefusedGameOnTheLineOfTheMarkerBefore",
         tagLines(goodTags("g1")) + "1. e4 1-0 [White \"w\"] *\n\n" + g2,
         {{2, 7, 0, kBlackMissing}},
         {"g2"},
         {{1, 2}}},
        {"AGameBeginningOnTheLineOfARefusedMarker",
         noEco + "\n1. e4 1-0 " + g2 + g1,
         {{1, 6, 10, kEcoRequired}},
         {"g1"},
         {{2, 1}}},
        // A brace comment from a marker's line to the next line cannot be cut either; one
        // that begins on the line after the marker's line goes with the game after it.
        {"ACommentFromTheLineOfTheMarkerBefore",
         tagLines(goodTags("g1")) + "1. e4 1-0 {c\n}\n" + noEco + "\n1-0\n\n" + g2,
         {{2, 14, 0, kEcoRequired}},
         {"g2"},
         {{1, 2}}},
        {"ACommentFromTheLineOfARefusedMarker",
         noEco + "\n1-0 {see\n1-0 \"x\" }\n" + g2 + g1,
         {{1, 6, 4, kEcoRequired}},
         {"g1"},
         {{2, 1}}},
        {"ACommentOnTheLineAfterTheMarkerLine",
         tagLines(goodTags("g1")) + "1. e4 1-0\n{see\n1-0 \"x\" }\n" + noEco + "\n1-0\n\n" + g2,
         {{2, 15, 0, kEcoRequired}},
         {"g1", "g2"}},
        {"ACommentOnTheLineAfterARefusedMarkerLine",
         noEco + "\n1-0\n{see\n1-0 \"x\" }\n" + g2,
         {{1, 7, 0, kEcoRequired}},
         {"g2"}},
    };
}

class GoingOnAfterARefusal : public ::testing::TestWithParam<GoingOnCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, GoingOnAfterARefusal, ::testing::ValuesIn(goingOnCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(GoingOnAfterARefusal, ReadsOnWithFilePositions) {
    const GoingOnCase& c = GetParam();
    for (const bool crlf : {false, true}) {
        // Chunks of 3 bytes put read boundaries inside tags, markers and comments, also in the
        // stretch that is skipped. The expected positions are the same for LF and CRLF, so the
        // carriage return of a line end must not move them.
        for (const std::size_t chunkSize : {kChunkSize, std::size_t{3}}) {
            SCOPED_TRACE(std::string(crlf ? "CRLF" : "LF") + " chunk " + std::to_string(chunkSize));
            const std::string bytes = crlf ? withCrlf(c.input) : c.input;
            const CheckRun run = runCheck(bytes, chunkSize);
            EXPECT_EQ(refusalsOf(run), c.refusals);
            EXPECT_EQ(acceptedEvents(run), c.accepted);
            EXPECT_EQ(run.leftOut, c.leftOut);
            EXPECT_EQ(run.summary.leftOut, c.leftOut.size());
            expectConsistent(bytes, run);
        }
    }
}

// Games that end with their marker and the line end, the next one starting on the very next
// line. The span rule gives that line to the game above; next to a refused game it goes with
// the game it begins, so the copy holds every line of the accepted games and none of the
// refused ones.
TEST(CheckedSpans, AGameNextToARefusedOneKeepsItsFirstLineWithoutBlankLines) {
    // Six lines with no blank one, so the next game's first tag line directly follows the marker
    // line. The eco value alone decides the outcome: a question mark is refused, A00 and B00 are
    // accepted.
    const auto packed = [](const std::string& event, const std::string& eco) {
        return tagLines({{"Event", event},
                         {"White", "w"},
                         {"Black", "b"},
                         {"Result", "1-0"},
                         {"ECO", eco}}) +
               "1. e4 1-0\n";
    };
    // Refused games stand before, between and after accepted ones, and also two in a row, because
    // the owner of the line after a marker depends on the games on both sides of it. For A00, ?,
    // B00 the copy must be e0, then e2, then one empty line.
    const std::vector<std::vector<std::string>> layouts = {
        {"A00", "?", "B00"}, {"?", "A00", "B00"}, {"A00", "B00", "?"},
        {"?", "?", "A00"},   {"A00", "?", "?"},   {"?", "A00", "?"},
    };
    for (const auto& ecos : layouts) {
        for (const bool crlf : {false, true}) {
            SCOPED_TRACE(ecos[0] + " " + ecos[1] + " " + ecos[2] + (crlf ? " CRLF" : ""));
            std::string text;
            std::string expectedCopy;
            for (std::size_t i = 0; i < ecos.size(); ++i) {
                const std::string one = packed("e" + std::to_string(i), ecos[i]);
                text += one;
                if (ecos[i] != "?") expectedCopy += one;
            }
            // The span rule's own last line: the empty one after the final line feed.
            if (ecos.back() != "?") expectedCopy += "\n";
            const std::string bytes = crlf ? withCrlf(text) : text;
            const CheckRun run = runCheck(bytes);
            EXPECT_EQ(copyOf(bytes, run.accepted), expectedCopy);
            expectConsistent(bytes, run);
        }
    }
}

// Between accepted games the ranges are the sampler's spans, whatever the layout.
TEST(CheckedSpans, AreTheSamplersSpansWhenEveryGameIsAccepted) {
    // Ends at the marker without a line end, so each input below decides what follows it.
    const std::string g = tagLines(goodTags("g")) + "\n1. e4 1-0";
    // The unterminated game has no marker and counts as no game at all: the load still succeeds
    // and the check reports no refusal. Two games on one line both keep their ranges here, since
    // neither shares the line with a refused game.
    const std::vector<std::pair<const char*, std::string>> inputs = {
        {"usual layout", goodGame("a") + goodGame("b") + goodGame("c")},
        {"no blank lines", g + "\n" + g + "\n" + g + "\n"},
        {"two blank lines", g + "\n\n\n" + g + "\n\n\n"},
        {"blank after the marker", g + " \n" + g + " \n"},
        {"games on one line",
         "[White \"w\"][Black \"b\"][Result \"1-0\"][ECO \"A00\"] 1-0 "
         "[White \"w\"][Black \"b\"][Result \"1-0\"][ECO \"B00\"] 1-0\n"},
        {"comments and escape lines between games",
         g + "\n{ between\n games }\n%escape\n; comment\n" + g + "\n"},
        {"no final line feed", g + "\n\n" + g},
        {"text before the first game", "junk { x }\n\n" + g + "\n"},
        {"unterminated last game", g + "\n\n[White \"w\"]\n1. e4"},
        {"empty", ""},
    };
    for (const auto& [name, text] : inputs) {
        for (const bool crlf : {false, true}) {
            for (const std::size_t chunkSize : {kChunkSize, std::size_t{1}, std::size_t{4}}) {
                SCOPED_TRACE(std::string(name) + (crlf ? " CRLF" : "") + " chunk " +
                             std::to_string(chunkSize));
                const std::string bytes = crlf ? withCrlf(text) : text;
                const CheckRun run = runCheck(bytes, chunkSize);
                // The load keeps its default chunk size throughout, so it stays a fixed measure
                // while the check's chunks shrink to one byte. Its success is asserted first,
                // because a load that stopped early would hold the spans of only part of the file.
                const testing::Load load = loadLikeQuorvane(bytes);
                ASSERT_TRUE(load.ok) << load.diagnostics;
                EXPECT_TRUE(run.refused.empty());
                EXPECT_EQ(run.accepted, load.spans);
                EXPECT_EQ(run.summary.gamesRead, load.spans.size());
            }
        }
    }
}

// A marker followed by a carriage return that ends the input: the line has no line feed, so
// its range ends one past the input, and the copy writes the line feed.
TEST(CheckedSpans, ALastLineEndingInACarriageReturn) {
    // One line of 52 bytes, the last of them a lone carriage return. Read by itself it must get
    // the range 0 to 53, so code that cuts text by these ranges has to allow for an end with no
    // byte behind it.
    const std::string text = "[White \"w\"][Black \"b\"][Result \"1-0\"][ECO \"A00\"] 1-0\r";
    // The second input puts the same line after a whole game, so that the begin is not 0 while the
    // end still depends on the size of the whole input.
    for (const std::string& bytes : {text, goodGame("g1") + text}) {
        for (const std::size_t chunkSize : {kChunkSize, std::size_t{1}, std::size_t{2}}) {
            SCOPED_TRACE("chunk " + std::to_string(chunkSize));
            const CheckRun run = runCheck(bytes, chunkSize);
            ASSERT_FALSE(run.accepted.empty());
            EXPECT_EQ(run.accepted.back(),
                      (GameSpan{bytes.size() - text.size(), bytes.size() + 1}));
            // Unlike the carriage return of a CRLF line end, this lone one stays in the copy, with
            // the added line feed after it.
            EXPECT_EQ(copyOf(bytes, run.accepted), bytes + "\n");
        }
    }
}

TEST(CheckSummary, CountsEveryGameAndTheRefusedByReasonInTheReadersOrder) {
    const Tags noEco = withPlayers({{"Result", "1-0"}});
    // Ten games, of which 1, 4 and 9 are good. Games 2 and 10 have a bad ECO letter, 3 and 5 have
    // no ECO, 6 and 8 hold a stray string and 7 has no White, so equal reasons have to be gathered
    // from places apart.
    const std::string text = goodGame("g1") +
                             game(withPlayers({{"Result", "1-0"}, {"ECO", "?"}}), "1-0") +
                             game(noEco, "1-0") + goodGame("g2") + game(noEco, "1-0") +
                             "[Event \"x\"]\n\n1. e4 \"one\" 1-0\n\n" +
                             game({{"Black", "b"}, {"Result", "1-0"}, {"ECO", "A00"}}, "1-0") +
                             "[Event \"x\"]\n\n1. e4 \"two\" 1-0\n\n" + goodGame("g3") +
                             game(withPlayers({{"Result", "1-0"}, {"ECO", "Z"}}), "1-0");
    const CheckRun run = runCheck(text);
    // The order goes by kind and not by first appearance: game 2 already has a bad ECO letter, yet
    // that reason is printed last. The strings one and two are mere details and count under one
    // reason.
    EXPECT_EQ(summaryLine(run.summary),
              "summary: games read 10, accepted 3, refused 7: 2 unexpected string; 1 " +
                  kWhiteMissing + "; 2 " + kEcoRequired + "; 2 " + kEcoLetterExpected);
    std::vector<std::uint64_t> numbers;
    for (const RefusedGame& refused : run.refused)
        numbers.push_back(refused.number);
    // Accepted games use up numbers too, which leaves the gaps at 1, 4 and 9.
    EXPECT_EQ(numbers, (std::vector<std::uint64_t>{2, 3, 5, 6, 7, 8, 10}));
    expectConsistent(text, run);
}

TEST(CheckSummary, OfFilesWithoutGames) {
    // The last text has a tag and a move but no marker, so the input ends before there is a game
    // to count, and it is neither accepted nor refused.
    for (const std::string text : {"", "\n\n", "{ only a comment }\n", "[White \"w\"]\n1. e4"}) {
        SCOPED_TRACE(text);
        const CheckRun run = runCheck(text);
        EXPECT_EQ(summaryLine(run.summary), "summary: games read 0, accepted 0, refused 0");
        EXPECT_FALSE(run.summary.readError);
    }
}

// Tag pairs that the input ends after are told with where it ends: after them, or inside a
// brace comment (which may have taken in games), at that comment's '{'; a brace inside a line
// comment or a tag value opens none. The same whatever the chunks and the line ends.
TEST(CheckSummary, AnUnfinishedGameSaysWhereTheInputEnds) {
    const std::string g1 = goodGame("g1");  // eight lines
    const std::string tags = "[Event \"cut\"]\n[White \"w\"]\n";
    const struct {
        const char* name;
        std::string text;
        UnfinishedGame unfinished;
    } cases[] = {
        {"tags only", g1 + tags, {2, 9, 1, 0, 0}},
        {"moves cut", g1 + tags + "\n1. e4 e5 2. Nf3", {2, 9, 1, 0, 0}},
        {"a closed comment", g1 + tags + "\n1. e4 {fine} e5", {2, 9, 1, 0, 0}},
        {"a comment never closed",
         g1 + tags + "\n1. e4 e5 {no end\n\n" + goodGame("g2"),
         {2, 9, 1, 12, 10}},
        {"a comment never closed after the tags", g1 + tags + "{no end", {2, 9, 1, 11, 1}},
        {"a comment closed, then one never closed",
         g1 + tags + "{a} 1. e4 {b} {c",
         {2, 9, 1, 11, 15}},
        {"a brace in a line comment", g1 + tags + "\n1. e4 ; {not one\ne5", {2, 9, 1, 0, 0}},
        {"a brace in a tag value", g1 + "[Event \"{x\"]\n", {2, 9, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        for (const bool crlf : {false, true}) {
            for (const std::size_t chunkSize : {kChunkSize, std::size_t{1}, std::size_t{3}}) {
                SCOPED_TRACE(std::string(c.name) + (crlf ? " CRLF" : "") + " chunk " +
                             std::to_string(chunkSize));
                const CheckRun run = runCheck(crlf ? withCrlf(c.text) : c.text, chunkSize);
                ASSERT_TRUE(run.summary.unfinished);
                EXPECT_EQ(*run.summary.unfinished, c.unfinished);
                EXPECT_EQ(run.summary.gamesRead, 1U);
            }
        }
    }
}

// Many refusals of every kind, read with every small chunk size: the same findings as with
// the whole input in one chunk.
TEST(CheckChunks, EveryChunkSizeFindsTheSame) {
    std::string text;
    int event = 0;
    // A good game before each bad one makes the check find its way back after each kind of
    // refusal. The unclosed variation is passed over, since it would take in the games after it.
    for (const BadGame& bad : badGames()) {
        if (bad.swallowsTheRest) continue;
        text += goodGame("g" + std::to_string(event++)) + bad.text;
    }
    // Two packed games with no blank line between them, the second without a line end, so the end
    // of the input directly follows a marker.
    text += tagLines(goodTags("last")) + "1. e4 1-0\n" + tagLines(goodTags("p")) + "1. e4 1-0";
    const std::string bytes = withCrlf(text);
    const CheckRun whole = runCheck(bytes);
    // One less than the table holds, because exactly one of its entries swallows the rest. A
    // second such entry would need this number changed.
    ASSERT_EQ(whole.refused.size(), badGames().size() - 1);
    expectConsistent(bytes, whole);
    for (std::size_t chunkSize = 1; chunkSize <= 48; ++chunkSize) {
        SCOPED_TRACE("chunk " + std::to_string(chunkSize));
        const CheckRun run = runCheck(bytes, chunkSize);
        EXPECT_EQ(refusalsOf(run), refusalsOf(whole));
        EXPECT_EQ(run.accepted, whole.accepted);
        EXPECT_EQ(run.acceptedTags, whole.acceptedTags);
        // The EXPECT_EQ on the refusals does not end the test when the lists differ in length, so
        // both sizes bound the loop.
        for (std::size_t i = 0; i < run.refused.size() && i < whole.refused.size(); ++i) {
            EXPECT_EQ(run.refused[i].facts, whole.refused[i].facts);
            EXPECT_EQ(run.refused[i].startOffset, whole.refused[i].startOffset);
        }
    }
}

// Files put together at random from good and bad games, with every kind of separator
// between them (none at all, blanks, blank lines, comments over several lines, junk): the
// findings agree with the sampler game by game, whatever the read chunks.
TEST(CheckRandomCollections, AgreeWithTheSamplerAndCopyExactlyTheAcceptedGames) {
    // Besides sound and bad games there are a game packed without a line end, one on a single line
    // with an asterisk as marker, one with nothing but an ECO tag, and a parenthesis standing
    // alone.
    std::vector<std::string> pieces;
    for (int i = 0; i < 4; ++i)
        pieces.push_back(goodGame("r" + std::to_string(i)));
    pieces.push_back(tagLines(goodTags("packed")) + "1. e4 1-0");
    pieces.push_back("[White \"w\"][Black \"b\"][Result \"*\"][ECO \"E00\"] *");
    for (const BadGame& bad : badGames())
        pieces.push_back(bad.text);
    pieces.push_back("[ECO \"?\"] 1-0");
    pieces.push_back(")");
    // The empty string and the single line feed are listed twice, which raises their chance to 2
    // in 18 each. A lone opening brace starts a comment that runs on through the next pieces up to
    // a closing brace, so the same pieces can make quite different games. Other entries put a
    // marker, a string or a brace inside a comment, where it must have no effect.
    const std::vector<std::string> separators = {"",
                                                 "",
                                                 "\n",
                                                 "\n",
                                                 "\n\n",
                                                 " ",
                                                 "\r\n",
                                                 "{ note }\n",
                                                 "\n%escape\n",
                                                 "; c\n\n",
                                                 "\n \n",
                                                 "{\n}",
                                                 "{",
                                                 " {\n\n}\n",
                                                 "\n{ a\nb }\n\n",
                                                 "\n; x\n{y\n}",
                                                 " ; {\n",
                                                 "{\n1-0 \"x\" }"};
    // The constant seed gives the same files on each run with the same standard library. The
    // results of the distribution may differ between libraries, so a file number from a failure
    // need not mean the same text elsewhere.
    std::mt19937 random(20261222);
    const auto pick = [&](std::size_t size) {
        // Gives 0 to size - 1. The size must not be 0, because the unsigned subtraction would wrap
        // around to a huge bound.
        return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
    };
    for (int file = 0; file < 300; ++file) {
        std::string text;
        const std::size_t games = 1 + pick(8);
        for (std::size_t g = 0; g < games; ++g) {
            std::string piece = pieces[pick(pieces.size())];
            // Some pieces lose their final blank line, so that the next game follows at once.
            if (pick(3) == 0 && piece.ends_with("\n\n")) piece.pop_back();
            // Takes off line ends one at a time, going on with a chance of 1 in 4, so a marker can
            // end up directly against the separator.
            while (pick(4) == 0 && piece.ends_with("\n"))
                piece.pop_back();
            text += piece + separators[pick(separators.size())];
        }
        // A separator that already has a carriage return gets a second one before its line feed
        // here, so doubled carriage returns are covered too.
        const std::string bytes = pick(2) == 0 ? text : withCrlf(text);
        SCOPED_TRACE("file " + std::to_string(file) + ": " + bytes);
        const CheckRun run = runCheck(bytes);
        expectConsistent(bytes, run);
        const testing::Load load = loadLikeQuorvane(bytes);
        // With no refusal the whole result must equal the load. Otherwise only the first refusal
        // can be compared, as the sampler goes no further: with 3 spans indexed before it, its
        // number has to be 4. The later refusals have been checked one by one in expectConsistent.
        if (run.refused.empty()) {
            EXPECT_TRUE(load.ok);
            EXPECT_EQ(run.accepted, load.spans);
        } else {
            EXPECT_EQ(diagnosticLine(run.refused.front().diagnostic), load.diagnostics);
            EXPECT_EQ(run.refused.front().number, load.spans.size() + 1);
        }
        // The second run uses chunks of 1 to 16 bytes, so boundaries also fall inside the odd
        // separators. It is compared with the first run in full, left out games included.
        const CheckRun small = runCheck(bytes, 1 + pick(16));
        EXPECT_EQ(refusalsOf(small), refusalsOf(run));
        EXPECT_EQ(small.accepted, run.accepted);
        EXPECT_EQ(small.leftOut, run.leftOut);
        // Stops after the first file that fails, since the trace prints the whole text of a file
        // and further failures would bury it.
        if (::testing::Test::HasFailure()) return;
    }
}

// The quick check is the sampler's load while no game is refused, the exact check after
// one: the same findings and the same copy either way.
TEST(CheckCollectionQuickly, FindsWhatTheExactCheckFinds) {
    std::vector<std::string> inputs = {
        "", goodGame("a") + goodGame("b"),
        tagLines(goodTags("p")) + "1. e4 1-0\n" + tagLines(goodTags("q")) + "1. e4 1-0"};
    std::string all;
    // Each bad game gets an input of its own between two good ones, so the quick check meets its
    // refusal after one accepted game. The combined text has a good game after each bad one and
    // omits the entry that swallows the rest.
    for (const BadGame& bad : badGames()) {
        inputs.push_back(goodGame("g") + bad.text + goodGame("h"));
        all += bad.swallowsTheRest ? "" : bad.text + goodGame("i");
    }
    inputs.push_back(withCrlf(all));
    for (const std::string& bytes : inputs) {
        for (const std::size_t chunkSize : {kChunkSize, std::size_t{7}}) {
            SCOPED_TRACE(bytes + " chunk " + std::to_string(chunkSize));
            const CheckRun exact = runCheck(bytes, chunkSize);
            const testing::QuickRun quick = testing::runQuickCheck(bytes, chunkSize);
            EXPECT_EQ(summaryLine(quick.summary), summaryLine(exact.summary));
            // Guards the indexing below, which would run past the end if the quick check found
            // fewer refusals.
            ASSERT_EQ(quick.refused.size(), exact.refused.size());
            for (std::size_t i = 0; i < exact.refused.size(); ++i)
                EXPECT_EQ(refusalLine(quick.refused[i]), refusalLine(exact.refused[i]));
            EXPECT_EQ(quick.leftOut, exact.leftOut);
            // The quick check files its ranges in groups and the exact check in one list, so the
            // copies are compared instead of the ranges.
            EXPECT_EQ(quick.copy, copyOf(bytes, exact.accepted));
        }
    }
}

TEST(CheckReadError, StopsTheCheckWithTheReadersDiagnostic) {
    const std::string bad = game(withPlayers({{"Result", "1-0"}}), "1-0");
    const std::string text = goodGame("g1") + bad + "1. e4 )\n" + goodGame("g2") + goodGame("g3");
    // In a game, in the skip after a syntax error, and between games.
    for (const std::size_t failAt :
         {text.size() - 20, goodGame("g1").size() + bad.size() + 20, goodGame("g1").size() + 3}) {
        SCOPED_TRACE("fail at " + std::to_string(failAt));
        testing::FailingSource source(text, failAt);
        GameList<GameSpan> accepted;
        const testing::RecordingListener listener;
        const CheckSummary summary = checkCollection(source, "in.pgn", listener, accepted, 16);
        ASSERT_TRUE(summary.readError);
        EXPECT_EQ(summary.readError->message, "Error reading file");
        for (const RefusedGame& game : listener.refusals)
            EXPECT_NE(game.diagnostic.message, "Error reading file");
    }
}

}  // namespace
}  // namespace quorvane
