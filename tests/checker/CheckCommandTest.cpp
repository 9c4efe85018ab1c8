// quorvane-check run as a program: its command line, exit statuses and messages, and its
// output file loaded by quorvane itself, on small files and on real refused collections.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "checker/CheckCommandLine.h"
#include "checker/CheckProgram.h"
#include "checker/CheckTestHelpers.h"
#include "checker/InputTail.h"
#include "sampler/CommandLine.h"
#include "support/Compression.h"
#include "support/RewritingSource.h"
#include "support/Subprocess.h"
#include "support/TestFiles.h"
#include "support/TextScan.h"
#include "support/ToolForms.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::check;
using testing::expectSamplerTakesExactlyTheGamesOf;
using testing::makeGame;
using testing::ProcessResult;
using testing::readFile;
using testing::sample;
using testing::splitLines;
using testing::TempDir;

const std::string& kUsage = testing::kCheckUsage;

// The "line <l> char <c>: <reason>" of quorvane's diagnostic, and the same of a refusal line.
std::string positionAndReasonOfDiagnostic(std::string_view diagnostic, const std::string& file) {
    // The prefix includes the file name, so a diagnostic about another file yields "?" instead of
    // a position.
    const std::string prefix = "info string PGN-Parser: file " + file + " ";
    if (!testing::takeText(diagnostic, prefix) || !diagnostic.ends_with('\n')) return "?";
    diagnostic.remove_suffix(1);
    // Everything after the prefix is kept, so a second line in the diagnostic would make the
    // comparison with a refusal line fail.
    return std::string(diagnostic);
}

// Reads "game <n>, line <l> char <c>{, <name> "<value>"}: <reason>" field by field, as a
// script would, and gives back "line <l> char <c>: <reason>".
std::string positionAndReasonOfRefusal(std::string_view refusal) {
    using testing::takeNumber;
    using testing::takeText;
    // Each call removes what it matches from the front of the text, so the calls must stand in the
    // order of the fields.
    if (!takeText(refusal, "game ") || !takeNumber(refusal) || !takeText(refusal, ", line ")) {
        return "?";
    }
    const auto line = takeNumber(refusal);
    // Without " char " the column stays empty and no number is looked for; the next line turns
    // that into "?".
    const auto column = takeText(refusal, " char ") ? takeNumber(refusal) : std::nullopt;
    if (!line || !column) return "?";
    // Each round passes over one tag, such as , White "a \"quoted\" name", up to its closing
    // quote. A comma inside the reason is not mistaken for another tag, because only the text
    // directly after the column or a value is tested.
    while (takeText(refusal, ", ")) {
        const std::size_t quote = refusal.find(" \"");
        if (quote == std::string_view::npos) return "?";
        // The space and the opening quote go together with the name, which leaves the first
        // character of the value in front.
        refusal.remove_prefix(quote + 2);
        // A backslash takes the character after it along, so an escaped quote does not end the
        // value. The size test keeps a lone backslash at the very end from removing more than is
        // left.
        while (!refusal.empty() && refusal.front() != '"')
            refusal.remove_prefix(refusal.front() == '\\' && refusal.size() > 1 ? 2 : 1);
        if (!takeText(refusal, "\"")) return "?";
    }
    if (!takeText(refusal, ": ")) return "?";
    return "line " + std::to_string(*line) + " char " + std::to_string(*column) + ": " +
           std::string(refusal);
}

// The report's refusal lines and its summary, without the lines that tell what was passed
// over or left out.
std::vector<std::string> refusalsAndSummary(const std::string& report) {
    std::vector<std::string> kept;
    for (const std::string& line : splitLines(report)) {
        // With these lines gone, the refusals can be reached by index and the summary is the last
        // element. The second text matches both a game left out for sharing lines with a refused
        // one and a game that the end of the input cuts off.
        if (line.find(" passed over after its syntax error") == std::string::npos &&
            line.find(": left out") == std::string::npos) {
            kept.push_back(line);
        }
    }
    return kept;
}

TEST(CheckCommand, AWrongNumberOfArgumentsGivesTheUsageAndStatus2) {
    TempDir dir;
    // The first element spells out its type because the element type of the list is deduced from
    // it; the braced lists after it are then converted to that type. The cases are zero, three and
    // four arguments, on both sides of the accepted one or two.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{},
                                                      {"in.pgn", "out.pgn", "more.pgn"},
                                                      {"in.pgn", "1", "out.pgn", "2"}}) {
        SCOPED_TRACE(arguments.size());
        const ProcessResult result = check(dir, arguments);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, kUsage);
    }
    // The directory started empty, so this shows that a wrong command line creates no file, not
    // even one under a name it was given.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(CheckCommand, AnInputThatCannotBeOpenedIsReportedAsQuorvaneReportsIt) {
    TempDir dir;
    fs::create_directory(dir.path() / "folder");
    for (const std::string name : {"missing.pgn", "\"missing.pgn\"", "folder"}) {
        SCOPED_TRACE(name);
        const ProcessResult result = check(dir, {name, "out.pgn"});
        EXPECT_EQ(result.exitStatus, 3);
        EXPECT_EQ(result.out, "");
        // A folder is read as a collection of files: this one has none.
        EXPECT_EQ(
            result.err,
            name == std::string("folder")
                ? "Folder folder holds no .pgn file or archive to read\n"
                : "info string PGN-Parser: file missing.pgn line 1 char 0: Cannot open file\n");
        EXPECT_FALSE(fs::exists(dir.file("out.pgn")));
    }
}

