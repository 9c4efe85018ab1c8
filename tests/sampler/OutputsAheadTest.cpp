// The outputs of a run written ahead of their turn (selectAll on a file) against the same
// pairs served one at a time by select(), each copy made in its turn: the same standard
// output, standard error, result and files left, with their permission bits, for runs that
// succeed and for every way a pair can fail, within the first outputs written ahead and
// beyond them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "copy/PreparedOutput.h"
#include "sampler/GamePool.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;

constexpr std::int64_t kClock = 1234567890;

struct Outcome {
    bool served = false;
    std::string out;
    std::string err;
    // Everything in the folder but the input: content and permission bits.
    std::map<std::string, std::pair<std::string, unsigned>> files;

    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << "served " << outcome.served << "\n--- out\n"
         << outcome.out << "--- err\n"
         << outcome.err << "--- " << outcome.files.size() << " files:";
    for (const auto& [name, file] : outcome.files)
        *out << " " << name << " (" << file.first.size() << " bytes, " << std::oct << file.second
             << std::dec << ")";
}

// Files a case puts in the folder before the run: name, content, permission bits.
struct Existing {
    std::string name;
    std::string content;
    mode_t mode = 0644;
};

enum class Serving { Ahead, OneByOne };

// `D/` in a name stands for the run's folder, `IN` for its input. `beforeServing` runs after
// the load.
Outcome serve(Serving serving, const std::string& input, const std::vector<SampleRequest>& pairs,
              const std::vector<Existing>& existing = {},
              const std::function<void(const std::string&)>& beforeServing = {}) {
    TempDir dir;
    const std::string inputPath = dir.write("games.pgn", input);
    for (const Existing& file : existing) {
        ::chmod(dir.write(file.name, file.content).c_str(), file.mode);
    }
    std::vector<SampleRequest> requests;
    for (SampleRequest request : pairs) {
        if (request.outputFile == "IN") request.outputFile = inputPath;
        if (request.outputFile.starts_with("D/"))
            request.outputFile = dir.file(request.outputFile.substr(2));
        requests.push_back(request);
    }
    std::ostringstream out;
    std::ostringstream err;
    GamePool pool([] { return kClock; }, out, err);
    EXPECT_TRUE(pool.load(inputPath));
    if (beforeServing) beforeServing(inputPath);
    Outcome outcome;
    if (serving == Serving::Ahead) {
        outcome.served = pool.selectAll(requests);
    } else {
        outcome.served = true;
        for (const SampleRequest& request : requests) {
            if (!pool.select(request.outputFile, request.count)) {
                outcome.served = false;
                break;
            }
        }
    }
    outcome.out = out.str();
    outcome.err = err.str();
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        if (entry.path() == inputPath) continue;
        struct stat status {};
        ::lstat(entry.path().c_str(), &status);
        const std::string content = entry.is_symlink()        ? "<link>"
                                    : entry.is_regular_file() ? readFile(entry.path().string())
                                                              : "<dir>";
        outcome.files[entry.path().filename().string()] = {content, status.st_mode & 07777};
    }
    // The folder's name differs between the two runs.
    for (std::string* text : {&outcome.out, &outcome.err}) {
        for (std::size_t at; (at = text->find(dir.path().string())) != std::string::npos;)
            text->replace(at, dir.path().string().size(), "D");
    }
    return outcome;
}

void expectServedAlike(const std::string& input, const std::vector<SampleRequest>& pairs,
                       const std::vector<Existing>& existing, const std::string& name) {
    const Outcome oneByOne = serve(Serving::OneByOne, input, pairs, existing);
    EXPECT_EQ(serve(Serving::Ahead, input, pairs, existing), oneByOne) << name;
}

TEST(OutputsAhead, GiveWhatServingOnePairAtATimeGives) {
    const std::string text = testing::mixedCollection(150);
    const std::vector<Existing> existing = {{"kept.pgn", "old sample\n", 0640},
                                            {"later.pgn", "later sample\n", 0600}};
    const struct {
        const char* name;
        std::vector<SampleRequest> pairs;
    } cases[] = {
        {"all served", {{"D/a.pgn", 10}, {"D/b.pgn", 1}, {"D/c.pgn", 25}, {"D/d.pgn", 7}}},
        {"every game", {{"D/a.pgn", 75}, {"D/b.pgn", 75}}},
        {"existing outputs replaced", {{"D/kept.pgn", 4}, {"D/later.pgn", 9}}},
        {"a count of 0", {{"D/a.pgn", 10}, {"D/b.pgn", 0}, {"D/kept.pgn", 5}}},
        {"a negative count", {{"D/a.pgn", 3}, {"D/kept.pgn", -4}}},
        {"not enough games", {{"D/a.pgn", 70}, {"D/b.pgn", 90}, {"D/kept.pgn", 15}}},
        {"the input as an output", {{"D/a.pgn", 5}, {"IN", 5}, {"D/kept.pgn", 5}}},
        {"an output named twice", {{"D/a.pgn", 5}, {"D/b.pgn", 6}, {"D/a.pgn", 7}}},
        {"an output named twice, in other spellings",
         {{"D/a.pgn", 5}, {"D/./a.pgn", 6}, {"D/later.pgn", 7}}},
        {"an output that cannot be opened",
         {{"D/a.pgn", 5}, {"D/missing/b.pgn", 5}, {"D/kept.pgn", 5}}},
        {"an output that is a folder", {{"D/a.pgn", 5}, {"D/", 5}, {"D/kept.pgn", 5}}},
        {"a device among the outputs", {{"D/a.pgn", 5}, {"/dev/null", 5}, {"D/b.pgn", 5}}},
    };
    for (const auto& c : cases)
        expectServedAlike(text, c.pairs, existing, c.name);
}

