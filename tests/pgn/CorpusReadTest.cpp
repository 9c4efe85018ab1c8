// Reads every real PGN file of the corpus beside the project and compares the outcome with
// the per-file table of the corpus's MANIFEST.md, which an independent survey script wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "input/FileSource.h"
#include "pgn/PgnGame.h"
#include "pgn/PgnParser.h"
#include "support/CorpusManifest.h"
#include "support/TestFiles.h"
#include "support/TextScan.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using quorvane::testing::corpusFiles;
using quorvane::testing::EcoCounts;
using quorvane::testing::ManifestRow;
using quorvane::testing::readManifest;
using quorvane::testing::Refusal;
using quorvane::testing::takeNumber;
using quorvane::testing::takeText;

// What one corpus file gave. `games` counts only the games read in full, so a refusal belongs to
// the game after them.
struct FileRead {
    std::size_t games = 0;
    // The braces start the counts at zero, which matters because they are only ever incremented.
    EcoCounts eco{};
    bool ok = false;
    std::string diagnostics;
};

// Reads games until the parser gives no more. The loop ends the same way at the end of the file
// and at a refusal, so parser.ok() is asked afterwards to tell the two apart.
FileRead readCorpusFile(const fs::path& path) {
    FileRead result;
    std::ostringstream diagnostics;
    FileSource source(path);
    EXPECT_TRUE(source.isOpen()) << path;
    PgnParser parser(source, path, diagnostics);
    PgnGame game;
    while (game.read(parser)) {
        ++result.games;
        ++result.eco[game.ecoGroup()];
    }
    result.ok = parser.ok();
    result.diagnostics = diagnostics.str();
    return result;
}

// Splits "info string PGN-Parser: file <path> line <l> char <c>: <message>\n".
std::optional<Refusal> parseDiagnostic(std::string_view diagnostics, const fs::path& path,
                                       std::size_t gamesRead) {
    // The path must be spelled as it was given to the parser, or the prefix does not match and the
    // diagnostic counts as unreadable.
    const std::string prefix = "info string PGN-Parser: file " + path.string() + " line ";
    if (!takeText(diagnostics, prefix)) return std::nullopt;
    const auto line = takeNumber(diagnostics);
    // The pieces are taken from left to right, so the column is looked for only behind " char ";
    // without that text it stays empty and the check below gives up.
    const auto column = takeText(diagnostics, " char ") ? takeNumber(diagnostics) : std::nullopt;
    if (!line || !column || !takeText(diagnostics, ": ") || !diagnostics.ends_with('\n')) {
        return std::nullopt;
    }
    diagnostics.remove_suffix(1);
    if (diagnostics.find('\n') != std::string_view::npos) return std::nullopt;  // one line only
    // What is left after the takes is the bare message. With 2 games read, the refusal is placed
    // in game 3.
    return Refusal{std::string(diagnostics), *line, *column, gamesRead + 1};
}

// The survey shows at most 40 bytes of an unexpected string, each byte read as Latin-1 and
// written out as UTF-8.
std::string asSurveyShowsIt(const std::string& message) {
    const std::string kUnexpectedString = "unexpected string ";
    if (!message.starts_with(kUnexpectedString)) return message;
    // The cut counts bytes before the conversion, so the text shown can grow to 80 bytes after the
    // prefix.
    const std::string detail = message.substr(kUnexpectedString.size(), 40);
    std::string shown = kUnexpectedString;
    for (const char byte : detail) {
        // A plain char may be signed, and a byte such as 0xE9 would then be negative and pass as
        // ASCII below.
        const auto value = static_cast<unsigned char>(byte);
        if (value < 0x80) {
            shown += byte;
        } else {
            // Two bytes are enough for any Latin-1 value: 0xE9 gives 0xC0 | 3 = 0xC3 here and 0x80
            // | 0x29 = 0xA9 next.
            shown += static_cast<char>(0xC0 | (value >> 6));
            shown += static_cast<char>(0x80 | (value & 0x3F));
        }
    }
    return shown;
}