TEST(CheckCommand, AFileWithoutRefusedGamesGivesStatus0AndAnOutputLikeTheInput) {
    TempDir dir;
    // The ECO letters come in the order A, E, C, so an output arranged by letter instead of by
    // input order would fail the comparison below.
    const std::string input = makeGame("A00") + makeGame("E99") + makeGame("C42");
    dir.write("in.pgn", input);
    const ProcessResult alone = check(dir, {"in.pgn"});
    EXPECT_EQ(alone.exitStatus, 0);
    EXPECT_EQ(alone.out, "summary: games read 3, accepted 3, refused 0\n");
    EXPECT_EQ(alone.err, "");

    // Both arguments carry quotes as part of their text, yet the input is found and the output
    // appears under the plain name clean.pgn.
    const ProcessResult written = check(dir, {"\"in.pgn\"", "\"clean.pgn\""});
    EXPECT_EQ(written.exitStatus, 0) << written.err;
    EXPECT_EQ(written.out, alone.out);
    EXPECT_EQ(readFile(dir.file("clean.pgn")), input);
    EXPECT_EQ(readFile(dir.file("in.pgn")), input);
}

// Every reason of the reader, as the first bad game of a file: the refusal line has the
// position and the reason that quorvane prints, and quorvane samples exactly the games of
// the output.
TEST(CheckCommand, TheFirstRefusalIsWhatQuorvanePrintsAndTheOutputLoads) {
    // Where the marker differs, rfind picks the last "1-0", which is the termination marker after
    // the moves, so the Result tag keeps its "1-0" and the two disagree. The position is searched
    // in a second, equal game, which relies on "1-0" being the default result of makeGame.
    const std::vector<std::pair<const char*, std::string>> badGames = {
        {"eco letter", makeGame("?")},
        {"eco missing", "[White \"w\"][Black \"b\"][Result \"1-0\"]\n\n1. e4 1-0\n\n"},
        {"white missing", "[Black \"b\"][Result \"1-0\"][ECO \"A00\"]\n\n1. e4 1-0\n\n"},
        {"black missing", "[White \"w\"][Result \"1-0\"][ECO \"A00\"]\n\n1. e4 1-0\n\n"},
        {"result missing", "[White \"w\"][Black \"b\"][ECO \"A00\"]\n\n1. e4 *\n\n"},
        {"marker differs", makeGame("B00", "1-0").replace(makeGame("B00").rfind("1-0"), 3, "0-1")},
        {"asterisk differs", "[White \"w\"][Black \"b\"][Result \"1-0\"][ECO \"A00\"]\n\n*\n\n"},
        {"unexpected string", "[White \"w\"]\n\n1. e4 \"x y\" 1-0\n\n"},
        {"unexpected paren", "[White \"w\"]\n\n1. e4 ) 1-0\n\n"},
        {"unexpected bracket", "[White \"w\"]\n\n1. e4 ] 1-0\n\n"},
        {"symbol expected", "[White \"w\"]\n[\"Black\" \"b\"]\n\n1. e4 1-0\n\n"},
        {"string expected", "[White w]\n\n1. e4 1-0\n\n"},
        {"bracket expected", "[White \"w\"\n[Black \"b\"]\n\n1. e4 1-0\n\n"},
    };
    for (const auto& [name, bad] : badGames) {
        SCOPED_TRACE(name);
        TempDir dir;
        // The bad game stands once between good ones and once at the end. Reading has to pick up
        // again at the B00 game after the first, and the second repeats the reason, so that the
        // summary must count it as 2.
        const std::string input =
            testing::withCrlf(makeGame("A00") + bad + makeGame("B00") + makeGame("C00") + bad);
        dir.write("in.pgn", input);
        const ProcessResult quorvane = sample(dir, {"in.pgn", "1", "never.pgn"});
        // Without a diagnostic from quorvane there would be nothing to compare the first refusal
        // with.
        ASSERT_EQ(quorvane.exitStatus, 1);
        const ProcessResult result = check(dir, {"in.pgn", "clean.pgn"});
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");
        const std::vector<std::string> lines = refusalsAndSummary(result.out);
        ASSERT_EQ(lines.size(), 3U) << result.out;
        EXPECT_TRUE(lines[0].starts_with("game 2, line ")) << lines[0];
        EXPECT_TRUE(lines[1].starts_with("game 5, line ")) << lines[1];
        // Only the first refusal is compared, since quorvane's message concerns the first bad
        // game; the next test brings the later ones within its reach.
        EXPECT_EQ(positionAndReasonOfRefusal(lines[0]),
                  positionAndReasonOfDiagnostic(quorvane.err, "in.pgn"));
        EXPECT_TRUE(lines[2].starts_with("summary: games read 5, accepted 3, refused 2: 2 "))
            << lines[2];
        // The input has a carriage return at each line end and the expected text has none: the
        // output's lines end in a line feed alone.
        EXPECT_EQ(readFile(dir.file("clean.pgn")),
                  makeGame("A00") + makeGame("B00") + makeGame("C00"));
        expectSamplerTakesExactlyTheGamesOf(dir, "clean.pgn", 3);
    }
}

