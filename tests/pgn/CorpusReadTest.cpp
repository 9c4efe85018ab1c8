// Reads every real PGN file of the corpus beside the project and compares the outcome with
// the per-file table of the corpus's MANIFEST.md, which an independent survey script wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "pgn/PgnGame.h"
#include "pgn/PgnParser.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

using EcoCounts = std::array<std::size_t, 5>;

// A diagnostic as the survey prints it: message, position, and the game it is in (from 1).
struct Refusal {
    std::string message;
    std::int64_t line = 0;
    std::int64_t column = 0;
    std::size_t game = 0;
};

struct ManifestRow {
    std::size_t gamesRead = 0;
    EcoCounts eco{};
    std::optional<Refusal> refusal;  // empty for "loads"
};

std::string trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// Cells of a Markdown table row; "\|" stands for a '|' inside a cell.
std::vector<std::string> tableCells(std::string_view row) {
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
            cell += '|';
            ++i;
        } else if (row[i] == '|') {
            cells.push_back(trim(cell));
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    cells.push_back(trim(cell));
    // The row starts and ends with '|', which leaves an empty cell at either end.
    if (!cells.empty() && cells.front().empty()) cells.erase(cells.begin());
    if (!cells.empty() && cells.back().empty()) cells.pop_back();
    return cells;
}

// Takes the decimal number at the front of `text` off it.
std::optional<std::int64_t> takeNumber(std::string_view& text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 0 || digits > 18) return std::nullopt;
    std::int64_t value = 0;
    for (const char digit : text.substr(0, digits))
        value = value * 10 + (digit - '0');
    text.remove_prefix(digits);
    return value;
}

// Takes `expected` off the front of `text`, if it is there.
bool takeText(std::string_view& text, std::string_view expected) {
    if (!text.starts_with(expected)) return false;
    text.remove_prefix(expected.size());
    return true;
}

// "15/9/4/0/0"
std::optional<EcoCounts> parseEcoCounts(std::string_view cell) {
    EcoCounts counts{};
    for (std::size_t group = 0; group < counts.size(); ++group) {
        if (group > 0 && !takeText(cell, "/")) return std::nullopt;
        const std::optional<std::int64_t> count = takeNumber(cell);
        if (!count) return std::nullopt;
        counts[group] = static_cast<std::size_t>(*count);
    }
    if (!cell.empty()) return std::nullopt;
    return counts;
}

// The survey appends the offending value to the ECO letter message; the reader does not.
std::string withoutEcoValue(std::string message) {
    const std::string kLetterMessage = "ECO beginning with 'A'..'E' expected";
    const std::size_t suffix = message.find(", ECO=");
    if (message.starts_with(kLetterMessage) && suffix != std::string::npos) message.resize(suffix);
    return message;
}

// "refused: first problem is <message> (line <l> char <c>) in game <n>"; the message may
// hold parentheses of its own, so the position is the last " (line " of the verdict.
std::optional<Refusal> parseRefusal(std::string_view verdict) {
    if (!takeText(verdict, "refused: first problem is ")) return std::nullopt;
    const std::size_t position = verdict.rfind(" (line ");
    if (position == std::string_view::npos) return std::nullopt;
    Refusal refusal;
    refusal.message = withoutEcoValue(std::string(verdict.substr(0, position)));
    verdict.remove_prefix(position);
    const auto line = takeText(verdict, " (line ") ? takeNumber(verdict) : std::nullopt;
    const auto column = takeText(verdict, " char ") ? takeNumber(verdict) : std::nullopt;
    const auto game = takeText(verdict, ") in game ") ? takeNumber(verdict) : std::nullopt;
    if (!line || !column || !game || !verdict.empty()) return std::nullopt;
    refusal.line = *line;
    refusal.column = *column;
    refusal.game = static_cast<std::size_t>(*game);
    return refusal;
}

// Table columns: file, source, licence, size, games (tag blocks / read), line ends, encoding,
// loads?, ECO A/B/C/D/E, features, notes.
std::map<std::string, ManifestRow> readManifest(const fs::path& manifest,
                                                std::vector<std::string>& problems) {
    std::map<std::string, ManifestRow> rows;
    std::ifstream in(manifest, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.starts_with("| `")) continue;
        const std::vector<std::string> cells = tableCells(line);
        if (cells.size() != 11 || cells[0].size() < 2 || cells[0].back() != '`') {
            continue;  // the folder table above the per-file table
        }
        const std::string file = cells[0].substr(1, cells[0].size() - 2);
        ManifestRow row;
        const std::size_t slash = cells[4].find('/');
        const std::optional<EcoCounts> eco = parseEcoCounts(cells[8]);
        if (slash == std::string::npos || !eco) {
            problems.push_back(file + ": MANIFEST row not understood");
            continue;
        }
        row.gamesRead = std::stoul(cells[4].substr(slash + 1));
        row.eco = *eco;
        if (cells[7] != "loads") {
            row.refusal = parseRefusal(cells[7]);
            if (!row.refusal) {
                problems.push_back(file + ": verdict not understood: " + cells[7]);
                continue;
            }
        }
        rows.emplace(file, row);
    }
    return rows;
}

