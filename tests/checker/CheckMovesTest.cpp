// quorvane-check --moves and --eco run as a program: the refusals of moves that cannot be
// played, the games not played, the codes given from the moves and the edited output, which
// quorvane loads with exactly the accepted games.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "checker/CheckProgram.h"
#include "checker/CheckTestHelpers.h"
#include "checker/GamePlay.h"
#include "chess/Fen.h"
#include "chess/San.h"
#include "support/Compression.h"
#include "support/CorpusManifest.h"
#include "support/TestFiles.h"
#include "support/TextScan.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::check;
using testing::expectSamplerTakesExactlyTheGamesOf;
using testing::ProcessResult;
using testing::readFile;
using testing::TempDir;

// After 3. Bb5 a6 the game has reached the Morphy Defense, so C70 is the code expected wherever
// this line needs one. The A00 that some games carry with the same moves is valid in form but
// differs from it, which shows whether a tag was kept or recomputed.
constexpr std::string_view kRuyLopez = "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6";
// The tail of a report line. The caller puts "game N, line L" before it, where L is the line on
// which that game's first tag stands.
const std::string kRuyLopezLine = ": ECO C70 from its moves (Ruy Lopez: Morphy Defense)\n";
// Expected for a game with no ECO tag at all, while kEcoLetter is expected for a tag whose value
// is "?". Each text appears twice in a report: in the refusal itself and again after the count in
// the summary.
const std::string kEcoRequired = "'ECO' required (in game above current line)";
const std::string kEcoLetter = "ECO beginning with 'A'..'E' expected (in game above current line)";
// The position after 1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. b4 Bxb4 5. c3, with its move counter set
// back to 1. A code can therefore come only from the position, not from the move numbers.
constexpr std::string_view kEvansGambitFen =
    "r1bqk1nr/pppp1ppp/2n5/4p3/1bB1P3/2P2N2/P2P1PPP/RNBQK2R b KQkq - 0 1";
// Both kings stand on the g-file between rooks on f and h, and the castling field names those rook
// files. That is Chess960 notation, so a game from here is reported as not checked.
constexpr std::string_view kShuffledFen =
    "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9";

// A game with the tags the reader requires but ECO; `tags` are more tag lines.
std::string game(std::string_view tags, std::string_view moves, std::string_view result = "1-0") {
    return "[Event \"T\"]\n[White \"w\"]\n[Black \"b\"]\n[Result \"" + std::string(result) +
           "\"]\n" + std::string(tags) + "\n" + std::string(moves) + " " + std::string(result) +
           "\n\n";
}

// The line end belongs to the tag, so several tags can be joined into the `tags` argument of
// game() without leaving a blank line, which would end the tag section early.
std::string ecoTag(std::string_view eco) {
    return "[ECO \"" + std::string(eco) + "\"]\n";
}

// "line <l> char <c>" of the first byte of `needle` in `text`, counted as the reader counts.
std::string positionOf(std::string_view text, std::string_view needle) {
    // Precondition: `needle` occurs in `text`, since its offset bounds the loop below. The first
    // occurrence counts, so a move that appears earlier needs a longer needle: in "1. e4 e4 1-0"
    // the second e4 is found as "e4 1-0".
    const std::size_t at = text.find(needle);
    std::int64_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    // Lines and characters both count from 1. In "1. e4 e5 2. Ke3" twelve characters come before
    // the king move, so it is at char 13.
    return "line " + std::to_string(line) + " char " + std::to_string(at - lineStart + 1);
}

std::string moveRefusal(std::string_view text, std::string_view needle, std::string_view move,
                        std::string_view reason, int number = 1) {
    return "game " + std::to_string(number) + ", " + positionOf(text, needle) + ", move \"" +
           std::string(move) + "\": " + std::string(reason) + "\n";
}

