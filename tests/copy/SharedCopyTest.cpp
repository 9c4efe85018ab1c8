// copyGameRangesToEach against copyGameRanges output by output: the same bytes for every
// target whatever the chunk size, and, when the input fails or ends early, the same result for
// each target as its own copy would have had.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "copy/GameCopy.h"
#include "input/MemorySource.h"
#include "output/OutputFile.h"
#include "output/ScratchFile.h"
#include "support/FailingSource.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

using testing::readFile;
using testing::TempDir;

// Lines of different lengths, some with CRLF, a lone CR, and a last line without a line feed.
std::string input() {
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 13), 'x');
        text += i % 4 == 0 ? "\r\n" : (i % 17 == 0 ? "\r" : "\n");
    }
    return text + "last";
}

// The input cut into ranges at line starts, one past its end for the last.
std::vector<GameSpan> ranges(const std::string& text) {
    std::vector<GameSpan> spans;
    std::uint64_t begin = 0;
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) {
        if (at % 3 == 0) continue;  // some ranges hold several lines
        spans.push_back({begin, at + 1});
        begin = at + 1;
    }
    spans.push_back({begin, text.size() + 1});
    return spans;
}

// The ranges dealt out at random to `targets` outputs, each in up to three sorted runs.
std::vector<std::vector<std::vector<GameSpan>>> deal(const std::vector<GameSpan>& all,
                                                     std::size_t targets, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::vector<std::vector<GameSpan>>> dealt(targets,
                                                          std::vector<std::vector<GameSpan>>(3));
    for (const GameSpan& range : all) {
        if (random() % 5 == 0) continue;  // nobody's
        dealt[random() % targets][random() % 3].push_back(range);
    }
    return dealt;
}

std::vector<std::span<const GameSpan>> views(const std::vector<std::vector<GameSpan>>& runs) {
    return {runs.begin(), runs.end()};
}

struct TargetCopy {
    CopyResult result;
    std::string bytes;
};

std::string written(ScratchFile& scratch, const TempDir& dir) {
    const std::string path = dir.file("scratch.out");
    OutputFile output(path);
    EXPECT_TRUE(scratch.copyTo(output));
    EXPECT_TRUE(output.commit());
    return readFile(path);
}

std::vector<TargetCopy> copyEachAlone(ByteSource& source,
                                      const std::vector<std::vector<std::vector<GameSpan>>>& dealt,
                                      std::size_t chunkSize, const TempDir& dir) {
    std::vector<TargetCopy> copies;
    for (const auto& runs : dealt) {
        const std::string path = dir.file("alone.out");
        OutputFile output(path);
        const auto runViews = views(runs);
        const CopyResult result = copyGameRanges(source, runViews, output, chunkSize);
        EXPECT_TRUE(output.commit());
        copies.push_back({result, readFile(path)});
    }
    return copies;
}

std::vector<TargetCopy> copyAllAtOnce(ByteSource& source,
                                      const std::vector<std::vector<std::vector<GameSpan>>>& dealt,
                                      std::size_t chunkSize, const TempDir& dir) {
    std::vector<std::vector<std::span<const GameSpan>>> runViews;
    std::vector<std::unique_ptr<ScratchFile>> scratch;
    std::vector<CopyTarget> targets;
    for (const auto& runs : dealt) {
        runViews.push_back(views(runs));
        scratch.push_back(std::make_unique<ScratchFile>(dir.path().string()));
    }
    for (std::size_t t = 0; t < dealt.size(); ++t)
        targets.push_back({runViews[t], scratch[t].get()});
    copyGameRangesToEach(source, targets, chunkSize);
    std::vector<TargetCopy> copies;
    for (std::size_t t = 0; t < dealt.size(); ++t) {
        TargetCopy copy{targets[t].result, ""};
        if (copy.result == CopyResult::Copied) copy.bytes = written(*scratch[t], dir);
        copies.push_back(copy);
    }
    return copies;
}

void expectSame(const std::vector<TargetCopy>& shared, const std::vector<TargetCopy>& alone,
                const std::string& what) {
    ASSERT_EQ(shared.size(), alone.size());
    for (std::size_t t = 0; t < shared.size(); ++t) {
        EXPECT_EQ(shared[t].result, alone[t].result) << what << ", target " << t;
        if (alone[t].result == CopyResult::Copied) {
            EXPECT_EQ(shared[t].bytes, alone[t].bytes) << what << ", target " << t;
        }
    }
}

