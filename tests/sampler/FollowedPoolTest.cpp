// The sparse load, with its shuffle followed and its games found again, against the full load:
// the same standard output, standard error, results and files, under a fixed clock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "input/FileSource.h"
#include "input/ForwardingSource.h"
#include "input/spool/SpoolSource.h"
#include "load/ParallelIndexer.h"
#include "load/SparseParallelLoad.h"
#include "os/UnlinkedFile.h"
#include "sampler/GamePool.h"
#include "sampler/LoadWay.h"
#include "support/Compression.h"
#include "support/CorpusManifest.h"
#include "support/FedPipe.h"
#include "support/FixedClock.h"
#include "support/RandomPgnText.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::fixedClock;
using testing::readFile;
using testing::TempDir;

struct Outcome {
    bool loaded = false;
    bool served = false;
    std::string out;
    std::string err;
    std::map<std::string, std::string> files;  // everything in the folder but the input

    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << "loaded " << outcome.loaded << ", served " << outcome.served << "\n--- out\n"
         << outcome.out << "--- err\n"
         << outcome.err << "--- " << outcome.files.size() << " files:";
    for (const auto& [name, content] : outcome.files)
        *out << " " << name << " (" << content.size() << " bytes)";
}

enum class Serving { Ahead, OneByOne };

struct PoolRun {
    std::string input;  // the input file's bytes
    std::string inputName = "games.pgn";
    std::vector<SampleRequest> pairs;  // `D/` in a name stands for the run's folder, `IN` the input
    Serving serving = Serving::Ahead;
    std::function<void(const std::string&)> afterLoad = {};
    bool piped = false;  // the input's bytes through a pipe, read as standard input
};

Outcome serve(LoadWay way, const PoolRun& run) {
    TempDir dir;
    const std::string inputPath = dir.write(run.inputName, run.input);
    std::vector<SampleRequest> requests;
    for (SampleRequest request : run.pairs) {
        if (request.outputFile == "IN") request.outputFile = inputPath;
        if (request.outputFile.starts_with("D/"))
            request.outputFile = dir.file(request.outputFile.substr(2));
        requests.push_back(request);
    }
    std::ostringstream out;
    std::ostringstream err;
    GamePool pool(fixedClock, out, err, way);
    Outcome outcome;
    std::optional<testing::FedPipe> pipe;
    if (run.piped) {
        pipe.emplace(run.input, 1000);
        outcome.loaded =
            pool.load(std::make_unique<SpoolSource>(pipe->release(), temporaryFolder()), "-");
    } else {
        outcome.loaded = pool.load(inputPath);
    }
    EXPECT_EQ(pool.loadedSparsely(), way == LoadWay::Sparse);
    if (run.afterLoad) run.afterLoad(inputPath);
    if (run.serving == Serving::Ahead) {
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
        outcome.files[entry.path().filename().string()] =
            entry.is_regular_file() ? readFile(entry.path().string()) : "<not a file>";
    }
    for (std::string* text : {&outcome.out, &outcome.err}) {
        for (std::size_t at; (at = text->find(dir.path().string())) != std::string::npos;)
            text->replace(at, dir.path().string().size(), "D");
    }
    return outcome;
}

void expectBothWaysAlike(const PoolRun& run, const std::string& name) {
    const Outcome full = serve(LoadWay::Full, run);
    EXPECT_EQ(serve(LoadWay::Sparse, run), full) << name;
}

std::vector<SampleRequest> manyPairs(int outputs, int firstCount) {
    std::vector<SampleRequest> pairs;
    for (int i = 0; i < outputs; ++i)
        pairs.push_back({"D/out" + std::to_string(i) + ".pgn", firstCount + (i * 7) % 13});
    return pairs;
}

TEST(FollowedPool, ServesWhatTheFullLoadServesForEveryWayAPairEnds) {
    const std::string text = testing::mixedCollection(150);
    const struct {
        const char* name;
        std::vector<SampleRequest> pairs;
    } cases[] = {
        {"all served", {{"D/a.pgn", 10}, {"D/b.pgn", 1}, {"D/c.pgn", 25}, {"D/d.pgn", 7}}},
        {"every game", {{"D/a.pgn", 75}, {"D/b.pgn", 75}}},
        {"many outputs", manyPairs(20, 1)},
        {"a count of 0", {{"D/a.pgn", 10}, {"D/b.pgn", 0}, {"D/c.pgn", 5}}},
        {"a negative count", {{"D/a.pgn", 3}, {"D/c.pgn", -4}}},
        {"past the pool", {{"D/a.pgn", 70}, {"D/b.pgn", 90}, {"D/c.pgn", 15}}},
        {"far past the pool", {{"D/a.pgn", 2147483647}}},
        {"the input as an output", {{"D/a.pgn", 5}, {"IN", 5}, {"D/c.pgn", 5}}},
        {"an output named twice", {{"D/a.pgn", 5}, {"D/b.pgn", 6}, {"D/a.pgn", 7}}},
        {"an output that cannot be opened", {{"D/a.pgn", 5}, {"D/missing/b.pgn", 5}}},
    };
    for (const auto& c : cases) {
        for (const Serving serving : {Serving::Ahead, Serving::OneByOne})
            expectBothWaysAlike(PoolRun{text, "games.pgn", c.pairs, serving}, c.name);
    }
}