TEST(CheckMoves, MovesThatCannotBePlayedRefuseTheGame) {
    const std::string illegal = game(ecoTag("C20"), "1. e4 e5 2. Ke3");
    // After 1. e3 the e2 square is empty, and both the knight on c3 and the one on g1 can go
    // there. The next game does the same for Black on e7, where White's own move is spelled Nge2
    // so that it passes.
    const std::string ambiguous = game(ecoTag("A00"), "1. e3 e6 2. Nc3 Nc6 3. Ne2");
    const std::string blackAmbiguous = game(ecoTag("A00"), "1. e3 e6 2. Nc3 Nc6 3. Nge2 Ne7");
    const std::string unreadable = game(ecoTag("B00"), "1. e4 Zz9");
    // Castling is legal only if the FEN was really set up, as the usual start has pieces in the
    // way. The king is then on g1, two ranks from g3, so the refusal falls on move 31.
    const std::string fromFen =
        game("[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/4K2R w K - 0 30\"]\n" + ecoTag("E00"),
             "30. O-O Ke7 31. Kg3");
    // The side to move is "x", so the position cannot be set up and no move is reached. The
    // refusal points at the FEN tag instead of at a move.
    const std::string badFen =
        game("[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/4K3 x - - 0 1\"]\n" + ecoTag("E00"), "1. Kd2");
    const std::string noFen = game("[SetUp \"1\"]\n" + ecoTag("E00"), "1. e4");
    // The main line is just e4 e5 Nf3 Nc6. The unreadable Zz9 sits in a variation that holds
    // another one, and Zz in a comment that runs to the end of its line. Reading either as a move
    // would refuse the game.
    const std::string annotated = game(
        ecoTag("C20"), "1. e4 {a comment (1. d4)} (1. d4 Zz9 (1. c4)) e5 $1 2. Nf3! ; Zz\nNc6?!");
    // A Variant tag does not by itself stop the moves from being played: the value "Standard"
    // still gets them checked, and Black's e4 is refused. The Atomic game below has an unreadable
    // move and is accepted, which shows its moves were not looked at.
    const std::string standard = game("[Variant \"Standard\"]\n" + ecoTag("C20"), "1. e4 e4");
    const std::string variant = game("[Variant \"Atomic\"]\n" + ecoTag("C20"), "1. e4 Zz9");
    const std::string shuffled =
        game("[SetUp \"1\"]\n[FEN \"" + std::string(kShuffledFen) + "\"]\n" + ecoTag("C20"),
             "9. O-O O-O");
    const std::string legal = game(ecoTag("C70"), kRuyLopez);
    const struct {
        const char* name;
        std::string input;
        std::string report;
    } cases[] = {
        {"an illegal move", illegal,
         moveRefusal(illegal, "Ke3", "2. Ke3", chess::san_error::kIllegal) +
             "summary: games read 1, accepted 0, refused 1: 1 illegal move\n"},
        {"an ambiguous move", legal + ambiguous,
         moveRefusal(legal + ambiguous, "Ne2", "3. Ne2", chess::san_error::kAmbiguous, 2) +
             "summary: games read 2, accepted 1, refused 1: 1 ambiguous move\n"},
        {"a move of Black", blackAmbiguous,
         moveRefusal(blackAmbiguous, "Ne7", "3... Ne7", chess::san_error::kAmbiguous) +
             "summary: games read 1, accepted 0, refused 1: 1 ambiguous move\n"},
        {"an unreadable move", unreadable,
         moveRefusal(unreadable, "Zz9", "1... Zz9", chess::san_error::kUnreadable) +
             "summary: games read 1, accepted 0, refused 1: 1 unreadable move\n"},
        {"a game from its FEN", fromFen,
         moveRefusal(fromFen, "Kg3", "31. Kg3", chess::san_error::kIllegal) +
             "summary: games read 1, accepted 0, refused 1: 1 illegal move\n"},
        {"a FEN that cannot be read", badFen,
         "game 1, " + positionOf(badFen, "[FEN") +
             ", FEN \"4k3/8/8/8/8/8/8/4K3 x - - 0 1\": unusable FEN (" +
             std::string(chess::fen_error::kSideToMove) + ")\n" +
             "summary: games read 1, accepted 0, refused 1: 1 unusable FEN\n"},
        {"SetUp with no FEN", noFen,
         "game 1, " + positionOf(noFen, "[SetUp") + ", SetUp \"1\": unusable FEN" +
             std::string(kSetUpWithoutFen) + "\n" +
             "summary: games read 1, accepted 0, refused 1: 1 unusable FEN\n"},
        {"comments, variations and annotations passed over", annotated,
         "summary: games read 1, accepted 1, refused 0\n"},
        {"a standard variant played", standard,
         moveRefusal(standard, "e4 1-0", "1... e4", chess::san_error::kIllegal) +
             "summary: games read 1, accepted 0, refused 1: 1 illegal move\n"},
        {"another variant not played", variant,
         "game 1: moves not checked, Variant \"Atomic\"\n"
         "summary: games read 1, accepted 1, refused 0\n"},
        {"a Chess960 set-up not played", shuffled,
         "game 1: moves not checked, FEN \"" + std::string(kShuffledFen) + "\"\n" +
             "summary: games read 1, accepted 1, refused 0\n"},
        {"CRLF line ends", testing::withCrlf(legal + illegal),
         moveRefusal(legal + illegal, "Ke3", "2. Ke3", chess::san_error::kIllegal, 2) +
             "summary: games read 2, accepted 1, refused 1: 1 illegal move\n"},
    };
    // The whole report is compared, so an extra line or a changed order fails too. The CRLF case
    // expects the positions of the LF text, because the added character stands at the end of a
    // line and moves no column.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("in.pgn", c.input);
        const ProcessResult result = check(dir, {"--moves", "in.pgn"});
        EXPECT_EQ(result.out, c.report);
        EXPECT_EQ(result.err, "");
        // With no output file named, the exit status tells whether a game was refused: 0 if none
        // was, 1 otherwise. It is derived from the summary line so that the table need not state
        // it twice.
        const bool everyGameAccepted = c.report.find("refused 0\n") != std::string::npos;
        EXPECT_EQ(result.exitStatus, everyGameAccepted ? 0 : 1);
        // Without the option the moves are not looked at.
        EXPECT_EQ(check(dir, {"in.pgn"}).exitStatus, 0);
    }
}

