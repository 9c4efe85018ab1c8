// The program on a folder: its files of every form read as one collection, in byte order of
// their names, give what their texts joined give on the same clock; other files are left out
// with one line; an empty folder is refused; a diagnostic names its file and counts its lines
// there; many files load under a low descriptor limit; a file changed, added or removed during
// the run, and an output over one of the files, are refused as for one input.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sampler/CommandLine.h"
#include "sampler/GamePool.h"
#include "support/Compression.h"
#include "support/Subprocess.h"
#include "support/TestFiles.h"
#include "support/ToolForms.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::makeGame;
using testing::readFile;
using testing::TempDir;

constexpr std::int64_t kClock = 1700000000;

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
    std::optional<std::string> first;
    std::optional<std::string> second;

    bool operator==(const RunResult&) const = default;
};

void PrintTo(const RunResult& run, std::ostream* out) {
    *out << "status " << run.status << ", out [" << run.out << "], err [" << run.err << "], "
         << (run.first ? std::to_string(run.first->size()) : "no") << " and "
         << (run.second ? std::to_string(run.second->size()) : "no") << " bytes of output";
}

std::optional<std::string> takeOutput(const std::string& path) {
    if (!fs::exists(path)) return std::nullopt;
    std::string content = readFile(path);
    fs::remove(path);
    return content;
}

// Two pairs on a fixed clock, so that the second starts where the first left the groups.
RunResult runOn(const std::string& input, const std::string& outputs, const char* first = "5",
                const char* second = "3") {
    const std::string one = outputs + "/first.pgn";
    const std::string two = outputs + "/second.pgn";
    const char* argv[] = {"quorvane", input.c_str(), first, one.c_str(), second, two.c_str()};
    std::ostringstream out;
    std::ostringstream err;
    RunResult run;
    run.status = runQuorvane(6, argv, out, err, [] { return kClock; });
    run.out = out.str();
    run.err = err.str();
    run.first = takeOutput(one);
    run.second = takeOutput(two);
    return run;
}

std::string games(int count, int seed) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += makeGame(std::string(1, static_cast<char>('A' + (i + seed) % 5)) + "0" +
                         std::to_string(i % 10));
    return text;
}

// One file of a folder: its name, its text and the form it is written in.
struct FolderFile {
    std::string name;
    std::string text;
    std::function<std::optional<std::string>(const std::string& text)> form;
};

std::optional<std::string> asIs(const std::string& text) {
    return text;
}

// Writes the files into `folder`; false when a form's tool is missing.
bool writeFolder(const fs::path& folder, const std::vector<FolderFile>& files) {
    fs::create_directories(folder);
    for (const FolderFile& file : files) {
        const std::optional<std::string> bytes = file.form(file.text);
        if (!bytes) return false;
        testing::writeFile((folder / file.name).string(), *bytes);
    }
    return true;
}

std::string joined(const std::vector<FolderFile>& files) {
    std::string text;
    for (const FolderFile& file : files)
        text += file.text;
    return text;
}

std::optional<std::string> sevenZip(const std::string& text) {
    return testing::archivedBy("7z", {"a", "-bd", "-bso0"}, "a.7z", {{"games.pgn", text}});
}

std::optional<std::string> tarXz(const std::string& text) {
    return testing::archivedBy("tar", {"-cJf"}, "a.tar.xz", {{"games.pgn", text}});
}

// The files in the order they are listed, every form once.
std::vector<FolderFile> mixedFiles() {
    return {
        {"01-plain.pgn", games(7, 0), asIs},
        {"02-gzip.pgn.gz", games(5, 1),
         [](const std::string& t) { return testing::gzipCompress(t); }},
        {"03-pzstd.pgn.zst", games(9, 2),
         [](const std::string& t) {
             return testing::zstdFramesAt(t, {t.size() / 3, t.size() / 2},
                                          testing::FrameLayout::Pzstd);
         }},
        {"04-bzip2.pgn.bz2", games(4, 3),
         [](const std::string& t) { return testing::bzip2Compress(t); }},
        {"05-weekly.zip", games(6, 4),
         [](const std::string& t) {
             return testing::zipArchive({{"twic.pgn", t}});
         }},
        {"06-engine.7z", games(5, 0), sevenZip},
        {"07-course.tar.xz", games(3, 1), tarXz},
        {"08-xz.pgn.xz", games(2, 2), [](const std::string& t) { return testing::xzCompress(t); }},
    };
}

TEST(FolderInput, FilesOfEveryFormGiveWhatTheirTextsJoinedGive) {
    TempDir dir;
    const std::vector<FolderFile> files = mixedFiles();
    if (!writeFolder(dir.path() / "games", files)) GTEST_SKIP() << "7z or tar is not installed";
    dir.write("joined.pgn", joined(files));
    const std::string outputs = dir.path().string();
    const char* counts[][2] = {{"5", "3"}, {"20", "21"}, {"40", "1"}};
    for (const auto& pair : counts) {
        const RunResult plain = runOn(dir.file("joined.pgn"), outputs, pair[0], pair[1]);
        ASSERT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(runOn(dir.file("games"), outputs, pair[0], pair[1]), plain) << pair[0];
        // A folder named with a slash after it reads the same.
        EXPECT_EQ(runOn(dir.file("games") + "/", outputs, pair[0], pair[1]), plain) << pair[0];
    }
}