TEST(CheckCommand, ALaterRefusalIsWhatQuorvanePrintsOnceTheGamesBeforeItAreBlanks) {
    TempDir dir;
    const std::string input = makeGame("?") + "[White \"w\"]\n\n1. e4 ) 1-0\n\n" + makeGame("A00") +
                              makeGame("", "0-1", "a \\\"quoted\\\" name");
    dir.write("in.pgn", input);
    const ProcessResult result = check(dir, {"in.pgn"});
    EXPECT_EQ(result.exitStatus, 1);
    const std::vector<std::string> lines = refusalsAndSummary(result.out);
    ASSERT_EQ(lines.size(), 4U) << result.out;
    // Equal reasons are counted together: games 1 and 4 share the one about ECO. It stands second
    // although game 1 comes first in the file, so the list does not follow the order of first
    // appearance.
    EXPECT_EQ(lines[3],
              "summary: games read 4, accepted 1, refused 3: 1 unexpected ')'; 2 ECO beginning "
              "with 'A'..'E' expected (in game above current line)");
    // The same check inside the test process supplies the start offset of each refused game, which
    // the printed report does not contain. Its refusals must match the first three report lines
    // one for one.
    const testing::CheckRun run = testing::runCheck(input);
    ASSERT_EQ(run.refused.size(), 3U);
    for (std::size_t i = 0; i < run.refused.size(); ++i) {
        SCOPED_TRACE(i);
        // Blanking the text before a refused game makes it the first one quorvane meets. The text
        // is blanked and not cut off because the line and column are compared too, and removing it
        // would move both.
        dir.write("blanked.pgn", testing::blankedBefore(input, run.refused[i].startOffset));
        const ProcessResult quorvane = sample(dir, {"blanked.pgn", "1", "never.pgn"});
        EXPECT_EQ(quorvane.exitStatus, 1);
        EXPECT_EQ(positionAndReasonOfRefusal(lines[i]),
                  positionAndReasonOfDiagnostic(quorvane.err, "blanked.pgn"));
    }
    // The values are printed with their backslashes as they stand in the file, which is why the
    // field reader above has to deal with escaped quotes. An empty ECO is shown as an empty value,
    // not dropped.
    EXPECT_EQ(lines[2],
              "game 4, line 28 char 0, ECO \"\", White \"a \\\"quoted\\\" name\", Black \"Black "
              "player\": ECO beginning with 'A'..'E' expected (in game above current line)");
}

// The rewrite is over before the reading ends: what was read is told from what stood when
// the input was opened, and neither a summary nor an output comes of it.
TEST(CheckCommand, AnInputRewrittenWhileItIsCheckedWritesNothing) {
    const TempDir dir;
    const std::string games = makeGame("B12") + makeGame("A00", "0-1");
    std::string rewritten = games;
    // One letter is exchanged for another, so the rewritten file has the same length and its size
    // alone cannot give the change away.
    std::replace(rewritten.begin(), rewritten.end(), 'W', 'X');
    const std::string input = dir.write("in.pgn", games);
    testing::RewritingSource source(input, rewritten);
    std::ostringstream out;
    std::ostringstream err;
    // Called directly instead of through a subprocess, so that the test can pass in a source that
    // rewrites the file in the middle of the reading. The input is named by its full path here,
    // and so it is in the message.
    EXPECT_EQ(checkOpenedInput(source, input, dir.file("out.pgn"), out, err), 3);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "Input file " + input + " has changed since it was loaded\n");
    EXPECT_FALSE(fs::exists(dir.file("out.pgn")));
}

TEST(CheckCommand, AnOutputThatCannotBeOpenedIsReportedAfterTheFindings) {
    TempDir dir;
    dir.write("in.pgn", makeGame("A00") + makeGame("?"));
    const ProcessResult result = check(dir, {"in.pgn", "missing/clean.pgn"});
    EXPECT_EQ(result.exitStatus, 3);
    // The two lines are the refusal of the second game and the summary: the findings are printed
    // in full even though the output then fails.
    EXPECT_EQ(splitLines(result.out).size(), 2U) << result.out;
    EXPECT_EQ(result.err, "Error opening file missing/clean.pgn\n");
}