// Only castling rights by rook files make a Chess960 set-up whose moves are not played; any
// other field that is not standard rights is refused, so that a game cannot pass unplayed.
TEST(CheckMoves, ACastlingFieldOfNeitherKindIsRefused) {
    constexpr std::string_view kBareKings = "4k3/8/8/8/8/8/8/4K3 w ";
    constexpr std::string_view kKingCaptured = "1. Kd2 Kd7 2. Kxd7";
    const struct {
        const char* name;
        std::string fen;
        std::string_view moves;
        bool refused;  // else its moves are not checked
    } cases[] = {
        {"a right given twice", std::string(kBareKings) + "KK - 0 1", kKingCaptured, true},
        {"the standard rights twice", std::string(kBareKings) + "KQkqKQkq - 0 1", kKingCaptured,
         true},
        {"a file with no rook", std::string(kBareKings) + "Hh - 0 1", kKingCaptured, true},
        {"a letter that is no file", "r3k2r/8/8/8/8/8/8/R3K2R w KX - 0 1", "1. O-O O-O 2. Kxg8",
         true},
        {"rook files", "r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", "1. O-O O-O 2. Kxg8", false},
        {"rook files of a shuffled set-up", std::string(kShuffledFen), "9. O-O O-O 10. Kxg8",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string text =
            game("[SetUp \"1\"]\n[FEN \"" + c.fen + "\"]\n" + ecoTag("C20"), c.moves);
        dir.write("in.pgn", text);
        const ProcessResult result = check(dir, {"--moves", "in.pgn", "clean.pgn"});
        const std::string expected =
            c.refused ? "game 1, " + positionOf(text, "[FEN") + ", FEN \"" + c.fen +
                            "\": unusable FEN (" + std::string(chess::fen_error::kCastling) +
                            ")\nsummary: games read 1, accepted 0, refused 1: 1 unusable FEN\n"
                      : "game 1: moves not checked, FEN \"" + c.fen +
                            "\"\nsummary: games read 1, accepted 1, refused 0\n";
        EXPECT_EQ(result.out, expected);
        EXPECT_EQ(result.exitStatus, c.refused ? 1 : 0) << result.err;
        EXPECT_EQ(fs::exists(dir.file("clean.pgn")), !c.refused);
    }
}

TEST(CheckMoves, GamesRefusedForTheirEcoGetACodeFromTheirMoves) {
    // Tagged A00 although its moves lead to C70. Where this game comes first and stays unchanged
    // in the output, that shows a valid code is not corrected, and it leaves one game to write
    // when the second is refused.
    const std::string valid = game(ecoTag("A00"), kRuyLopez);
    // What a Ruy Lopez game must become whether its tag was missing, empty or "?". An added tag
    // goes after Result, the last tag line, which is where game() puts it as well.
    const std::string withEco = game(ecoTag("C70"), kRuyLopez);
    const std::string missing = game("", kRuyLopez);
    const std::string noMoves = game("", "");
    const std::string illegal = game("", "1. e4 e5 2. Ke3");
    // These moves can be played, but a king and rook against a bare king is no opening position.
    // The game is refused for having no code, not for its moves.
    const std::string fromFen =
        game("[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/4K2R w K - 0 30\"]\n", "30. O-O");
    const std::string evansTags = "[SetUp \"1\"]\n[FEN \"" + std::string(kEvansGambitFen) + "\"]\n";
    // Numbering starts at 1... because Black is to move in the FEN. The added tag goes after the
    // FEN line, the last of the game's own tags.
    const std::string fromOpeningFen = game(evansTags, "1... Ba5 2. O-O d6 3. d4");
    const std::string fromOpeningFenFixed =
        game(evansTags + ecoTag("C52"), "1... Ba5 2. O-O d6 3. d4");
    // What looks like tag pairs inside a variation is passed over: the code goes after the
    // game's own last tag line, and the FEN there sets nothing up (found by MovePlayFuzz).
    const std::string tagsInVariation = game(
        "",
        "1. e4 e5 ( [FEN \"8/8/8/8/8/8/8/K1k5 w - - 0 1\"]\n[Annotator \"x\"] 1... c5 ) 2. Nf3");
    const std::string tagsInVariationFixed = game(
        ecoTag("C40"),
        "1. e4 e5 ( [FEN \"8/8/8/8/8/8/8/K1k5 w - - 0 1\"]\n[Annotator \"x\"] 1... c5 ) 2. Nf3");
    const std::string sameLine =
        "[Event \"T\"]\n[White \"w\"]\n[Black \"b\"]\n[Result \"1-0\"] "
        "[ECO \"?\"] " +
        std::string(kRuyLopez) + " 1-0\n\n";
    const std::string sameLineFixed =
        "[Event \"T\"]\n[White \"w\"]\n[Black \"b\"]\n[Result "
        "\"1-0\"] [ECO \"C70\"] " +
        std::string(kRuyLopez) + " 1-0\n\n";
    const struct {
        const char* name;
        std::vector<std::string> options;
        std::string input;
        std::string report;
        std::string output;  // empty: none written
    } cases[] = {
        {"a missing ECO tag added",
         {"--eco"},
         valid + missing,
         "game 2, line 9" + kRuyLopezLine + "summary: games read 2, accepted 2, refused 0\n",
         valid + withEco},
        {"an empty ECO tag replaced",
         {"--eco"},
         game(ecoTag(""), kRuyLopez),
         "game 1, line 1" + kRuyLopezLine + "summary: games read 1, accepted 1, refused 0\n",
         withEco},
        {"a \"?\" ECO tag replaced",
         {"--eco"},
         game(ecoTag("?"), kRuyLopez),
         "game 1, line 1" + kRuyLopezLine + "summary: games read 1, accepted 1, refused 0\n",
         withEco},
        {"tag pairs inside a variation passed over",
         {"--eco", "--moves"},
         tagsInVariation,
         "game 1, line 1: ECO C40 from its moves (King's Knight Opening)\n"
         "summary: games read 1, accepted 1, refused 0\n",
         tagsInVariationFixed},
        {"a tag pair replaced where it stands",
         {"--eco"},
         sameLine,
         "game 1, line 1" + kRuyLopezLine + "summary: games read 1, accepted 1, refused 0\n",
         sameLineFixed},
        {"CRLF line ends",
         {"--eco"},
         testing::withCrlf(missing + game(ecoTag("?"), kRuyLopez)),
         "game 1, line 1" + kRuyLopezLine + "game 2, line 8" + kRuyLopezLine +
             "summary: games read 2, accepted 2, refused 0\n",
         withEco + withEco},
        {"a valid code kept",
         {"--eco"},
         valid,
         "summary: games read 1, accepted 1, refused 0\n",
         valid},
        {"no moves: still refused",
         {"--eco"},
         valid + noMoves,
         "game 2, line 15 char 0, White \"w\", Black \"b\": " + kEcoRequired + "\n" +
             "game 2: no ECO from its moves: it has no move\n"
             "summary: games read 2, accepted 1, refused 1: 1 " +
             kEcoRequired + "\n",
         valid},
        {"an opening position set up by FEN: a code from the positions its moves reach",
         {"--eco"},
         valid + fromOpeningFen,
         "game 2, line 9: ECO C52 from its moves (Italian Game: Evans Gambit)\n"
         "summary: games read 2, accepted 2, refused 0\n",
         valid + fromOpeningFenFixed},
        {"set up where no row of the table leads: still refused",
         {"--eco"},
         valid + fromFen,
         "game 2, line 17 char 0, White \"w\", Black \"b\": " + kEcoRequired + "\n" +
             "game 2: no ECO from its moves: no position of its main line is in the opening "
             "table\n"
             "summary: games read 2, accepted 1, refused 1: 1 " +
             kEcoRequired + "\n",
         valid},
        {"moves that cannot be played: still refused for the ECO tag",
         {"--eco"},
         valid + game(ecoTag("?"), "1. e4 e5 2. Ke3"),
         "game 2, line 16 char 0, ECO \"?\", White \"w\", Black \"b\": " + kEcoLetter + "\n" +
             "game 2: no ECO from its moves, move \"2. Ke3\": illegal move\n"
             "summary: games read 2, accepted 1, refused 1: 1 " +
             kEcoLetter + "\n",
         valid},
        {"another variant: still refused, its moves not played",
         {"--eco"},
         valid + game("[Variant \"Crazyhouse\"]\n", kRuyLopez),
         "game 2, line 16 char 0, White \"w\", Black \"b\": " + kEcoRequired + "\n" +
             "game 2: no ECO from its moves, Variant \"Crazyhouse\": moves not played\n"
             "summary: games read 2, accepted 1, refused 1: 1 " +
             kEcoRequired + "\n",
         valid},
        {"a FEN that cannot be read: still refused",
         {"--eco"},
         valid + game("[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/4K3 x - - 0 1\"]\n", "1. Kd2"),
         "game 2, line 17 char 0, White \"w\", Black \"b\": " + kEcoRequired + "\n" +
             "game 2: no ECO from its moves, FEN \"4k3/8/8/8/8/8/8/4K3 x - - 0 1\": unusable FEN "
             "(bad side to move)\n"
             "summary: games read 2, accepted 1, refused 1: 1 " +
             kEcoRequired + "\n",
         valid},
        {"moves that cannot be played, with --moves: refused for the move",
         {"--eco", "--moves"},
         valid + illegal,
         moveRefusal(valid + illegal, "Ke3", "2. Ke3", chess::san_error::kIllegal, 2) +
             "summary: games read 2, accepted 1, refused 1: 1 illegal move\n",
         valid},
        {"no game left",
         {"--eco"},
         noMoves,
         "game 1, line 7 char 0, White \"w\", Black \"b\": " + kEcoRequired + "\n" +
             "game 1: no ECO from its moves: it has no move\n"
             "summary: games read 1, accepted 0, refused 1: 1 " +
             kEcoRequired + "\n",
         ""},
    };
    // A fresh folder for each case keeps an earlier clean.pgn from passing for the output of a
    // later one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("in.pgn", c.input);
        std::vector<std::string> arguments = c.options;
        // The options have to come first, then the input, then the output.
        arguments.insert(arguments.end(), {"in.pgn", "clean.pgn"});
        const ProcessResult result = check(dir, arguments);
        EXPECT_EQ(result.out, c.report);
        // The one case with no accepted game. Nothing is written, and the status is 1 even though
        // an output was named.
        if (c.output.empty()) {
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_FALSE(fs::exists(dir.file("clean.pgn")));
            continue;
        }
        // Status 0 is expected here even when a game was refused, unlike a run without an output:
        // it says that the accepted games were written. The assertion ends the test on failure,
        // since the checks below need the file.
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(readFile(dir.file("clean.pgn")), c.output);
        // Counted from the expected text, so a wrong output cannot also set the number of games
        // the sampler is asked to find.
        const std::size_t games = testing::readGames(c.output).tags.size();
        expectSamplerTakesExactlyTheGamesOf(dir, "clean.pgn", games);
    }
}

