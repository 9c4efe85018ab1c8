// The reading of the corpus's MANIFEST.md table.
#include "support/CorpusManifest.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string_view>

#include "support/TextScan.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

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

}  // namespace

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

}  // namespace quorvane::testing