TEST(SharedCopy, EachTargetGetsWhatItsOwnCopyWrites) {
    const std::string text = input();
    const std::vector<GameSpan> all = ranges(text);
    TempDir dir;
    for (const std::size_t targets : {std::size_t{1}, std::size_t{2}, std::size_t{7}}) {
        for (const std::size_t chunkSize :
             {std::size_t{1}, std::size_t{3}, std::size_t{64}, kChunkSize}) {
            const auto dealt =
                deal(all, targets, static_cast<std::uint32_t>(targets * 31 + chunkSize));
            MemorySource source(text);
            const auto shared = copyAllAtOnce(source, dealt, chunkSize, dir);
            const auto alone = copyEachAlone(source, dealt, chunkSize, dir);
            expectSame(
                shared, alone,
                std::to_string(targets) + " targets, chunks of " + std::to_string(chunkSize));
            for (const TargetCopy& copy : shared)
                EXPECT_EQ(copy.result, CopyResult::Copied);
        }
    }
}

TEST(SharedCopy, AFailingOrShortenedInputFailsOnlyTheTargetsThatNeedItsBytes) {
    const std::string text = input();
    const std::vector<GameSpan> all = ranges(text);
    TempDir dir;
    for (const std::uint64_t cut : {std::uint64_t{0}, std::uint64_t{100}, text.size() / 2,
                                    text.size() - 2, std::uint64_t{text.size()}}) {
        auto dealt = deal(all, 5, static_cast<std::uint32_t>(cut));
        // Target 0 keeps to the first quarter, so that a cut after it leaves it whole.
        for (auto& run : dealt[0]) {
            std::erase_if(run, [&](const GameSpan& range) { return range.end > text.size() / 4; });
        }
        testing::FailingSource failing(text, testing::FailingSource::kNever, cut);
        const auto shared = copyAllAtOnce(failing, dealt, 64, dir);
        expectSame(shared, copyEachAlone(failing, dealt, 64, dir),
                   "read error at " + std::to_string(cut));
        if (cut == text.size() / 2) {
            EXPECT_EQ(shared[0].result, CopyResult::Copied);
            EXPECT_EQ(shared[1].result, CopyResult::ReadError);
        }
        const std::string shortened = text.substr(0, cut);
        MemorySource shorter(shortened);
        expectSame(copyAllAtOnce(shorter, dealt, 64, dir), copyEachAlone(shorter, dealt, 64, dir),
                   "input ending at " + std::to_string(cut));
    }
}

// Bytes in memory whose positional reads fail only where they start within [from, to): a bad
// patch of a disk, with good bytes on both sides.
class BadPatchSource final : public ByteSource {
  public:
    BadPatchSource(std::string bytes, std::uint64_t from, std::uint64_t to)
        : bytes_(std::move(bytes)), from_(from), to_(to) {}
    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override {
        return memory_.read(buffer, capacity, count);
    }
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override {
        count = 0;
        if (offset >= from_ && offset < to_) return ReadResult::Error;
        // A read reaching into the patch stops short of it, as a disk's read before a bad block.
        const std::size_t room =
            offset < from_
                ? static_cast<std::size_t>(std::min<std::uint64_t>(capacity, from_ - offset))
                : capacity;
        return memory_.readAt(offset, buffer, room, count);
    }
    std::optional<FileIdentity> identity() const override { return std::nullopt; }

  private:
    std::string bytes_;
    MemorySource memory_{bytes_};
    std::uint64_t from_;
    std::uint64_t to_;
};

// A target whose range read failed stays failed, though its later ranges read well; the
// targets that need no byte of the bad patch are whole.
TEST(SharedCopy, ATargetWhoseRangeReadFailedStaysFailedWhenALaterRangeReadsWell) {
    const std::string text = input();
    const std::vector<GameSpan> all = ranges(text);
    TempDir dir;
    const std::uint64_t from = text.size() / 3;
    const std::uint64_t to = from + 40;
    for (const std::size_t chunkSize : {std::size_t{16}, std::size_t{64}, kChunkSize}) {
        SCOPED_TRACE(chunkSize);
        // Target 0 takes every range but the last, so that it has ranges on both sides of the
        // patch; target 1 the last.
        const std::vector<std::vector<std::vector<GameSpan>>> dealt = {
            {std::vector<GameSpan>(all.begin(), all.end() - 1), {}, {}}, {{all.back()}, {}, {}}};
        BadPatchSource source(text, from, to);
        const auto shared = copyAllAtOnce(source, dealt, chunkSize, dir);
        expectSame(shared, copyEachAlone(source, dealt, chunkSize, dir), "a bad patch");
        EXPECT_EQ(shared[0].result, CopyResult::ReadError);
        EXPECT_EQ(shared[1].result, CopyResult::Copied);
    }
}

}  // namespace
}  // namespace quorvane