// The same report and output from a compressed file and from a pipe as from the plain file.
TEST(CheckMoves, CompressedAndPipedInputsGiveTheSameResults) {
    // One game for each outcome: a valid code kept, a missing one added, a "?" replaced, an
    // illegal move refused, and a variant accepted without being played. That makes 5 read, 4
    // accepted and 1 refused.
    const std::string text = testing::withCrlf(
        game(ecoTag("A00"), kRuyLopez) + game("", kRuyLopez) + game(ecoTag("?"), "1. d4 d5 2. c4") +
        game(ecoTag("C20"), "1. e4 e5 2. Ke3") +
        game("[Variant \"Atomic\"]\n" + ecoTag("B00"), "1. e4"));
    TempDir dir;
    dir.write("plain.pgn", text);
    dir.write("games.pgn.gz", testing::gzipCompress(text, {100, 7}));
    dir.write("games.pgn.zst", testing::zstdCompress(text, {50}));
    const std::vector<std::string> options = {"--moves", "--eco"};
    auto arguments = [&](const std::string& input, const std::string& output) {
        std::vector<std::string> all = options;
        all.insert(all.end(), {input, output});
        return all;
    };
    const ProcessResult plain = check(dir, arguments("plain.pgn", "plain-clean.pgn"));
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    EXPECT_NE(plain.out.find("summary: games read 5, accepted 4, refused 1"), std::string::npos)
        << plain.out;
    // The plain run gives the reference, and the other inputs are compared with it byte for byte.
    // Its own counts are checked above, so that all runs being wrong in the same way would still
    // show.
    const std::string clean = readFile(dir.file("plain-clean.pgn"));
    for (const std::string name : {"games.pgn.gz", "games.pgn.zst"}) {
        SCOPED_TRACE(name);
        const ProcessResult result = check(dir, arguments(name, "clean.pgn"));
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.out, plain.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(readFile(dir.file("clean.pgn")), clean);
    }
    // The input "-" stands for standard input and has no file ending, so the zstd compression can
    // be told only from the bytes. The working folder is set because the output name is relative.
    testing::ProcessOptions piped;
    piped.workingDir = dir.path().string();
    piped.input = testing::zstdCompress(text);
    const ProcessResult result =
        testing::runProcess(QUORVANE_CHECK_BINARY, arguments("-", "piped-clean.pgn"), piped);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, plain.out);
    EXPECT_EQ(readFile(dir.file("piped-clean.pgn")), clean);
    // One load is enough for all the inputs, as their outputs were found equal to this one.
    expectSamplerTakesExactlyTheGamesOf(dir, "plain-clean.pgn", 4);
}

