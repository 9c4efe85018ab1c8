#include "support/ToolForms.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "support/Subprocess.h"
#include "support/TestFiles.h"

namespace quorvane::testing {

namespace {

// The size to which a padded gzip file is filled up with zero bytes, as a tape or a
// block-sized download leaves it.
constexpr std::size_t kPaddingBlock = 4096;

// Runs `tool` with `arguments` in `dir`; its standard output, or nothing when it fails.
std::optional<std::string> run(const TempDir& dir, const std::string& tool,
                               const std::vector<std::string>& arguments,
                               std::optional<std::string> input = std::nullopt) {
    const std::optional<std::string> path = toolPath(tool);
    if (!path) return std::nullopt;
    ProcessOptions options;
    options.workingDir = dir.path().string();
    options.input = std::move(input);
    ProcessResult result = runProcess(*path, arguments, options);
    if (result.exitStatus != 0) return std::nullopt;
    return std::move(result.out);
}

// The archive `zip` writes with `options` of the files `names`, after writing `files` into the
// folder (a name ending in "/" is a folder).
std::optional<std::string> zipped(
    const std::vector<std::pair<std::string, std::string_view>>& files,
    std::vector<std::string> options) {
    TempDir dir;
    for (const auto& [name, text] : files) {
        if (name.ends_with('/')) {
            std::filesystem::create_directories(dir.file(name));
        } else {
            std::filesystem::create_directories(
                std::filesystem::path(dir.file(name)).parent_path());
            dir.write(name, text);
        }
    }
    options.insert(options.begin(), {"-q", "-X", "out.zip"});
    for (const auto& file : files)
        options.push_back(file.first);
    if (!run(dir, "zip", options)) return std::nullopt;
    return readFile(dir.file("out.zip"));
}

// The text in two .pgn files in a folder, with a note and the folder itself between them.
std::optional<std::string> zippedInEntries(std::string_view text,
                                           std::vector<std::string> options) {
    const std::size_t third = text.size() / 3;
    return zipped({{"games/", ""},
                   {"games/part-1.pgn", text.substr(0, third)},
                   {"notes.txt", "Read me first.\n"},
                   {"games/part-2.PGN", text.substr(third)}},
                  std::move(options));
}

// `text` cut at `at`, each piece written by `tool` on its own and the two joined as `cat`
// joins files: two xz streams, two lzip members.
std::optional<std::string> compressedInTwo(std::string_view text, std::size_t at,
                                           const std::string& tool) {
    const std::optional<std::string> first = compressed(text.substr(0, at), tool, {"-c"});
    const std::optional<std::string> second = compressed(text.substr(at), tool, {"-c"});
    if (!first || !second) return std::nullopt;
    return *first + *second;
}

std::optional<std::string> gzipWithPadding(std::string_view text) {
    std::optional<std::string> gzip = compressed(text, "gzip", {"-c"});
    if (gzip) gzip->append(kPaddingBlock - gzip->size() % kPaddingBlock, '\0');
    return gzip;
}

}  // namespace

std::optional<std::string> compressed(std::string_view text, const std::string& tool,
                                      std::vector<std::string> options) {
    TempDir dir;
    dir.write("games.pgn", text);
    options.push_back("games.pgn");
    return run(dir, tool, options);
}

std::optional<std::string> archivedBy(
    const std::string& tool, std::vector<std::string> options, const std::string& archiveName,
    const std::vector<std::pair<std::string, std::string>>& files) {
    TempDir dir;
    const std::filesystem::path source = dir.path() / "files";
    for (const auto& [name, text] : files) {
        std::filesystem::create_directories((source / name).parent_path());
        writeFile((source / name).string(), text);
    }
    options.push_back((dir.path() / archiveName).string());
    for (const auto& file : files)
        options.push_back(file.first);
    const std::optional<std::string> path = toolPath(tool);
    if (!path) return std::nullopt;
    ProcessOptions run;
    run.workingDir = source.string();
    if (runProcess(*path, options, run).exitStatus != 0) return std::nullopt;
    return readFile(dir.file(archiveName));
}

std::optional<std::string> toolPath(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + tool;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

const std::vector<ToolForm>& toolForms() {
    static const std::vector<ToolForm> forms = {
        {"zip, one deflated entry",
         {"zip"},
         [](std::string_view text) {
             return zipped({{"games.pgn", text}}, {});
         }},
        {"zip, one stored entry",
         {"zip"},
         [](std::string_view text) {
             return zipped({{"games.pgn", text}}, {"-0"});
         }},
        {"zip, deflated .pgn entries among others",
         {"zip"},
         [](std::string_view text) { return zippedInEntries(text, {}); }},
        {"zip, stored .pgn entries among others",
         {"zip"},
         [](std::string_view text) { return zippedInEntries(text, {"-0"}); }},
        {"zip written to a pipe (data descriptors)",
         {"zip"},
         [](std::string_view text) {
             TempDir dir;
             return run(dir, "zip", {"-q", "-", "-"}, std::string(text));
         }},
        {"bzip2",
         {"bzip2"},
         [](std::string_view text) { return compressed(text, "bzip2", {"-c"}); }},
        // Blocks of 100 kB, so that most files are read block by block.
        {"bzip2 -1",
         {"bzip2"},
         [](std::string_view text) {
             return compressed(text, "bzip2", {"-c", "-1"});
         }},
        {"pbzip2, a stream per 100 kB",
         {"pbzip2"},
         [](std::string_view text) {
             return compressed(text, "pbzip2", {"-c", "-b1", "-p2"});
         }},
        {"xz", {"xz"}, [](std::string_view text) { return compressed(text, "xz", {"-c"}); }},
        {"xz, two streams joined",
         {"xz"},
         [](std::string_view text) { return compressedInTwo(text, text.size() / 3, "xz"); }},
        // Blocks that hold their sizes, as every threaded xz writes them.
        {"xz -T0",
         {"xz"},
         [](std::string_view text) {
             return compressed(text, "xz", {"-T0", "-c"});
         }},
        {"xz -T2, blocks of 64 KiB",
         {"xz"},
         [](std::string_view text) {
             return compressed(text, "xz", {"-T2", "--block-size=64KiB", "-c"});
         }},
        // Blocks with their sizes, then a block without: files of both xz joined.
        {"xz -T2, blocks of 64 KiB, and xz -T1 joined",
         {"xz"},
         [](std::string_view text) {
             const std::size_t half = text.size() / 2;
             const std::optional<std::string> first =
                 compressed(text.substr(0, half), "xz", {"-T2", "--block-size=64KiB", "-c"});
             const std::optional<std::string> second =
                 compressed(text.substr(half), "xz", {"-T1", "-c"});
             if (!first || !second) return std::optional<std::string>();
             return std::optional<std::string>(*first + *second);
         }},
        {"lzip", {"lzip"}, [](std::string_view text) { return compressed(text, "lzip", {"-c"}); }},
        {"lzip, two members joined",
         {"lzip"},
         [](std::string_view text) { return compressedInTwo(text, text.size() / 2, "lzip"); }},
        {"lzma (xz --format=lzma)",
         {"xz"},
         [](std::string_view text) {
             return compressed(text, "xz", {"--format=lzma", "-c"});
         }},
        {"gzip padded with zero bytes", {"gzip"}, gzipWithPadding},
        // Members of 64 KiB that hold their sizes, read member by member.
        {"bgzip",
         {"bgzip"},
         [](std::string_view text) { return compressed(text, "bgzip", {"-c"}); }},
        {"pzstd -p 4",
         {"pzstd"},
         [](std::string_view text) {
             return compressed(text, "pzstd", {"-q", "-p", "4", "-c"});
         }},
        // Level 1 cuts frames of 2 MiB, so the larger files get several.
        {"pzstd -1 -p 4",
         {"pzstd"},
         [](std::string_view text) {
             return compressed(text, "pzstd", {"-q", "-1", "-p", "4", "-c"});
         }},
        {"zstd --long=31",
         {"zstd"},
         [](std::string_view text) {
             return compressed(text, "zstd", {"-q", "--long=31", "-c"});
         }},
    };
    return forms;
}

const std::vector<ToolForm>& tarInBzip2Blocks() {
    static const std::vector<ToolForm> forms = {
        {"tar cjf",
         {"tar", "bzip2"},
         [](std::string_view text) {
             return compressed(text, "tar", {"cjf", "-"});
         }},
        {"pbzip2 over tar cf",
         {"tar", "pbzip2"},
         [](std::string_view text) -> std::optional<std::string> {
             const std::optional<std::string> tar = compressed(text, "tar", {"cf", "-"});
             if (!tar) return std::nullopt;
             return compressed(*tar, "pbzip2", {"-c", "-b1", "-p2"});
         }},
    };
    return forms;
}

}  // namespace quorvane::testing
