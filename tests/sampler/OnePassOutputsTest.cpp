// The outputs of a compressed input, filled in one pass over it, against the same run on the
// plain file, where each output reads the input for itself: the same standard output,
// standard error, exit status and files left, for runs that succeed and for every way a pair
// can fail, on both sides of the limit of outputs per pass.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "input/RandomAccessInput.h"
#include "sampler/CommandLine.h"
#include "sampler/GamePool.h"
#include "support/Compression.h"
#include "support/FailingSource.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::zstdCompress;

constexpr std::int64_t kClock = 1234567890;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
    std::map<std::string, std::string> files;  // everything in the folder but the input

    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << "status " << outcome.status << "\n--- out\n"
         << outcome.out << "--- err\n"
         << outcome.err << "--- " << outcome.files.size() << " files:";
    for (const auto& [name, content] : outcome.files)
        *out << " " << name << " (" << content.size() << " bytes)";
}

// A fresh folder with the input (plain or compressed) under one name, and the files a case
// puts there first.
class Folder {
  public:
    Folder(const std::string& input, const std::map<std::string, std::string>& existing) {
        input_ = dir_.write("games.pgn", input);
        for (const auto& [name, content] : existing)
            dir_.write(name, content);
    }

    // `D/` in an argument stands for the folder, `IN` for the input.
    std::vector<std::string> resolve(const std::vector<std::string>& arguments) const {
        std::vector<std::string> resolved;
        for (std::string argument : arguments) {
            if (argument == "IN") argument = input_;
            if (argument.starts_with("D/")) argument = dir_.file(argument.substr(2));
            resolved.push_back(argument);
        }
        return resolved;
    }

    Outcome finish(int status, const std::ostringstream& out, const std::ostringstream& err) const {
        Outcome outcome{status, out.str(), err.str(), {}};
        for (const auto& entry : fs::directory_iterator(dir_.path())) {
            if (entry.path() == input_) continue;
            const std::string name = entry.path().filename().string();
            outcome.files[name] =
                entry.is_regular_file() ? readFile(entry.path().string()) : "<dir>";
        }
        // The folder's name differs between the two runs.
        for (std::string* text : {&outcome.out, &outcome.err}) {
            for (std::size_t at; (at = text->find(dir_.path().string())) != std::string::npos;)
                text->replace(at, dir_.path().string().size(), "D");
        }
        return outcome;
    }

  private:
    TempDir dir_;
    std::string input_;
};