// A file the sampler loads whole, its moves played in ranges: a game of another variant among
// them is told and kept, and the others are still played, refused for their moves or kept.
TEST(CheckMoves, AGameNotPlayedLeavesTheOthersPlayed) {
    const std::string variant = game("[Variant \"Atomic\"]\n" + ecoTag("B00"), "1. e4 Zz9");
    const std::string illegal = game(ecoTag("C20"), "1. e4 e5 2. Ke3");
    const std::string legal = game(ecoTag("C70"), kRuyLopez);
    const std::string text = variant + illegal + legal;
    const std::string report = "game 1: moves not checked, Variant \"Atomic\"\n" +
                               moveRefusal(text, "Ke3", "2. Ke3", chess::san_error::kIllegal, 2) +
                               "summary: games read 3, accepted 2, refused 1: 1 illegal move\n";
    TempDir dir;
    dir.write("in.pgn", text);
    dir.write("in.pgn.gz", testing::gzipCompress(text));
    for (const std::string name : {"in.pgn", "in.pgn.gz"}) {
        SCOPED_TRACE(name);
        const ProcessResult alone = check(dir, {"--moves", name});
        EXPECT_EQ(alone.out, report);
        EXPECT_EQ(alone.exitStatus, 1);
        const ProcessResult written = check(dir, {"--moves", name, "clean.pgn"});
        EXPECT_EQ(written.out, report);
        EXPECT_EQ(written.exitStatus, 0) << written.err;
        EXPECT_EQ(readFile(dir.file("clean.pgn")), variant + legal);
    }
}

