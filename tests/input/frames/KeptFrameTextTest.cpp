// The text a load reads from frames, kept for later reads: read by parts on several threads as
// a load reads it, every later read anywhere gives the frames' text, from the copy without
// decoding a frame where the whole text is kept, from the copy and the frames where part of it
// is, and from the frames alone wherever the copy cannot be made.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "input/MemorySource.h"
#include "input/frames/FrameSource.h"
#include "input/frames/KeptFrameText.h"
#include "support/SourceText.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

using testing::readAll;
using testing::readRange;
using testing::TempDir;

// Frames of plain text, "decoded" by a copy that is counted; one frame may be made to fail.
class CountingCodec final : public FrameCodec {
  public:
    CountingCodec(const std::vector<std::string>& frames, std::atomic<int>& decodes,
                  std::size_t failing)
        : frames_(frames), decodes_(decodes), failing_(failing) {}

    std::size_t frameCount() const override { return frames_.size(); }
    bool decodeFrame(ByteSource&, std::size_t frame, char* out, std::size_t capacity,
                     std::size_t& decoded) override {
        ++decodes_;
        if (frame == failing_ || frames_[frame].size() > capacity) return false;
        std::memcpy(out, frames_[frame].data(), frames_[frame].size());
        decoded = frames_[frame].size();
        return true;
    }
    std::optional<std::uint64_t> countDecodedBytes(ByteSource&, std::size_t frame,
                                                   std::vector<char>& scratch) override {
        scratch.assign(frames_[frame].begin(), frames_[frame].end());
        return frames_[frame].size();
    }
    std::unique_ptr<ByteSource> streamReader(ByteSource&) const override { return nullptr; }

  private:
    const std::vector<std::string>& frames_;
    std::atomic<int>& decodes_;
    std::size_t failing_;
};

// Frames of uneven sizes, so that frame ends, stripe ends and the files' turns all fall at
// different offsets; every line says where it is.
struct Frames {
    explicit Frames(std::size_t failing = SIZE_MAX) {
        std::mt19937 engine(7);
        std::size_t line = 0;
        for (int frame = 0; frame < 32; ++frame) {
            std::string bytes;
            const std::size_t size = 40000 + engine() % 100000;
            while (bytes.size() < size)
                bytes +=
                    "line " + std::to_string(line++) + " of frame " + std::to_string(frame) + "\n";
            text += bytes;
            frames.push_back(std::move(bytes));
            sizes.sizes.push_back(frames.back().size());
        }
        source = std::make_unique<FrameSource>(
            std::make_unique<MemorySource>(std::string_view()),
            std::make_unique<CountingCodec>(frames, decodes, failing), sizes, 4);
    }

    std::vector<std::string> frames;
    std::string text;
    FrameSizes sizes;
    std::atomic<int> decodes = 0;
    std::unique_ptr<FrameSource> source;
};