// Joins the counts with slashes in the order they are stored: counts that begin 3, 0, 2 give text
// that begins "3/0/2".
std::string describe(const EcoCounts& counts) {
    std::string text;
    for (const std::size_t count : counts)
        text += (text.empty() ? "" : "/") + std::to_string(count);
    return text;
}

std::string describe(const Refusal& refusal) {
    return "'" + refusal.message + "' (line " + std::to_string(refusal.line) + " char " +
           std::to_string(refusal.column) + ") in game " + std::to_string(refusal.game);
}

// Empty when the read agrees with the row, else what differs.
std::string compare(const ManifestRow& row, const FileRead& read, const fs::path& path) {
    // Differences are gathered instead of stopping at the first, so one run shows everything that
    // is off in a file.
    std::string differences;
    if (read.games != row.gamesRead) {
        differences += " games read " + std::to_string(read.games) + ", table " +
                       std::to_string(row.gamesRead) + ";";
    }
    if (read.eco != row.eco) {
        differences += " ECO " + describe(read.eco) + ", table " + describe(row.eco) + ";";
    }
    // A row without a refusal asks only that the parser ended well; there is no diagnostic to take
    // apart.
    if (!row.refusal) {
        if (!read.ok) differences += " refused with " + read.diagnostics + ", table: loads;";
        return differences;
    }
    std::optional<Refusal> actual = parseDiagnostic(read.diagnostics, path, read.games);
    // Catches a file that loads against its row as well as a diagnostic of another form, and
    // guards the use of `actual` below.
    if (read.ok || !actual) {
        return differences + " diagnostics '" + read.diagnostics + "', table: refused " +
               describe(*row.refusal) + ";";
    }
    // Only the parser's message is converted, since the row already holds it as the survey shows
    // it.
    actual->message = asSurveyShowsIt(actual->message);
    if (actual->message != row.refusal->message || actual->line != row.refusal->line ||
        actual->column != row.refusal->column || actual->game != row.refusal->game) {
        differences += " refused " + describe(*actual) + ", table " + describe(*row.refusal) + ";";
    }
    return differences;
}

TEST(CorpusRead, EveryFileReadsAsItsManifestRowSays) {
    const fs::path root = quorvane::testing::corpusDir();
    if (root.empty()) GTEST_SKIP() << "no corpus beside the project";
    const std::vector<std::string> files = corpusFiles(root);
    // With no files the count of refused rows would stay 0 and fail the check further down, so an
    // empty corpus is skipped.
    if (files.empty()) GTEST_SKIP() << "the corpus holds no .pgn file";

    std::vector<std::string> problems;
    const std::map<std::string, ManifestRow> rows = readManifest(root / "MANIFEST.md", problems);
    std::size_t refusedRows = 0;
    for (const std::string& file : files) {
        const auto row = rows.find(file);
        if (row == rows.end()) {
            problems.push_back(file + ": no row in MANIFEST.md");
            continue;
        }
        if (row->second.refusal) ++refusedRows;
        const fs::path path = root / file;
        // The same path goes to the read and to the comparison, which looks for it in the
        // diagnostic.
        const std::string differences = compare(row->second, readCorpusFile(path), path);
        // All differences of a file go into one entry, so the report has one line for each file
        // that differs.
        if (!differences.empty()) problems.push_back(file + ":" + differences);
    }

    // Both kinds of row were compared, not only one.
    EXPECT_GT(refusedRows, 0U);
    EXPECT_LT(refusedRows, files.size());

    std::string report;
    for (const std::string& problem : problems)
        report += problem + "\n";
    EXPECT_TRUE(problems.empty()) << problems.size() << " of " << files.size()
                                  << " files differ from MANIFEST.md:\n"
                                  << report;
}

}  // namespace
}  // namespace quorvane