// TMPDIR set for the time of a run, and set back after it.
class TemporaryFolderDuring {
  public:
    explicit TemporaryFolderDuring(const std::optional<std::string>& folder) {
        if (!folder) return;
        if (const char* saved = std::getenv("TMPDIR")) saved_ = saved;
        ::setenv("TMPDIR", folder->c_str(), 1);
        active_ = true;
    }
    ~TemporaryFolderDuring() {
        if (!active_) return;
        if (saved_)
            ::setenv("TMPDIR", saved_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

  private:
    bool active_ = false;
    std::optional<std::string> saved_;
};

Outcome runCommand(const std::string& input, const std::vector<std::string>& pairs,
                   const std::map<std::string, std::string>& existing = {},
                   const std::optional<std::string>& temporaryFolder = std::nullopt) {
    Folder folder(input, existing);
    std::vector<std::string> arguments{"quorvane", "IN"};
    arguments.insert(arguments.end(), pairs.begin(), pairs.end());
    arguments = folder.resolve(arguments);
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    std::ostringstream out;
    std::ostringstream err;
    int status = -1;
    {
        TemporaryFolderDuring during(temporaryFolder);
        status = runQuorvane(static_cast<int>(argv.size()), argv.data(), out, err,
                             [] { return kClock; });
    }
    return folder.finish(status, out, err);
}

TEST(OnePassOutputs, GiveWhatOneReadPerOutputGives) {
    const std::string text = testing::mixedCollection(120);
    const std::string compressed = zstdCompress(text, {text.size() / 2});
    const std::map<std::string, std::string> existing = {{"kept.pgn", "old sample\n"}};
    const struct {
        const char* name;
        std::vector<std::string> pairs;
    } cases[] = {
        {"all served", {"10", "D/a.pgn", "1", "D/b.pgn", "25", "D/c.pgn", "7", "D/d.pgn"}},
        {"every game", {"60", "D/a.pgn", "60", "D/b.pgn"}},
        {"a count of 0", {"10", "D/a.pgn", "0", "D/b.pgn", "5", "D/kept.pgn"}},
        {"a negative count", {"3", "D/a.pgn", "-4", "D/kept.pgn"}},
        {"not enough games", {"50", "D/a.pgn", "60", "D/b.pgn", "15", "D/kept.pgn"}},
        {"the input as an output", {"5", "D/a.pgn", "5", "IN", "5", "D/kept.pgn"}},
        {"an output named twice", {"5", "D/a.pgn", "6", "D/b.pgn", "7", "D/a.pgn"}},
        {"an output that cannot be opened",
         {"5", "D/a.pgn", "5", "D/missing/b.pgn", "5", "D/kept.pgn"}},
        {"an output that is a folder", {"5", "D/a.pgn", "5", "D/", "5", "D/kept.pgn"}},
        {"an output that is a device", {"5", "/dev/null", "5", "D/a.pgn"}},
        {"an existing output replaced", {"4", "D/kept.pgn"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runCommand(compressed, c.pairs, existing), runCommand(text, c.pairs, existing))
            << c.name;
    }
    if (testing::devFullIsWritable()) {
        const std::vector<std::string> pairs = {"5",         "D/a.pgn", "5",
                                                "/dev/full", "5",       "D/kept.pgn"};
        const Outcome plain = runCommand(text, pairs, existing);
        EXPECT_NE(plain.err.find("Error writing file /dev/full"), std::string::npos) << plain.err;
        EXPECT_EQ(runCommand(compressed, pairs, existing), plain) << "a full disk";
    }
}

// Passes hold up to kOutputsPerPass outputs: runs of one more pair than that, failing in the
// first pass, at its last pair, in the second, or not at all.
TEST(OnePassOutputs, FollowTheSequentialRunAcrossPasses) {
    const std::string text = testing::mixedCollection(120);
    const std::string compressed = zstdCompress(text);
    const std::size_t pairs = kOutputsPerPass + 1;
    for (const std::size_t failing :
         {std::size_t{3}, kOutputsPerPass - 1, kOutputsPerPass, pairs}) {
        std::vector<std::string> arguments;
        for (std::size_t i = 0; i < pairs; ++i) {
            arguments.push_back(i == failing ? "0" : "1");
            arguments.push_back("D/out" + std::to_string(i) + ".pgn");
        }
        const Outcome plain = runCommand(text, arguments);
        EXPECT_EQ(runCommand(compressed, arguments), plain) << "failing pair " << failing;
        EXPECT_EQ(plain.status, failing < pairs ? 1 : 0);
    }
}

// The second pass decodes the input from its start again: its outputs ask for games from all
// over the input, which is made of several frames, after a first pass that went to its end.
TEST(OnePassOutputs, TheSecondPassDecodesTheWholeInputAgain) {
    const std::string text = testing::mixedCollection(400);
    const std::string compressed =
        zstdCompress(text, {text.size() / 5, text.size() / 5, text.size() / 5});
    std::vector<std::string> arguments;
    for (std::size_t i = 0; i < kOutputsPerPass + 3; ++i) {
        arguments.push_back(i < kOutputsPerPass ? "2" : "60");
        arguments.push_back("D/out" + std::to_string(i) + ".pgn");
    }
    const Outcome plain = runCommand(text, arguments);
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(runCommand(compressed, arguments), plain);
}

// Without a temporary folder to hold the outputs' bytes, each output reads the input again.
TEST(OnePassOutputs, NeedNoTemporaryFolder) {
    const std::string text = testing::mixedCollection(120);
    const std::string compressed = zstdCompress(text);
    const std::vector<std::string> pairs = {"10", "D/a.pgn", "30", "D/b.pgn", "0", "D/c.pgn"};
    const Outcome plain = runCommand(text, pairs);
    EXPECT_EQ(runCommand(compressed, pairs, {}, "/nonexistent/quorvane-test"), plain);
}

// bzip2 blocks and Zstandard frames: the text the load decodes is kept for the copies of the
// chosen games, or, with no temporary folder to keep it in, decoded again; the outputs are
// the same.
TEST(OnePassOutputs, FramesKeptOrDecodedAgainGiveTheSameOutputs) {
    const std::string text = testing::mixedCollection(600);
    std::vector<std::size_t> pieces;
    for (std::size_t at = 0; at < text.size(); at += 37000)
        pieces.push_back(std::min<std::size_t>(37000, text.size() - at));
    std::vector<std::string> pairs;
    for (int i = 0; i < 10; ++i) {
        pairs.push_back(std::to_string(5 + 11 * i));
        pairs.push_back("D/out" + std::to_string(i) + ".pgn");
    }
    const Outcome plain = runCommand(text, pairs);
    EXPECT_EQ(plain.status, 0) << plain.err;
    for (const std::string& compressed :
         {testing::bzip2CompressInBlocks(text, pieces, 1), zstdCompress(text, pieces)}) {
        EXPECT_EQ(runCommand(compressed, pairs), plain);
        EXPECT_EQ(runCommand(compressed, pairs, {}, "/nonexistent/quorvane-test"), plain);
    }
}

// The input of the copies as a source that says it is costly to read again, so that its
// outputs are filled in one pass, and otherwise reads as the source it wraps.
class ReadInOnePass final : public ByteSource, public RandomAccessInput {
  public:
    explicit ReadInOnePass(std::unique_ptr<ByteSource> inner) : inner_(std::move(inner)) {}
    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override {
        return inner_->read(buffer, capacity, count);
    }
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override {
        return inner_->readAt(offset, buffer, capacity, count);
    }
    std::optional<FileIdentity> identity() const override { return inner_->identity(); }
    const RandomAccessInput* randomAccess() const override { return this; }
    bool readsAgainCheaply() const override { return false; }

  private:
    std::unique_ptr<ByteSource> inner_;
};

// An input whose copies fail from some byte on: the outputs whose games lie before it are
// written, and the run stops at the first that needs a byte past it, as the sequential run
// does.
TEST(OnePassOutputs, StopAtTheFirstOutputThatCannotBeReadAsTheSequentialRunDoes) {
    const std::string text = testing::mixedCollection(120);
    for (const std::uint64_t failAt : {std::uint64_t{0}, text.size() / 3, 2 * text.size() / 3}) {
        std::vector<std::pair<std::string, std::string>> runs;
        for (const bool onePass : {false, true}) {
            TempDir dir;
            std::unique_ptr<ByteSource> source = std::make_unique<testing::FailingSource>(
                text, testing::FailingSource::kNever, failAt);
            if (onePass) source = std::make_unique<ReadInOnePass>(std::move(source));
            std::ostringstream out;
            std::ostringstream err;
            GamePool pool([] { return kClock; }, out, err);
            ASSERT_TRUE(pool.load(std::move(source), "games.pgn"));
            std::vector<SampleRequest> requests;
            for (int i = 0; i < 6; ++i)
                requests.push_back({dir.file("out" + std::to_string(i) + ".pgn"), 2 + i});
            const bool served = pool.selectAll(requests);
            std::string files;
            for (int i = 0; i < 6; ++i) {
                const std::string path = dir.file("out" + std::to_string(i) + ".pgn");
                files += fs::exists(path) ? readFile(path) : "<none>\n";
            }
            std::string messages = out.str() + "--\n" + err.str();
            for (std::size_t at; (at = messages.find(dir.path().string())) != std::string::npos;)
                messages.replace(at, dir.path().string().size(), "D");
            runs.emplace_back(std::to_string(served) + messages, files);
        }
        EXPECT_EQ(runs[1], runs[0]) << "reads failing from byte " << failAt;
        EXPECT_NE(runs[0].first.find("Error reading file games.pgn"), std::string::npos)
            << "reads failing from byte " << failAt;
        if (failAt == 2 * text.size() / 3) {
            EXPECT_TRUE(runs[0].second.starts_with("[Event")) << "the first output is written";
        }
    }
}

// A compressed input rewritten after the load is noticed at the first output, as the
// sequential run notices it; nothing is written.
TEST(OnePassOutputs, NoticeAnInputChangedSinceTheLoad) {
    const std::string text = testing::mixedCollection(120);
    for (const bool compressed : {false, true}) {
        TempDir dir;
        const std::string input = dir.write("games.pgn", compressed ? zstdCompress(text) : text);
        std::ostringstream out;
        std::ostringstream err;
        GamePool pool([] { return kClock; }, out, err);
        ASSERT_TRUE(pool.load(input));
        dir.write("games.pgn", compressed ? zstdCompress(text + text) : text + text);
        const std::vector<SampleRequest> requests = {{dir.file("a.pgn"), 3},
                                                     {dir.file("b.pgn"), 3}};
        EXPECT_FALSE(pool.selectAll(requests));
        EXPECT_TRUE(
            err.str().ends_with("Input file " + input + " has changed since it was loaded\n"))
            << err.str();
        EXPECT_EQ(out.str().find("b.pgn"), std::string::npos) << "the run stops at the first pair";
        EXPECT_FALSE(fs::exists(dir.file("b.pgn")));
    }
}

}  // namespace
}  // namespace quorvane