// The output takes its name only once complete: an existing file is replaced whole.
TEST(CheckCommand, AnExistingOutputIsReplacedWhole) {
    TempDir dir;
    dir.write("in.pgn", makeGame("A00") + makeGame("?") + makeGame("B00"));
    // The old content is far longer than the two games that replace it, so any of it left behind
    // the new text would show in the comparison.
    dir.write("clean.pgn", std::string(100000, 'x'));
    const ProcessResult result = check(dir, {"in.pgn", "clean.pgn"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(readFile(dir.file("clean.pgn")), makeGame("A00") + makeGame("B00"));
    // Listing the directory shows that no helper file remains beside the input and the output. The
    // names are sorted because a directory iterator promises no order.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"clean.pgn", "in.pgn"}));
}

TEST(CheckCommand, AGameLeftOutOfTheOutputIsNamedOnlyWithAnOutput) {
    TempDir dir;
    const std::string kept = makeGame("B00");
    dir.write("in.pgn",
              "[White \"w\"][Black \"b\"][Result \"1-0\"][ECO \"A00\"]\n1. e4 1-0 ]\n\n" + kept);
    const ProcessResult alone = check(dir, {"in.pgn"});
    EXPECT_EQ(alone.out,
              "game 2, line 3 char 0: unexpected ']'\n"
              "summary: games read 3, accepted 2, refused 1: 1 unexpected ']'\n");
    const ProcessResult written = check(dir, {"in.pgn", "clean.pgn"});
    EXPECT_EQ(written.exitStatus, 0);
    // The summary is the same as without an output: game 1 still counts as accepted, so "accepted
    // 2" can exceed the number of games written.
    EXPECT_EQ(written.out,
              "game 2, line 3 char 0: unexpected ']'\n"
              "game 1: left out of the output, it shares lines with refused game 2\n"
              "summary: games read 3, accepted 2, refused 1: 1 unexpected ']'\n");
    EXPECT_EQ(readFile(dir.file("clean.pgn")), kept);
}

// Compressed files and standard input are read as quorvane reads them: the same findings and
// the same output as for the plain file.
TEST(CheckCommand, CompressedAndPipedInputsAreCheckedAsThePlainFile) {
    TempDir dir;
    const std::string text =
        testing::withCrlf(makeGame("A00") + makeGame("?") + makeGame("B00") +
                          "[White \"w\"]\n\n1. e4 ) 1-0\n\n" + makeGame("C00"));
    dir.write("plain.pgn", text);
    dir.write("games.pgn.gz", testing::gzipCompress(text, {100, 7}));
    dir.write("games.pgn.zst", testing::zstdCompress(text, {50}));
    dir.write("games.pgn.bz2", testing::bzip2Compress(text, {60}));
    dir.write("games.pgn.xz", testing::xzCompress(text));
    dir.write("games.pgn.lz", testing::lzipCompress(text, {80}));
    // The archive holds a second file that is not a game file, so the .pgn entry has to be picked
    // out by its name.
    dir.write("games.zip", testing::zipArchive({{"readme.txt", "r"}, {"games.pgn", text}}));
    const ProcessResult plain = check(dir, {"plain.pgn", "plain-clean.pgn"});
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    // Two refusals, for the ECO letter and for the parenthesis, and the summary.
    ASSERT_EQ(refusalsAndSummary(plain.out).size(), 3U) << plain.out;
    const std::string clean = readFile(dir.file("plain-clean.pgn"));
    EXPECT_EQ(clean, makeGame("A00") + makeGame("B00") + makeGame("C00"));
    for (const std::string name : {"games.pgn.gz", "games.pgn.zst", "games.pgn.bz2", "games.pgn.xz",
                                   "games.pgn.lz", "games.zip"}) {
        SCOPED_TRACE(name);
        const ProcessResult result = check(dir, {name, "clean.pgn"});
        EXPECT_EQ(result.exitStatus, 0);
        // The reports are equal to the last character, so the line and column numbers are those of
        // the unpacked text, not of the compressed bytes.
        EXPECT_EQ(result.out, plain.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(readFile(dir.file("clean.pgn")), clean);
    }
    // Runs the program directly because it needs data on standard input, named by "-". That input
    // has no file name whose ending could tell of the compression, so gzip has to be recognised
    // from the data. The working directory makes the relative output name land in the test's
    // folder.
    testing::ProcessOptions piped;
    piped.workingDir = dir.path().string();
    piped.input = testing::gzipCompress(text);
    const ProcessResult result =
        testing::runProcess(QUORVANE_CHECK_BINARY, {"-", "piped-clean.pgn"}, piped);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, plain.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(dir.file("piped-clean.pgn")), clean);
}

// Archives it does not read are refused as quorvane refuses them.
TEST(CheckCommand, AnArchiveItDoesNotReadIsRefusedAsQuorvaneRefusesIt) {
    TempDir dir;
    dir.write("issue.pgn.lz4", "\x04\x22\x4d\x18\x64\x40\xa7...");
    dir.write("notes.zip", testing::zipArchive({{"a.txt", "a"}, {"b.txt", "b"}}));
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"issue.pgn.lz4",
         "Input file issue.pgn.lz4 is compressed with lz4, which is not read "
         "here: unpack it first\n"},
        {"notes.zip",
         "Input file notes.zip is a zip archive with no .pgn file (its files: a.txt, b.txt)\n"},
    };
    for (const auto& c : cases) {
        const ProcessResult result = check(dir, {c.name, "clean.pgn"});
        EXPECT_EQ(result.exitStatus, 3) << c.name;
        EXPECT_EQ(result.out, "") << c.name;
        EXPECT_EQ(result.err, c.message);
        EXPECT_FALSE(fs::exists(dir.file("clean.pgn"))) << c.name;
    }
}