// A load's parts: `parts` threads each read their share front to back at offsets, in reads of
// uneven sizes, a little past their end as a part reads into the next one's first game.
void readAsALoad(ByteSource& source, std::size_t size, unsigned parts) {
    std::vector<std::thread> threads;
    for (unsigned part = 0; part < parts; ++part) {
        threads.emplace_back([&source, size, parts, part] {
            std::mt19937 engine(part);
            std::uint64_t at = size * part / parts;
            const std::uint64_t end =
                std::min<std::uint64_t>(size, size * (part + 1) / parts + 3000);
            std::vector<char> buffer(200000);
            while (at < end) {
                std::size_t count = 0;
                const std::size_t wanted = 1 + engine() % buffer.size();
                if (source.readAt(at, buffer.data(), wanted, count) != ReadResult::Data) return;
                at += count;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
}

// Ranges anywhere, on several threads at once.
void expectEveryRangeReads(ByteSource& source, const std::string& text) {
    std::vector<std::thread> threads;
    std::atomic<int> wrong = 0;
    for (unsigned t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 engine(100 + t);
            for (int i = 0; i < 150; ++i) {
                const std::size_t offset = engine() % text.size();
                const std::size_t size =
                    1 + engine() % std::min<std::size_t>(text.size() - offset, 700000);
                if (readRange(source, offset, size) != text.substr(offset, size)) ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    char byte = 0;
    std::size_t count = 0;
    EXPECT_EQ(source.readAt(text.size(), &byte, 1, count), ReadResult::End);
}

TEST(KeptFrameText, ReadWholeByALoadItServesEveryLaterReadWithoutDecodingAFrame) {
    for (const std::size_t writers : {std::size_t{1}, std::size_t{3}, kKeptTextWriters}) {
        SCOPED_TRACE(writers);
        TempDir folder;
        Frames frames;
        ASSERT_GT(frames.text.size(), 8 * kKeptTextStripe) << "the stripes go round the files";
        KeptFrameText kept(std::move(frames.source), folder.path().string(), UINT64_MAX, writers);
        EXPECT_FALSE(kept.readsAgainCheaply()) << "asked before the load, nothing is decided";
        readAsALoad(kept, frames.text.size(), 5);
        EXPECT_TRUE(kept.readsAgainCheaply());
        EXPECT_TRUE(kept.readsAtInParallel());
        EXPECT_TRUE(kept.keepsWholeText());
        frames.decodes = 0;
        expectEveryRangeReads(kept, frames.text);
        ReadResult last = ReadResult::Data;
        EXPECT_EQ(readAll(kept, 77777, last), frames.text);
        EXPECT_EQ(last, ReadResult::End);
        EXPECT_EQ(frames.decodes.load(), 0);
    }
}

// A load that read only part of the text (it stopped, say): the parts kept are read from the
// copy, the rest from the frames, and a read across both gives the text.
TEST(KeptFrameText, PartOfTheTextKeptServesThatPartAndTheFramesTheRest) {
    TempDir folder;
    Frames frames;
    const std::size_t size = frames.text.size();
    KeptFrameText kept(std::move(frames.source), folder.path().string());
    std::vector<char> buffer(size);
    std::size_t count = 0;
    for (const auto& [from, to] : {std::pair{std::size_t{0}, size / 5}, {size / 2, size * 3 / 4}}) {
        for (std::size_t at = from; at < to; at += count)
            ASSERT_EQ(kept.readAt(at, buffer.data(), to - at, count), ReadResult::Data);
    }
    EXPECT_FALSE(kept.readsAgainCheaply());
    EXPECT_FALSE(kept.keepsWholeText());
    const std::map<std::uint64_t, std::uint64_t> ranges = kept.keptRanges();
    ASSERT_FALSE(ranges.empty());
    EXPECT_EQ(ranges.begin()->first, 0u);
    EXPECT_LE(ranges.rbegin()->second, size * 3 / 4);
    frames.decodes = 0;
    EXPECT_EQ(readRange(kept, 1000, size / 5 - 2000), frames.text.substr(1000, size / 5 - 2000));
    EXPECT_EQ(frames.decodes.load(), 0) << "read from the copy";
    expectEveryRangeReads(kept, frames.text);
    EXPECT_GT(frames.decodes.load(), 0) << "the rest read from the frames";
}

// Wherever the text cannot be kept, the frames serve every read, as if there were no copy.
TEST(KeptFrameText, WhereTheTextCannotBeKeptTheFramesServeEveryRead) {
    TempDir folder;
    const struct {
        const char* what;
        std::string folder;
        std::uint64_t most;
        std::size_t failing;
        bool settle;
    } cases[] = {
        {"no room for the text", folder.path().string(), 100000, SIZE_MAX, false},
        {"no temporary folder", folder.file("missing"), UINT64_MAX, SIZE_MAX, false},
        {"a frame that fails", folder.path().string(), UINT64_MAX, 17, false},
        {"the frames' sizes found anew", folder.path().string(), UINT64_MAX, SIZE_MAX, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Frames frames(c.failing);
        const std::string text = frames.text;
        KeptFrameText kept(std::move(frames.source), c.folder, c.most);
        readAsALoad(kept, text.size(), 3);
        if (c.settle) kept.framed()->settleSize();
        EXPECT_FALSE(kept.readsAgainCheaply());
        EXPECT_TRUE(kept.keptRanges().empty());
        if (c.failing != SIZE_MAX) continue;
        frames.decodes = 0;
        expectEveryRangeReads(kept, text);
        EXPECT_GT(frames.decodes.load(), 0);
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "nothing left in the folder";
}

}  // namespace
}  // namespace quorvane