// Castling rights that a FEN gives to a king or rook away from home are dropped, each on its
// own; when none is left the position has none ("-"), and its moves are played from it.
TEST(CheckMoves, CastlingRightsOfPiecesAwayFromHomeAreDropped) {
    const struct {
        const char* name;
        std::string fen;
        std::string_view moves;
        std::string_view refusedMove;  // empty when every move is legal
    } cases[] = {
        {"every right gone", "4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", "1. Kd2 Kd7", {}},
        {"every right gone, four fields", "4k3/8/8/8/8/8/8/4K3 w KQkq -", "1. Kd2 Kd7", {}},
        {"no castling after every right is gone", "4k3/8/8/8/8/8/8/3K3R w KQkq - 0 1", "1. O-O",
         "1. O-O"},
        {"the rights that can be stay", "r3k3/8/8/8/8/8/8/4K2R w KQkq - 0 1", "1. O-O O-O-O", {}},
        {"only those", "r3k3/8/8/8/8/8/8/4K2R b KQkq - 0 1", "1... O-O", "1... O-O"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string text =
            game("[SetUp \"1\"]\n[FEN \"" + c.fen + "\"]\n" + ecoTag("C20"), c.moves);
        dir.write("in.pgn", text);
        const ProcessResult result = check(dir, {"--moves", "in.pgn"});
        const std::string_view san = c.refusedMove.substr(c.refusedMove.rfind(' ') + 1);
        EXPECT_EQ(result.out,
                  c.refusedMove.empty()
                      ? "summary: games read 1, accepted 1, refused 0\n"
                      : moveRefusal(text, std::string(san) + " 1-0", c.refusedMove,
                                    chess::san_error::kIllegal) +
                            "summary: games read 1, accepted 0, refused 1: 1 illegal move\n");
        EXPECT_EQ(result.exitStatus, c.refusedMove.empty() ? 0 : 1);
    }
}

TEST(CheckMoves, OptionsComeBeforeTheInput) {
    const std::string& usage = testing::kCheckUsage;
    TempDir dir;
    // The illegal move makes the status show whether --moves took effect: 1 when it is on, 0 when
    // the moves are not looked at. The ECO tag is valid, so --eco changes nothing here.
    dir.write("in.pgn", game(ecoTag("C20"), "1. e4 e5 2. Ke3"));
    // A real file with the name of an option. "--" followed by "--moves" must read it and give 0,
    // while "--moves --eco" must still end with the usage text and not fall back to opening it.
    dir.write("--moves", game(ecoTag("C20"), "1. e4"));
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string err;
    } cases[] = {
        {"an unknown option", {"--fast", "in.pgn"}, 2, usage},
        {"a single dash option", {"-m", "in.pgn"}, 2, usage},
        {"options only", {"--moves", "--eco"}, 2, usage},
        {"options in any order", {"--eco", "--moves", "in.pgn"}, 1, ""},
        {"an option twice", {"--moves", "--moves", "in.pgn"}, 1, ""},
        {"-- ends the options", {"--", "--moves"}, 0, ""},
        {"-- after the options", {"--moves", "--", "in.pgn"}, 1, ""},
    };
    // Status 2 is kept for wrong arguments, apart from the 1 for refused games, and goes with the
    // usage text on the error stream. The other runs must leave that stream empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult result = check(dir, c.arguments);
        EXPECT_EQ(result.exitStatus, c.status) << result.out;
        EXPECT_EQ(result.err, c.err);
    }
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// Totals over the refused files of the corpus. gamesKept and gamesOfLoadable leave out a file
// whose output does not load, but gamesRead includes it, so the share of all games falls for each
// file that is not rescued.
struct Rescue {
    std::size_t files = 0;
    std::size_t loadableFiles = 0;
    std::uint64_t gamesRead = 0;
    std::uint64_t gamesKept = 0;        // in the outputs that load
    std::uint64_t gamesOfLoadable = 0;  // read in the files whose outputs load
};