struct FileRead {
    std::size_t games = 0;
    EcoCounts eco{};
    bool ok = false;
    std::string diagnostics;
};

FileRead readCorpusFile(const fs::path& path) {
    FileRead result;
    std::ostringstream diagnostics;
    PgnParser parser(path.c_str(), diagnostics);
    PgnGame game;
    while (parser.isOpen() && game.read(parser)) {
        ++result.games;
        ++result.eco[static_cast<std::size_t>(game.tags.at("ECO").front() - 'A')];
    }
    result.ok = parser.ok();
    result.diagnostics = diagnostics.str();
    return result;
}

// Splits "info string PGN-Parser: file <path> line <l> char <c>: <message>\n".
std::optional<Refusal> parseDiagnostic(std::string_view diagnostics, const fs::path& path,
                                       std::size_t gamesRead) {
    const std::string prefix = "info string PGN-Parser: file " + path.string() + " line ";
    if (!takeText(diagnostics, prefix)) return std::nullopt;
    const auto line = takeNumber(diagnostics);
    const auto column = takeText(diagnostics, " char ") ? takeNumber(diagnostics) : std::nullopt;
    if (!line || !column || !takeText(diagnostics, ": ") || !diagnostics.ends_with('\n')) {
        return std::nullopt;
    }
    diagnostics.remove_suffix(1);
    if (diagnostics.find('\n') != std::string_view::npos) return std::nullopt;  // one line only
    return Refusal{std::string(diagnostics), *line, *column, gamesRead + 1};
}

// The survey shows at most 40 bytes of an unexpected string, each byte read as Latin-1 and
// written out as UTF-8.
std::string asSurveyShowsIt(const std::string& message) {
    const std::string kUnexpectedString = "unexpected string ";
    if (!message.starts_with(kUnexpectedString)) return message;
    const std::string detail = message.substr(kUnexpectedString.size(), 40);
    std::string shown = kUnexpectedString;
    for (const char byte : detail) {
        const auto value = static_cast<unsigned char>(byte);
        if (value < 0x80) {
            shown += byte;
        } else {
            shown += static_cast<char>(0xC0 | (value >> 6));
            shown += static_cast<char>(0x80 | (value & 0x3F));
        }
    }
    return shown;
}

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
    std::string differences;
    if (read.games != row.gamesRead) {
        differences += " games read " + std::to_string(read.games) + ", table " +
                       std::to_string(row.gamesRead) + ";";
    }
    if (read.eco != row.eco) {
        differences += " ECO " + describe(read.eco) + ", table " + describe(row.eco) + ";";
    }
    if (!row.refusal) {
        if (!read.ok) differences += " refused with " + read.diagnostics + ", table: loads;";
        return differences;
    }
    std::optional<Refusal> actual = parseDiagnostic(read.diagnostics, path, read.games);
    if (read.ok || !actual) {
        return differences + " diagnostics '" + read.diagnostics + "', table: refused " +
               describe(*row.refusal) + ";";
    }
    actual->message = asSurveyShowsIt(actual->message);
    if (actual->message != row.refusal->message || actual->line != row.refusal->line ||
        actual->column != row.refusal->column || actual->game != row.refusal->game) {
        differences += " refused " + describe(*actual) + ", table " + describe(*row.refusal) + ";";
    }
    return differences;
}

std::vector<std::string> corpusFiles(const fs::path& root) {
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (entry.is_regular_file() && extension == ".pgn") {
            files.push_back(fs::relative(entry.path(), root).generic_string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(CorpusRead, EveryFileReadsAsItsManifestRowSays) {
    const fs::path root = quorvane::testing::corpusDir();
    if (root.empty()) GTEST_SKIP() << "no corpus beside the project";
    const std::vector<std::string> files = corpusFiles(root);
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
        const std::string differences = compare(row->second, readCorpusFile(path), path);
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