// Read by its blocks, a tar archive in a bzip2 file of several is checked as its member's
// games, as quorvane reads it.
TEST(CheckCommand, ATarArchiveInABzip2FileOfSeveralBlocksIsCheckedAsItsGames) {
    const std::string text = testing::mixedCollection(9000);
    for (const testing::ToolForm& form : testing::tarInBzip2Blocks()) {
        const std::optional<std::string> bytes = form.write(text);
        if (!bytes) {
            std::cout << "[ SKIPPED  ] " << form.name << ": a tool is not installed\n";
            continue;
        }
        TempDir dir;
        dir.write("games.tar.bz2", *bytes);
        const ProcessResult result = check(dir, {"games.tar.bz2", "clean.pgn"});
        EXPECT_EQ(result.exitStatus, 0) << form.name << result.err;
        EXPECT_EQ(result.out, "summary: games read 9000, accepted 9000, refused 0\n") << form.name;
        EXPECT_EQ(result.err, "") << form.name;
        const std::string clean = readFile(dir.file("clean.pgn"));
        dir.write("games.pgn", text);
        ASSERT_EQ(check(dir, {"games.pgn", "plain.pgn"}).exitStatus, 0);
        // Compared whole: a diff of two large texts would take the test's memory.
        EXPECT_TRUE(clean == readFile(dir.file("plain.pgn"))) << form.name;
    }
}

TEST(CheckCommand, ADamagedStreamIsAReadErrorAndNoOutputIsWritten) {
    TempDir dir;
    std::string text;
    // Games 0, 7, 14 and so on up to 196 have a bad ECO letter, which makes 29 of the 200, so
    // refusals may already be reported before the stream breaks off.
    for (int i = 0; i < 200; ++i)
        text += makeGame(i % 7 == 0 ? "?" : "A00");
    const std::string packed = testing::gzipCompress(text);
    dir.write("cut.pgn.gz", packed.substr(0, packed.size() / 2));
    const ProcessResult result = check(dir, {"cut.pgn.gz", "clean.pgn"});
    EXPECT_EQ(result.exitStatus, 3);
    // The line number is left open, because how much text comes out of half a stream depends on
    // how it was packed.
    EXPECT_TRUE(result.err.starts_with("info string PGN-Parser: file cut.pgn.gz line "))
        << result.err;
    EXPECT_EQ(splitLines(result.err).size(), 1U) << result.err;
    // Refusals found before the damage may stand in the report, but a summary would claim that the
    // whole input had been counted.
    EXPECT_EQ(result.out.find("summary:"), std::string::npos) << result.out;
    EXPECT_FALSE(fs::exists(dir.file("clean.pgn")));
}