// `quorvane-check <options> in.pgn clean.pgn`, then `quorvane clean.pgn 1 x.pgn`, on every
// file of the corpus that quorvane refuses.
Rescue rescueRefusedFiles(const fs::path& corpus, const std::vector<std::string>& options) {
    std::vector<std::string> problems;
    const auto manifest = testing::readManifest(corpus / "MANIFEST.md", problems);
    Rescue rescue;
    for (const std::string& name : testing::corpusFiles(corpus)) {
        const auto row = manifest.find(name);
        // The manifest decides which files count as refused; a file it does not list is passed
        // over.
        if (row == manifest.end() || row->second.loads()) continue;
        ++rescue.files;
        TempDir dir;
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), {(corpus / name).string(), "clean.pgn"});
        const ProcessResult checked = check(dir, arguments);
        std::uint64_t read = 0;
        std::uint64_t kept = 0;
        // From "summary: games read 5, accepted 4, refused 1" the loop takes 5 and then 4, each
        // step moving `rest` past what it has read. `line` stays whole for the search in the other
        // branch.
        for (const std::string& line : testing::splitLines(checked.out)) {
            std::string_view rest = line;
            if (testing::takeText(rest, "summary: games read ")) {
                read = testing::takeNumber(rest).value_or(0);
                if (testing::takeText(rest, ", accepted "))
                    kept += testing::takeNumber(rest).value_or(0);
            } else if (line.find(": left out of the output") != std::string::npos) {
                // An accepted game can still be missing from the output, so it is taken off again.
                // This works in either order: if two such lines precede "accepted 10", the
                // unsigned count wraps below zero and the += above brings it back to 8. A plain
                // assignment there would lose them.
                --kept;
            }
        }
        // Added before the two early exits below, so that games of files with no output, or with
        // one that does not load, still count in the total.
        rescue.gamesRead += read;
        if (!fs::exists(dir.file("clean.pgn"))) continue;
        // The sampler itself decides whether a file is rescued: a status other than 0 leaves its
        // games out of the kept ones, however many the check accepted.
        if (testing::sample(dir, {"clean.pgn", "1", "x.pgn"}).exitStatus != 0) continue;
        ++rescue.loadableFiles;
        rescue.gamesKept += kept;
        rescue.gamesOfLoadable += read;
    }
    return rescue;
}