TEST(FollowedPool, ServesWhatTheFullLoadServesOnRandomTextsWithRefusedGames) {
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
        testing::RandomPgnText random(seed);
        const PoolRun run{random.text(40),
                          "games.pgn",
                          {{"D/a.pgn", 3}, {"D/b.pgn", 9}, {"D/c.pgn", 40}},
                          seed % 2 == 0 ? Serving::Ahead : Serving::OneByOne};
        expectBothWaysAlike(run, "seed " + std::to_string(seed));
    }
}

// Through a pipe, both ways take the input in and scan its parts as they arrive; the games are
// found again in the copy the pipe was spooled to.
TEST(FollowedPool, ServesWhatTheFullLoadServesThroughAPipe) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        testing::RandomPgnText random(seed + 100);
        PoolRun run{random.text(60), "games.pgn", manyPairs(5, 4),
                    seed % 2 == 0 ? Serving::Ahead : Serving::OneByOne};
        run.piped = true;
        expectBothWaysAlike(run, "seed " + std::to_string(seed));
    }
}

// Compressed inputs are found again by one scan from the start, a file of frames by jumps.
TEST(FollowedPool, ServesWhatTheFullLoadServesFromCompressedInputs) {
    const std::string text = testing::mixedCollection(300);
    const std::vector<SampleRequest> pairs = manyPairs(8, 5);
    expectBothWaysAlike(PoolRun{testing::gzipCompress(text), "games.pgn.gz", pairs}, "gzip");
    expectBothWaysAlike(
        PoolRun{testing::zstdCompress(text, {1000, 5000, 20000}), "games.pgn.zst", pairs},
        "zstd frames");
    expectBothWaysAlike(PoolRun{testing::bzip2Compress(text), "games.pgn.bz2", pairs}, "bzip2");
}

TEST(FollowedPool, RefusesAnInputChangedAfterTheLoadAlike) {
    const auto append = [](const std::string& input) {
        std::ofstream(input, std::ios::app) << "\n";
    };
    const PoolRun run{testing::mixedCollection(150),
                      "games.pgn",
                      {{"D/a.pgn", 5}, {"D/b.pgn", 5}},
                      Serving::OneByOne,
                      append};
    const Outcome full = serve(LoadWay::Full, run);
    EXPECT_NE(full.err.find("has changed since it was loaded"), std::string::npos);
    EXPECT_EQ(serve(LoadWay::Sparse, run), full);
}

TEST(FollowedPool, FailsToWriteAlike) {
    if (!testing::devFullIsWritable()) GTEST_SKIP() << "cannot write to " << testing::kDevFull;
    const PoolRun run{testing::mixedCollection(150),
                      "games.pgn",
                      {{"D/a.pgn", 5}, {testing::kDevFull, 5}, {"D/c.pgn", 5}}};
    expectBothWaysAlike(run, "a full device");
}

// Groups of more than 64 Ki games each: the shuffle's draws are replayed from kept states in
// stretches, and one pair at a time follows the shuffle back again for each pair, replaying
// every kept state once a pair.
TEST(FollowedPool, ServesWhatTheFullLoadServesFromGroupsBeyondOneStretchOfDraws) {
    std::string text;
    const std::string letters = "ABCDE";
    for (int i = 0; i < 360'000; ++i) {
        text += "[White \"w\"][Black \"b\"][Result \"1-0\"][ECO \"";
        text += letters[static_cast<std::size_t>(i * 3 % 5)];
        text += "0" + std::to_string(i % 10) + "\"]1-0\n";
    }
    std::vector<SampleRequest> pairs = manyPairs(12, 3);
    pairs.push_back({"D/large.pgn", 5000});
    expectBothWaysAlike(PoolRun{text, "games.pgn", pairs, Serving::OneByOne}, "one by one");
}

TEST(FollowedPool, ServesWhatTheFullLoadServesOnEveryCorpusFile) {
    const fs::path corpus = testing::corpusDir();
    if (corpus.empty()) GTEST_SKIP() << "no corpus";
    for (const std::string& file : testing::corpusFiles(corpus)) {
        const PoolRun run{readFile((corpus / file).string()),
                          "games.pgn",
                          {{"D/a.pgn", 1}, {"D/b.pgn", 50}, {"D/c.pgn", 1000}}};
        expectBothWaysAlike(run, file);
    }
}

