// A plain line-based split of PGN files into games, independent of the project's PGN reader.
#include "CorpusGames.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace quorvane::chess::testing {

namespace {

// Splits PGN text into games line by line and lists the files to read. readCorpusGames lets a flag
// decide whether a tag line opens a new game or adds to the current one, and passes it to readTag,
// which stores the text between the first and last quote: [ECO "B12"] gives ECO -> B12. A line
// without a name end or two quotes is dropped silently. The CorpusGame methods then answer from
// the stored tags.
void readTag(const std::string& line, std::map<std::string, std::string>& tags) {
    const std::size_t nameEnd = line.find_first_of(" \t", 1);
    const std::size_t open = line.find('"');
    const std::size_t close = line.rfind('"');
    if (nameEnd == std::string::npos || open == std::string::npos || close <= open) return;
    tags[line.substr(1, nameEnd - 1)] = line.substr(open + 1, close - open - 1);
}

}  // namespace

bool CorpusGame::isStandardChess() const {
    const std::string variant = tag("Variant");
    const bool standard = variant.empty() || variant == "Standard" || variant == "standard";
    // The mere presence of SetUp or FEN rules a game out, whatever the value, because the replays
    // start from the initial position.
    return standard && !tags.contains("SetUp") && !tags.contains("FEN");
}

std::string CorpusGame::tag(const std::string& name) const {
    const auto found = tags.find(name);
    // An absent tag and an empty one look the same to the caller.
    return found == tags.end() ? std::string() : found->second;
}

std::vector<CorpusGame> readCorpusGames(const std::filesystem::path& file) {
    // A file that cannot be opened fails the first getline and yields no games, without an error.
    std::ifstream in(file, std::ios::binary);
    std::vector<CorpusGame> games;
    std::string line;
    // Starts true so that the first tag line opens a game.
    bool inMovetext = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A byte-order mark would hide the "[" of the first tag, so it goes before that test.
        if (line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
        if (line.starts_with("[")) {
            if (inMovetext || games.empty()) games.emplace_back();
            inMovetext = false;
            readTag(line, games.back().tags);
        } else if (!games.empty()) {
            // A blank line does not end the tags; the first line with text does, so blank lines
            // within the tags do not split a game.
            inMovetext = inMovetext || !line.empty();
            games.back().movetext += line;
            // getline removed the line end, but ";" comments and "%" lines run up to it, so it
            // must be put back.
            games.back().movetext += '\n';
        }
    }
    return games;
}

std::vector<std::filesystem::path> corpusFiles(const std::filesystem::path& folder,
                                               const std::string& prefix) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // With the error code a missing folder gives an empty loop instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && entry.path().extension() == ".pgn")
            files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes runs repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace quorvane::chess::testing