// An empty total gives 0 instead of a division by zero. The conversion comes before the division
// because integers would cut 3 of 4 down to 0 instead of giving 75.
double percent(std::uint64_t part, std::uint64_t whole) {
    return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

void print(const char* name, const Rescue& rescue) {
    // The two shares have different totals. With 80 games kept, 100 read in the files that load
    // and 125 read in all, it prints 80.0 % and 64.0 %. The casts match %llu on platforms where
    // std::uint64_t is another type.
    std::printf(
        "%s: %zu of %zu refused files load after the check; they keep %.1f %% of their "
        "%llu games (%.1f %% of all %llu games of the refused files)\n",
        name, rescue.loadableFiles, rescue.files, percent(rescue.gamesKept, rescue.gamesOfLoadable),
        static_cast<unsigned long long>(rescue.gamesOfLoadable),
        percent(rescue.gamesKept, rescue.gamesRead),
        static_cast<unsigned long long>(rescue.gamesRead));
}

// What --eco rescues of the real refused collections. Without it 10 of the 140 files load
// after the check, keeping 72.7 % of the games of the refused files; with it 70 files, which
// keep 99.7 % of their games, and 80.5 % of all. Nearly all the games of the other files have
// no White tag (an opening table, a file of puzzles) or no opening to name (other variants,
// positions set up by hand, no moves). The floors are a little under that.
TEST(CheckMoves, CodesFromTheMovesMakeMostRefusedCorpusFilesLoad) {
    const fs::path corpus = testing::corpusDir();
    if (corpus.empty()) GTEST_SKIP() << "the corpus folder is missing";
    const Rescue rescue = rescueRefusedFiles(corpus, {"--eco"});
    print("quorvane-check --eco", rescue);
    // Without a refused file both figures would be 0 and miss the floors, so such a corpus skips
    // the test instead of failing it.
    if (rescue.files == 0) GTEST_SKIP() << "the corpus holds no refused file";
    EXPECT_GE(rescue.loadableFiles, 68U);
    // Measured against all games of the refused files, not just those of the rescued ones. Losing
    // one large collection can therefore fail here while the number of files is still high enough.
    EXPECT_GE(percent(rescue.gamesKept, rescue.gamesRead), 79.5);
}

}  // namespace
}  // namespace quorvane
