// Temporary folders, whole-file reads and writes, and the small texts many tests are built of.
#include "support/TestFiles.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quorvane::testing {

// mkdtemp replaces the six X characters in `pattern` itself, so the name of the new folder is
// known only after the call.
TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorvane-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(std::string_view name) const {
    return (path_ / name).string();
}

std::string TempDir::write(std::string_view name, std::string_view bytes) const {
    const std::string target = file(name);
    writeFile(target, bytes);
    return target;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream content;
    // For an empty file this sets the fail bit on `content`, as nothing was inserted; str() still
    // gives the empty string.
    content << in.rdbuf();
    return content.str();
}

std::string fixture(const std::string& name) {
    return readFile(std::string(QUORVANE_FIXTURES_DIR) + "/" + name);
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Empty lines within the text are kept: "a\n\nb\n" gives "a", "" and "b", and an empty text gives
// no lines.
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Looks at the folder itself, not at its subfolders, and throws when the folder cannot be opened.
std::vector<std::string> temporaryFilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".quorvane-") != std::string::npos) names.push_back(name);
    }
    return names;
}

std::string makeGame(std::string_view eco, std::string_view result, std::string_view white) {
    std::string game;
    game += "[Event \"Test\"]\n";
    game += "[White \"" + std::string(white) + "\"]\n";
    game += "[Black \"Black player\"]\n";
    game += "[Result \"" + std::string(result) + "\"]\n";
    game += "[ECO \"" + std::string(eco) + "\"]\n";
    game += "\n1. e4 e5 2. Nf3 Nc6 " + std::string(result) + "\n\n";
    return game;
}

std::string mixedCollection(int games) {
    std::string text;
    for (int i = 0; i < games; ++i) {
        // The letter runs from A to E and starts over: game 4 gets E10, game 5 gets A10. Every
        // third game, from game 0, is a win for White, and the others have the result "*".
        std::string game = makeGame(std::string(1, static_cast<char>('A' + i % 5)) + "10",
                                    i % 3 == 0 ? "1-0" : "*", "Player " + std::to_string(i));
        // The first "\n\n" is the end of the tags and the blank line after them, so the comment
        // lands just before the moves, in games 0, 7, 14 and so on.
        if (i % 7 == 0) game.insert(game.find("\n\n") + 2, "{ a comment }\r\n");
        text += game;
    }
    return text;
}

std::filesystem::path corpusDir() {
    const std::filesystem::path dir = QUORVANE_CORPUS_DIR;
    std::error_code error;
    // With the error_code, a folder that is missing or cannot be examined gives the empty path
    // instead of an exception.
    return std::filesystem::is_directory(dir, error) ? dir : std::filesystem::path();
}

bool devFullIsWritable() {
    return ::access(kDevFull, W_OK) == 0;
}

// Both ends are included, and `first` above `last` gives an empty text.
std::string numberedLines(int first, int last) {
    std::string text;
    for (int i = first; i <= last; ++i)
        text += "line " + std::to_string(i) + "\n";
    return text;
}

}  // namespace quorvane::testing