// More pairs than are written ahead at once, failing within the first window, at its edge,
// beyond it, or not at all.
TEST(OutputsAhead, FollowServingOnePairAtATimeBeyondTheOutputsWrittenAhead) {
    const std::string text = testing::mixedCollection(150);
    const std::size_t pairs = kOutputsAhead + 4;
    for (const std::size_t failing : {std::size_t{2}, kOutputsAhead, kOutputsAhead + 2, pairs}) {
        std::vector<SampleRequest> requests;
        std::vector<Existing> existing;
        for (std::size_t i = 0; i < pairs; ++i) {
            const std::string name = "out" + std::to_string(i) + ".pgn";
            requests.push_back({"D/" + name, i == failing ? 0 : 3});
            existing.push_back({name, "sample " + std::to_string(i) + "\n"});
        }
        expectServedAlike(text, requests, existing, "failing pair " + std::to_string(failing));
    }
}

// An output too large to be written ahead is written in its turn, with the outputs after it
// written ahead again.
TEST(OutputsAhead, ALargeOutputIsWrittenInItsTurn) {
    std::string text = testing::mixedCollection(5);
    while (text.size() <= 3 * kOutputAheadBytes / 2)
        text += text;
    const std::uint64_t games = text.size() / testing::mixedCollection(5).size() * 5;
    const std::int32_t most = static_cast<std::int32_t>(games) - 20;
    expectServedAlike(text, {{"D/a.pgn", 5}, {"D/large.pgn", most}, {"D/b.pgn", 5}, {"D/c.pgn", 5}},
                      {}, "a large output among small ones");
}

// The input written to after the load: each way refuses the copy with the same message.
TEST(OutputsAhead, AnInputChangedAfterTheLoadIsRefusedAlike) {
    const std::string text = testing::mixedCollection(150);
    const auto append = [](const std::string& input) {
        std::ofstream(input, std::ios::app) << "\n";
    };
    const std::vector<SampleRequest> pairs = {{"D/a.pgn", 5}, {"D/b.pgn", 5}};
    const Outcome oneByOne = serve(Serving::OneByOne, text, pairs, {}, append);
    EXPECT_NE(oneByOne.err.find("has changed since it was loaded"), std::string::npos);
    EXPECT_EQ(serve(Serving::Ahead, text, pairs, {}, append), oneByOne);
}

// Sets up a run whose first output is a FIFO and whose second, `D/b.pgn`, is a link to x.pgn:
// a reader of the FIFO leads the link to y.pgn instead before it lets the first output be
// written, once the second is being written ahead (a temporary file shows beside x.pgn) when
// `waitForAhead`. The reader is left in `reader`.
std::function<void(const std::string&)> relinkDuringTheFirstTurn(std::thread& reader,
                                                                 bool waitForAhead) {
    return [&reader, waitForAhead](const std::string& input) {
        const fs::path dir = fs::path(input).parent_path();
        ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
        fs::create_symlink("x.pgn", dir / "b.pgn");
        reader = std::thread([dir, waitForAhead] {
            // The temporary file of the output written ahead may be put away again before it
            // is seen (the FIFO's turn is not written ahead, and outputs after such a turn are
            // put away); the wait is bounded so that the FIFO's writer is never left waiting.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (waitForAhead && testing::temporaryFilesIn(dir).empty() &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::yield();
            }
            fs::create_symlink("y.pgn", dir / "b.pgn.new");
            fs::rename(dir / "b.pgn.new", dir / "b.pgn");
            const int fifo = ::open((dir / "fifo").c_str(), O_RDONLY | O_CLOEXEC);
            char buffer[4096];
            while (fifo >= 0 && ::read(fifo, buffer, sizeof buffer) > 0) {
            }
            if (fifo >= 0) ::close(fifo);
        });
    };
}

// An output written ahead whose name leads elsewhere by its turn is written again in its turn,
// to where the name now leads; the file it was written ahead for keeps its bytes.
TEST(OutputsAhead, AnOutputWhoseNameNowLeadsElsewhereIsWrittenAgainInItsTurn) {
    const std::string text = testing::mixedCollection(150);
    const std::vector<Existing> existing = {{"x.pgn", "x before\n"}, {"y.pgn", "y before\n"}};
    const std::vector<SampleRequest> pairs = {{"D/fifo", 3}, {"D/b.pgn", 5}};
    std::thread reader;
    const Outcome oneByOne =
        serve(Serving::OneByOne, text, pairs, existing, relinkDuringTheFirstTurn(reader, false));
    reader.join();
    EXPECT_TRUE(oneByOne.served) << oneByOne.err;
    EXPECT_EQ(oneByOne.files.at("x.pgn").first, "x before\n");
    EXPECT_NE(oneByOne.files.at("y.pgn").first, "y before\n");
    const Outcome ahead =
        serve(Serving::Ahead, text, pairs, existing, relinkDuringTheFirstTurn(reader, true));
    reader.join();
    EXPECT_EQ(ahead, oneByOne);
}

}  // namespace
}  // namespace quorvane