// Real collections that quorvane refuses: the output holds every accepted game, and quorvane
// loads it and samples exactly those games.
TEST(CheckCommand, RealRefusedCollectionsGiveOutputsThatQuorvaneLoads) {
    const fs::path corpus = testing::corpusDir();
    if (corpus.empty()) GTEST_SKIP() << "the corpus folder is missing";
    const std::vector<std::string> files = {
        "2-online/lichess_mzfr_export.pgn",
        "2-online/chesscom_cancer0707_export.pgn",
        "1-events/notnil_Carlsen_crlf.pgn",
        "5-incomplete/debian_pgn-extract_eco.pgn",
        "5-incomplete/pgn4web_tactics.pgn",
        "5-incomplete/TCEC_Season_19_-_Frc2_Testing.pgn",
        "5-incomplete/debian_pychess_mate_in_3.pgn",
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const fs::path input = corpus / file;
        // A collection that is not there is passed over by itself, so the test still runs on the
        // others.
        if (!fs::exists(input)) continue;
        TempDir dir;
        const ProcessResult quorvane = sample(dir, {input.string(), "1", "never.pgn"});
        ASSERT_EQ(quorvane.exitStatus, 1);
        const ProcessResult result = check(dir, {input.string(), "clean.pgn"});
        const std::vector<std::string> lines = refusalsAndSummary(result.out);
        // At least one refusal and the summary are needed, since the first and the last line are
        // read below.
        ASSERT_GE(lines.size(), 2U);
        EXPECT_EQ(positionAndReasonOfRefusal(lines[0]),
                  positionAndReasonOfDiagnostic(quorvane.err, input.string()));
        std::string_view summary = lines.back();
        std::optional<std::int64_t> accepted;
        // The calls eat the summary from the left: the number of games read is taken and dropped,
        // so the next number is the accepted one. If any piece does not match, accepted stays
        // empty and the assertion below prints the line.
        if (testing::takeText(summary, "summary: games read ") && testing::takeNumber(summary) &&
            testing::takeText(summary, ", accepted ")) {
            accepted = testing::takeNumber(summary);
        }
        ASSERT_TRUE(accepted) << lines.back();
        // With no game to keep there is no output, and the status says so.
        if (*accepted == 0) {
            // The status is 1 and not 3: the input was read to its end and nothing failed, there
            // was just no game to write.
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_EQ(result.err, "No game to write: clean.pgn is not written\n");
            EXPECT_FALSE(fs::exists(dir.file("clean.pgn")));
            continue;
        }
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");
        expectSamplerTakesExactlyTheGamesOf(dir, "clean.pgn",
                                            static_cast<std::uint64_t>(*accepted));
        // Checking the output once more must find each of its games acceptable and their number
        // unchanged, so a second pass has nothing left to remove.
        const ProcessResult again = check(dir, {"clean.pgn"});
        EXPECT_EQ(again.exitStatus, 0) << again.out;
        EXPECT_EQ(again.out, "summary: games read " + std::to_string(*accepted) + ", accepted " +
                                 std::to_string(*accepted) + ", refused 0\n");
    }
}