// Byte order: capitals before small letters, digits before both, UTF-8 after ASCII.
TEST(FolderInput, FilesAreReadInByteOrderOfTheirNames) {
    TempDir dir;
    const std::vector<FolderFile> inOrder = {
        {"1.pgn", makeGame("A00"), asIs},  {"B.pgn", makeGame("A01"), asIs},
        {"_c.pgn", makeGame("A02"), asIs}, {"a.PGN", makeGame("A03"), asIs},
        {"b.pgn", makeGame("A04"), asIs},  {"\xc3\xa9.pgn", makeGame("A05"), asIs},
    };
    // Written in another order, so that the order found is the names'.
    std::vector<FolderFile> written(inOrder.rbegin(), inOrder.rend());
    ASSERT_TRUE(writeFolder(dir.path() / "games", written));
    dir.write("joined.pgn", joined(inOrder));
    const RunResult plain = runOn(dir.file("joined.pgn"), dir.path().string(), "3", "3");
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(runOn(dir.file("games"), dir.path().string(), "3", "3"), plain);
}

// One line names how many were left out and the first few; it comes before the load.
TEST(FolderInput, OtherFilesAreLeftOutWithOneLine) {
    TempDir dir;
    const fs::path folder = dir.path() / "games";
    ASSERT_TRUE(writeFolder(folder, {{"a.pgn", makeGame("A00") + makeGame("B00"), asIs}}));
    for (const char* other : {"README.txt", ".hidden.pgn", "sha256sums", "a.pgn.sig", "b.pgnx",
                              "c.txt.gz", "d.doc", "e.doc", "f.doc", "g.doc"})
        testing::writeFile((folder / other).string(), "x");
    fs::create_directory(folder / "sub.pgn");
    const RunResult run = runOn(folder.string(), dir.path().string(), "1", "1");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "Folder " + folder.string() +
                           ": left out 11 of its entries, which are not .pgn files or archives: "
                           ".hidden.pgn, README.txt, a.pgn.sig, b.pgnx, c.txt.gz, d.doc, e.doc, "
                           "f.doc and 3 more\n");
    EXPECT_EQ(run.first, makeGame("A00"));
    EXPECT_EQ(run.second, makeGame("B00"));
}

TEST(FolderInput, AFolderWithNothingToReadIsRefused) {
    TempDir dir;
    fs::create_directories(dir.path() / "empty");
    fs::create_directories(dir.path() / "notes");
    testing::writeFile(dir.file("notes/README.txt"), "x");
    const struct {
        std::string folder;
        std::string err;
    } cases[] = {
        {dir.file("empty"),
         "Folder " + dir.file("empty") + " holds no .pgn file or archive to read\n"},
        {dir.file("notes"), "Folder " + dir.file("notes") +
                                ": left out 1 of its entries, which are not .pgn files or "
                                "archives: README.txt\nFolder " +
                                dir.file("notes") + " holds no .pgn file or archive to read\n"},
    };
    for (const auto& c : cases) {
        const RunResult run = runOn(c.folder, dir.path().string());
        EXPECT_EQ(run.status, 1) << c.folder;
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out.find("Selecting"), std::string::npos) << run.out;
        EXPECT_FALSE(run.first);
    }
}

// The diagnostic of a bad game names its file (an archive by its own name) and counts the
// lines of that file alone; nothing is written.
TEST(FolderInput, ADiagnosticNamesItsFileAndItsLineThere) {
    TempDir dir;
    const std::string bad =
        makeGame("A00") + "[White \"a\"]\n[Result \"1-0\"]\n[ECO \"B00\"]\n\n1-0\n";
    const struct {
        std::string name;
        std::function<std::optional<std::string>(const std::string&)> form;
    } cases[] = {
        {"b.pgn", asIs},
        {"b.pgn.gz", [](const std::string& t) { return testing::gzipCompress(t); }},
        {"b.zip",
         [](const std::string& t) {
             return testing::zipArchive({{"in.pgn", t}});
         }},
    };
    // Where the file alone stops.
    const RunResult alone = runOn(dir.write("alone.pgn", bad), dir.path().string());
    const std::string aloneAt = alone.err.substr(alone.err.find(" line "));
    ASSERT_EQ(alone.status, 1);
    for (const auto& c : cases) {
        const fs::path folder = dir.path() / ("games-" + c.name);
        ASSERT_TRUE(writeFolder(folder, {{"a.pgn", games(3, 0), asIs}, {c.name, bad, c.form}}));
        const RunResult run = runOn(folder.string(), dir.path().string());
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.err,
                  "info string PGN-Parser: file " + folder.string() + "/" + c.name + aloneAt);
        EXPECT_FALSE(run.first) << c.name;
    }
}

