// The games of a real PGN file, split simply into tags and movetext, for the corpus checks.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quorvane::chess::testing {

struct CorpusGame {
    std::map<std::string, std::string> tags;
    std::string movetext;

    // Standard chess from the initial position: no Variant tag other than Standard, no
    // SetUp or FEN tag.
    bool isStandardChess() const;
    std::string tag(const std::string& name) const;
};

// A game starts at a tag line that follows movetext.
std::vector<CorpusGame> readCorpusGames(const std::filesystem::path& file);

// The .pgn files of a corpus folder whose names start with `prefix`, sorted.
std::vector<std::filesystem::path> corpusFiles(const std::filesystem::path& folder,
                                               const std::string& prefix);

}  // namespace quorvane::chess::testing