namespace quorvane {
namespace {

// What a script can tell from the exit status alone: with an output, 0 once it is written;
// without one, 0 when every game is accepted and no tag pairs are cut off at the end (which the
// sampler would pass over in silence); 2 for a wrong command line; 3 when the input cannot be
// read or the output not written.
TEST(CheckCommand, TheExitStatusTellsAScriptWhatHappened) {
    const std::string good = makeGame("A00") + makeGame("B00");
    const std::string cutGame = "[Event \"cut\"]\n[White \"w\"]\n\n1. e4 e5";
    // An accepted game whose marker line a refused game (no Black tag) begins on.
    const std::string sharedLine =
        "[White \"w\"]\n[Black \"b\"]\n[Result \"1-0\"]\n[ECO \"A00\"]\n\n"
        "1. e4 1-0 [White \"w\"] *\n";
    const std::string mixed = makeGame("A00") + makeGame("?") + makeGame("B00");
    const std::string packed = testing::gzipCompress(good);
    const struct {
        const char* name;
        std::string input;
        std::vector<std::string> arguments;
        int status;
        bool writesOutput;
    } cases[] = {
        {"every game accepted, no output", good, {"in.pgn"}, 0, false},
        {"every game accepted, output", good, {"in.pgn", "clean.pgn"}, 0, true},
        {"games refused, no output", mixed, {"in.pgn"}, 1, false},
        {"games refused, output written", mixed, {"in.pgn", "clean.pgn"}, 0, true},
        {"no game accepted, no output", makeGame("?"), {"in.pgn", "clean.pgn"}, 1, false},
        {"a tag pair cut, no output", good + "[Event \"cut\"]\n[White", {"in.pgn"}, 1, false},
        {"a last game cut in its moves, no output", good + cutGame, {"in.pgn"}, 1, false},
        {"a last game cut in its moves, output", good + cutGame, {"in.pgn", "clean.pgn"}, 0, true},
        {"no game but a cut one, output", cutGame, {"in.pgn", "clean.pgn"}, 1, false},
        {"every accepted game left out, output", sharedLine, {"in.pgn", "clean.pgn"}, 1, false},
        {"input missing", good, {"missing.pgn", "clean.pgn"}, 3, false},
        {"input damaged", packed.substr(0, packed.size() / 2), {"in.pgn", "clean.pgn"}, 3, false},
        {"output folder missing", good, {"in.pgn", "missing/clean.pgn"}, 3, false},
        {"output is the input", good, {"in.pgn", "in.pgn"}, 3, false},
        {"no argument", good, {}, 2, false},
        {"too many arguments", good, {"in.pgn", "a.pgn", "b.pgn"}, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("in.pgn", c.input);
        const ProcessResult result = check(dir, c.arguments);
        EXPECT_EQ(result.exitStatus, c.status) << result.out << result.err;
        EXPECT_EQ(fs::exists(dir.file("clean.pgn")), c.writesOutput);
    }
}

// So `quorvane-check in.pgn clean.pgn && quorvane clean.pgn ...` reaches the sampler.
TEST(CheckCommand, ACheckedCollectionIsSampledInOneCommandLine) {
    TempDir dir;
    dir.write("in.pgn", makeGame("A00") + makeGame("?") + makeGame("B00"));
    const ProcessResult checked = check(dir, {"in.pgn", "clean.pgn"});
    ASSERT_EQ(checked.exitStatus, 0) << checked.err;
    // Asking for 2 games of a file that holds 2 takes both. The sampler shuffles its groups but
    // copies the chosen lines in input order, so the sample can be compared with a fixed text.
    const ProcessResult sampled = sample(dir, {"clean.pgn", "2", "sample.pgn"});
    EXPECT_EQ(sampled.exitStatus, 0) << sampled.err;
    EXPECT_EQ(readFile(dir.file("sample.pgn")), makeGame("A00") + makeGame("B00"));
}

// Nothing goes in silence: the lines passed over after a syntax error, a game cut off by the
// end of the input, one that a comment with no closing brace runs to the end, and tag
// sections with no movetext are each named.
TEST(CheckCommand, WhatIsLeftOutIsSaid) {
    const std::string bad = "[Event \"bad\"]\n[White w]\n[Black \"b\"]\n1. e4 1-0\n";
    const struct {
        const char* name;
        std::string input;
        std::string expected;
    } cases[] = {
        {"lines passed over after a syntax error", makeGame("A00") + bad + makeGame("B00"),
         "game 2, line 10 char 9: string expected\n"
         "game 2: lines 11 to 12 passed over after its syntax error\n"
         "summary: games read 3, accepted 2, refused 1: 1 string expected\n"},
        {"a cut-off last game", makeGame("A00") + "[Event \"cut\"]\n[White \"w\"]\n\n1. e4 e5",
         "game 2, line 9: left out, the input ends after its tag section with no termination "
         "marker\n"
         "summary: games read 1, accepted 1, refused 0\n"},
        {"a last game that runs into a comment with no closing brace",
         makeGame("A00") + "[Event \"open\"]\n[White \"w\"]\n\n1. e4 {never closed\n\n" +
             makeGame("B00"),
         "game 2, line 9: left out, the input ends inside a comment opened at line 12 char 7, "
         "with no closing brace and no termination marker\n"
         "summary: games read 1, accepted 1, refused 0\n"},
        {"tag sections with no movetext",
         "[Event \"a\"]\n[White \"w\"]\n\n[Event \"b\"]\n\n[Event \"c\"]\n",
         "game 1, line 1: left out, the input ends after its 3 tag sections with no termination "
         "marker\n"
         "summary: games read 0, accepted 0, refused 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("in.pgn", c.input);
        EXPECT_EQ(check(dir, {"in.pgn"}).out, c.expected);
        dir.write("compressed.pgn.gz", testing::gzipCompress(c.input));
        EXPECT_EQ(check(dir, {"compressed.pgn.gz"}).out, c.expected);
    }
}

// The bytes kept of a compressed input cover only its end: tag pairs after the last game and
// before them (here followed by more blank lines than are kept) are taken to be there, so the
// whole check runs and finds them.
TEST(CheckCommand, TagPairsLongBeforeTheEndOfACompressedInputAreFound) {
    const std::string text = makeGame("A00") + "[Event \"cut\"]\n[White \"w\"]\n" +
                             std::string(3 * InputTail::kKeptBytes, '\n');
    TempDir dir;
    dir.write("in.pgn.gz", testing::gzipCompress(text));
    const ProcessResult result = check(dir, {"in.pgn.gz"});
    EXPECT_EQ(result.out,
              "game 2, line 9: left out, the input ends after its tag section with no termination "
              "marker\n"
              "summary: games read 1, accepted 1, refused 0\n");
    EXPECT_EQ(result.exitStatus, 1);
}

// The real file of tag sections without movetext: each of them named, and no empty output.
TEST(CheckCommand, AFileOfHeadersOnlyIsSaidToHoldNoGame) {
    const fs::path corpus = testing::corpusDir();
    if (corpus.empty()) GTEST_SKIP() << "the corpus folder is missing";
    const fs::path input = corpus / "1-events/lichess-broadcast_FWWRC_headers-only.pgn";
    if (!fs::exists(input)) GTEST_SKIP() << input << " is missing";
    TempDir dir;
    const ProcessResult result = check(dir, {input.string(), "clean.pgn"});
    EXPECT_EQ(result.exitStatus, 1);
    // One line with the count stands for all 605 tag sections, and since none of them has a
    // termination marker the summary reports no game read.
    EXPECT_EQ(result.out,
              "game 1, line 1: left out, the input ends after its 605 tag sections with no "
              "termination marker\n"
              "summary: games read 0, accepted 0, refused 0\n");
    // The message about the output goes to the error stream, apart from the findings, so a script
    // that reads the report does not meet it there.
    EXPECT_EQ(result.err, "No game to write: clean.pgn is not written\n");
    EXPECT_FALSE(fs::exists(dir.file("clean.pgn")));
}

}  // namespace
}  // namespace quorvane

// A game of some hundred thousand distinct tag names costs both programs a fraction of a
// second, as every other file of that size (minutes with names searched one by one): the
// sampler samples it, the check accepts it, and with --moves --eco the game after it that has
// no ECO tag is given one from its moves, every reading of the file taking the big game whole.
TEST(CheckCommand, AGameOfManyDistinctTagNamesIsReadAsAnyOther) {
    TempDir dir;
    std::string big = "[White \"w\"]\n[Black \"b\"]\n[Result \"1-0\"]\n[ECO \"C20\"]\n";
    for (int i = 0; i < 300000; ++i)
        big += "[T" + std::to_string(i) + " \"v\"]\n";
    big += "\n1. e4 e5 1-0\n\n";
    const std::string noEco = "[White \"x\"]\n[Black \"y\"]\n[Result \"1-0\"]\n\n1. e4 e5 1-0\n";
    dir.write("in.pgn", big + noEco);

    const ProcessResult sampled = sample(dir, {"in.pgn", "1", "out.pgn"});
    EXPECT_EQ(sampled.exitStatus, 1);
    EXPECT_NE(sampled.err.find("'ECO' required"), std::string::npos) << sampled.err;
    const ProcessResult plain = check(dir, {"in.pgn"});
    EXPECT_EQ(plain.exitStatus, 1);
    EXPECT_EQ(plain.out.substr(plain.out.rfind("summary")),
              "summary: games read 2, accepted 1, refused 1: 1 'ECO' required (in game above "
              "current line)\n");
    const ProcessResult played = check(dir, {"--moves", "--eco", "in.pgn", "clean.pgn"});
    EXPECT_EQ(played.exitStatus, 0) << played.err;
    EXPECT_EQ(played.out,
              "game 2, line 300008: ECO C20 from its moves (King's Pawn Game)\n"
              "summary: games read 2, accepted 2, refused 0\n");
    const ProcessResult again = sample(dir, {"clean.pgn", "2", "out.pgn"});
    EXPECT_EQ(again.exitStatus, 0) << again.err;
}

// With --moves --eco the check's memory is a constant plus one position, whatever the length
// of a game, of its lines or of its comments: one game of 24 MiB on one line and one with a
// comment of 128 MiB are checked, and written with the code their moves give, in at most
// 64 MiB of resident memory (holding the game's text took about 15 bytes a byte of the line,
// twice the comment's length). The games are built anew for each step, so that the child
// forked for the run does not start out holding them. Without AddressSanitizer, whose shadow
// memory counts too.
TEST(CheckCommand, MemoryDoesNotGrowWithAGameItsLineOrItsComment) {
    if (testing::builtWithAddressSanitizer()) {
        GTEST_SKIP() << "AddressSanitizer's shadow memory is resident too";
    }
    static const std::string kTags = "[White \"w\"]\n[Black \"b\"]\n[Result \"1-0\"]\n";
    const struct {
        const char* name;
        std::string (*game)();
        std::string out;
    } kCases[] = {
        {"small", [] { return kTags + "\n1. Nf3 Nf6 1-0\n"; },
         "game 1, line 1: ECO A05 from its moves (Zukertort Opening)\n"},
        {"long line",
         [] {
             std::string game = kTags + "\n";
             for (std::size_t size = 0; size < (std::size_t{24} << 20); size += 16)
                 game += "Nf3 Nf6 Ng1 Ng8 ";
             return game + "Nf3 Nf6 1-0\n";
         },
         "game 1, line 1: ECO A05 from its moves (Zukertort Opening)\n"},
        {"long comment",
         [] {
             return kTags + "\n1. e4 {" + std::string(std::size_t{128} << 20, 'x') +
                    "} 1... e5 1-0\n";
         },
         "game 1, line 1: ECO C20 from its moves (King's Pawn Game)\n"},
    };
    constexpr long kMostResidentKiB = 64 << 10;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("in.pgn", c.game());
        testing::ProcessOptions options;
        options.workingDir = dir.path().string();
        const ProcessResult result = testing::runProcess(
            QUORVANE_CHECK_BINARY, {"--moves", "--eco", "in.pgn", "clean.pgn"}, options);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_LE(result.peakResidentKiB, kMostResidentKiB);
        EXPECT_EQ(result.out, c.out + "summary: games read 1, accepted 1, refused 0\n");
        EXPECT_EQ(result.err, "");
        const std::string eco = c.out.find("A05") != std::string::npos ? "A05" : "C20";
        std::string expected = c.game();
        expected.insert(kTags.size() - 1, "\n[ECO \"" + eco + "\"]");
        // The copy ends the last game with a blank line.
        if (result.exitStatus == 0) {
            EXPECT_TRUE(readFile(dir.file("clean.pgn")) == expected + "\n");
        }
    }
}

}  // namespace
}  // namespace quorvane