// Each file is open only while it is read: weekly zips load with a tenth as many descriptors
// (the 1,500 of a news service's issues with 64 take seconds under the sanitizers, too long
// here).
TEST(FolderInput, ManyFilesLoadUnderALowDescriptorLimit) {
    constexpr int kWeeklyZips = 320;
    TempDir dir;
    const fs::path folder = dir.path() / "twic";
    fs::create_directories(folder);
    std::string all;
    for (int i = 0; i < kWeeklyZips; ++i) {
        const std::string game = makeGame(std::string(1, static_cast<char>('A' + i % 5)) + "00");
        char name[32];
        std::snprintf(name, sizeof name, "twic%04d.zip", i);
        testing::writeFile((folder / name).string(), testing::zipArchive({{"twic.pgn", game}}));
        all += game;
    }
    testing::ProcessOptions options;
    options.workingDir = dir.path().string();
    options.beforeExec = [] {
        const rlimit limit{kWeeklyZips / 10, kWeeklyZips / 10};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    };
    const testing::ProcessResult result = testing::runProcess(
        QUORVANE_BINARY, {"twic", std::to_string(kWeeklyZips), "all.pgn"}, options);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(dir.file("all.pgn")), all);
}

// Between the load and the outputs: a file rewritten (same size, same time), renamed, removed
// or added, and the run ends as for one changed input, writing nothing.
TEST(FolderInput, AChangeToTheFolderDuringTheRunIsTheChangedInputMessage) {
    const struct {
        const char* what;
        std::function<void(const fs::path&)> change;
    } cases[] = {
        {"rewritten",
         [](const fs::path& folder) {
             std::string text = readFile((folder / "b.pgn").string());
             char& letter = text[text.find("[ECO \"") + 6];
             letter = letter == 'A' ? 'B' : 'A';
             testing::writeFile((folder / "b.pgn").string(), text);
         }},
        {"renamed", [](const fs::path& folder) { fs::rename(folder / "b.pgn", folder / "c.pgn"); }},
        {"removed", [](const fs::path& folder) { fs::remove(folder / "b.pgn"); }},
        {"added",
         [](const fs::path& folder) {
             testing::writeFile((folder / "0.pgn.gz").string(),
                                testing::gzipCompress(makeGame("A00")));
         }},
        {"archive member rewritten",
         [](const fs::path& folder) {
             testing::writeFile((folder / "d.zip").string(),
                                testing::zipArchive({{"in.pgn", games(3, 4)}}));
         }},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path folder = dir.path() / "games";
        ASSERT_TRUE(writeFolder(folder, {{"a.pgn", games(3, 0), asIs},
                                         {"b.pgn", games(3, 1), asIs},
                                         {"d.zip", games(3, 2), [](const std::string& t) {
                                              return testing::zipArchive({{"in.pgn", t}});
                                          }}}));
        std::ostringstream out;
        std::ostringstream err;
        GamePool pool([] { return kClock; }, out, err);
        ASSERT_TRUE(pool.load(folder.string())) << err.str();
        c.change(folder);
        EXPECT_FALSE(pool.select(dir.file("out.pgn"), 9)) << c.what;
        EXPECT_EQ(err.str(), "Input file " + folder.string() + " has changed since it was loaded\n")
            << c.what;
        EXPECT_FALSE(fs::exists(dir.file("out.pgn"))) << c.what;
    }
}

// No output is written over a file of the collection, under any of its names.
TEST(FolderInput, AnOutputOverOneOfItsFilesIsRefused) {
    TempDir dir;
    const fs::path folder = dir.path() / "games";
    ASSERT_TRUE(writeFolder(folder, {{"a.pgn", games(3, 0), asIs}, {"b.pgn", games(3, 1), asIs}}));
    fs::create_symlink(folder / "b.pgn", dir.path() / "link.pgn");
    for (const std::string& output : {(folder / "b.pgn").string(), dir.file("link.pgn")}) {
        std::ostringstream out;
        std::ostringstream err;
        GamePool pool([] { return kClock; }, out, err);
        ASSERT_TRUE(pool.load(folder.string()));
        EXPECT_FALSE(pool.select(output, 2));
        EXPECT_EQ(err.str(), "Output file " + output + " is the input file\n");
        EXPECT_EQ(readFile((folder / "b.pgn").string()), games(3, 1));
    }
}

// A damaged file of the folder is a read error under its own name; nothing is written.
TEST(FolderInput, ADamagedFileIsAReadErrorUnderItsName) {
    TempDir dir;
    const fs::path folder = dir.path() / "games";
    std::string damaged = testing::gzipCompress(games(40, 0));
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
    ASSERT_TRUE(writeFolder(folder, {{"a.pgn", games(3, 0), asIs}, {"b.pgn.gz", damaged, asIs}}));
    const RunResult run = runOn(folder.string(), dir.path().string());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(
        run.err.starts_with("info string PGN-Parser: file " + folder.string() + "/b.pgn.gz line "))
        << run.err;
    EXPECT_FALSE(run.first);
}

}  // namespace
}  // namespace quorvane