// The way is chosen by the memory the full load's ranges would take.
TEST(FollowedPool, GoesSparseWhenTheRangesWouldTakeMoreThanAQuarterOfTheMemory) {
    const std::uint64_t gib = std::uint64_t{1} << 30;
    // 1 GiB of games: about 48 MiB of ranges at 24 bytes a game of 512 bytes.
    EXPECT_FALSE(loadsSparsely(gib, 1 * gib));
    EXPECT_TRUE(loadsSparsely(gib, 128 << 20));
    EXPECT_TRUE(loadsSparsely(100 * gib, 8 * gib));
    EXPECT_FALSE(loadsSparsely(std::nullopt, gib));
    EXPECT_FALSE(loadsSparsely(gib, std::nullopt));
    // Unless the games to be chosen would take more than the ranges: all 2 million of them.
    EXPECT_TRUE(loadsSparsely(gib, 128 << 20, 1000));
    EXPECT_FALSE(loadsSparsely(gib, 128 << 20, 2'000'000));
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

struct RecordingObserver final : LoadObserver {
    std::vector<std::uint64_t> games;
    int ended = 0;
    std::string errWhenEnded;
    const std::ostringstream* err = nullptr;
    void loading(const LoadStatus& status) override { games.push_back(status.games.value_or(0)); }
    void loaded() override {
        ++ended;
        errWhenEnded = err->str();
    }
};

// A followed load tells its observer what the full load tells, and its diagnostic waits for
// the observer to hear that the load ended.
TEST(FollowedPool, TellsAnObserverAsTheFullLoadDoes) {
    TempDir dir;
    const std::string games = testing::mixedCollection(40);
    const std::string input =
        dir.write("games.pgn", games + "[White \"w\"]\n[Black \"b\"]\n[ECO \"A00\"]\n1-0\n");
    std::string expectedErr;
    for (const LoadWay way : {LoadWay::Full, LoadWay::Sparse}) {
        std::ostringstream out;
        std::ostringstream err;
        RecordingObserver observer;
        observer.err = &err;
        GamePool pool(fixedClock, out, err, way);
        pool.setLoadObserver(&observer);
        EXPECT_FALSE(pool.load(input));
        EXPECT_EQ(observer.ended, 1);
        EXPECT_EQ(observer.errWhenEnded, "");
        ASSERT_FALSE(observer.games.empty());
        EXPECT_EQ(observer.games.front(), 0U);
        EXPECT_LE(observer.games.back(), 40U);
        EXPECT_NE(err.str(), "");
        if (way == LoadWay::Full) expectedErr = err.str();
        EXPECT_EQ(err.str(), expectedErr);
        EXPECT_EQ(pool.totalGames(), 40U);
    }
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// Shows how many bytes a load has read, and lets a reader wait until it has shown some.
class ShownBytes final : public LoadObserver {
  public:
    void loading(const LoadStatus& status) override {
        {
            const std::lock_guard lock(mutex_);
            if (status.inputBytes > 0 && ended_ == 0) shownBeforeTheEnd_ = true;
        }
        shown_.notify_all();
    }
    void loaded() override {
        const std::lock_guard lock(mutex_);
        ++ended_;
    }
    // Waits up to 30 seconds, once, a guard for a load that shows nothing until it ends.
    void waitForSomeBytes() {
        std::unique_lock lock(mutex_);
        if (!shown_.wait_for(lock, std::chrono::seconds(30),
                             [this] { return shownBeforeTheEnd_ || gaveUp_; })) {
            gaveUp_ = true;
        }
    }
    bool shownBeforeTheEnd() {
        const std::lock_guard lock(mutex_);
        return shownBeforeTheEnd_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable shown_;
    bool shownBeforeTheEnd_ = false;
    bool gaveUp_ = false;
    int ended_ = 0;
};

// A file whose reads past its first part wait until the load has shown some of the bytes read
// before them: a load that shows nothing until it ends would wait for ever (or for the guard).
class FileHeldPastItsFirstPart final : public ForwardingSource {
  public:
    FileHeldPastItsFirstPart(std::unique_ptr<FileSource> file, ShownBytes& shown)
        : ForwardingSource(*file), file_(std::move(file)), shown_(shown) {}

    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override {
        return inner().read(buffer, capacity, count);
    }
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override {
        if (offset >= kSparsePartSize) shown_.waitForSomeBytes();
        return inner().readAt(offset, buffer, capacity, count);
    }

  private:
    std::unique_ptr<FileSource> file_;
    ShownBytes& shown_;
};

// The sparse load of a large file, read in parallel parts, shows its bytes as it goes, as the
// full load does, not only once it has ended.
TEST(FollowedPool, ShowsTheProgressOfALoadInParallelParts) {
    testing::RandomPgnText generator(29);
    std::string block;
    for (int i = 0; i < 64; ++i)
        block += generator.goodGame(i % 5 == 0 ? "B1" : "D2");
    TempDir dir;
    const std::string path = dir.file("large.pgn");
    std::uint64_t games = 0;
    {
        std::ofstream out(path, std::ios::binary);
        for (std::uint64_t written = 0; written < kParallelLoadMinimumSize;
             written += block.size(), games += 64)
            out << block;
    }
    ShownBytes shown;
    std::ostringstream out;
    std::ostringstream err;
    GamePool pool(fixedClock, out, err, LoadWay::Sparse);
    pool.setLoadObserver(&shown);
    EXPECT_TRUE(pool.load(
        std::make_unique<FileHeldPastItsFirstPart>(std::make_unique<FileSource>(path), shown),
        path));
    EXPECT_TRUE(shown.shownBeforeTheEnd());
    EXPECT_EQ(pool.totalGames(), games);
    EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace quorvane
