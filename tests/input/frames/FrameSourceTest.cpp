// How often FrameSource decodes a frame: a frame a reader stopped inside stays while other
// readers finish theirs, the bytes kept around an offset serve a second reader there
// without decoding its frame again, and the text's start kept from learning the frames' sizes
// serves the first bytes. Frames here are plain text, "decoded" by a copy that is
// counted.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "input/MemorySource.h"
#include "input/frames/FrameSource.h"

namespace quorvane {
namespace {

constexpr std::size_t kFrames = 12;
constexpr std::size_t kFrameSize = 3000;

class CountingCodec final : public FrameCodec {
  public:
    CountingCodec(const std::vector<std::string>& frames, std::vector<int>& decodes)
        : frames_(frames), decodes_(decodes) {}

    std::size_t frameCount() const override { return frames_.size(); }
    bool decodeFrame(ByteSource&, std::size_t frame, char* out, std::size_t capacity,
                     std::size_t& decoded) override {
        ++decodes_[frame];
        if (frames_[frame].size() > capacity) return false;
        std::memcpy(out, frames_[frame].data(), frames_[frame].size());
        decoded = frames_[frame].size();
        return true;
    }
    std::optional<std::uint64_t> countDecodedBytes(ByteSource&, std::size_t frame,
                                                   std::vector<char>& scratch) override {
        ++decodes_[frame];
        scratch.assign(frames_[frame].begin(), frames_[frame].end());
        return frames_[frame].size();
    }
    std::unique_ptr<ByteSource> streamReader(ByteSource&) const override { return nullptr; }

  private:
    const std::vector<std::string>& frames_;
    std::vector<int>& decodes_;
};

struct CountedFrames {
    std::vector<std::string> frames;
    std::vector<int> decodes = std::vector<int>(kFrames);
    std::unique_ptr<FrameSource> source;
};

std::unique_ptr<CountedFrames> countedFrames(unsigned threads, std::string textStart = {}) {
    auto counted = std::make_unique<CountedFrames>();
    FrameSizes sizes;
    for (std::size_t i = 0; i < kFrames; ++i) {
        counted->frames.push_back(std::string(kFrameSize, static_cast<char>('a' + i)));
        sizes.sizes.push_back(kFrameSize);
    }
    sizes.textStart.assign(textStart.begin(), textStart.end());
    counted->source = std::make_unique<FrameSource>(
        std::make_unique<MemorySource>(std::string_view()),
        std::make_unique<CountingCodec>(counted->frames, counted->decodes), sizes, threads);
    return counted;
}

std::string readAt(ByteSource& source, std::uint64_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    std::size_t count = 0;
    EXPECT_EQ(source.readAt(offset, bytes.data(), size, count), ReadResult::Data);
    bytes.resize(count);
    return bytes;
}

// One reader halfway through frame 0 while another reads every other frame to its end: the
// finished frames are let go, not the one the first reader will come back to.
TEST(FrameSource, AFrameReadHalfwayStaysWhileOthersAreFinished) {
    const std::unique_ptr<CountedFrames> counted = countedFrames(1);
    ByteSource& source = *counted->source;
    EXPECT_EQ(readAt(source, 0, kFrameSize / 2), std::string(kFrameSize / 2, 'a'));
    for (std::size_t frame = 1; frame < kFrames; ++frame)
        EXPECT_EQ(readAt(source, frame * kFrameSize, kFrameSize), counted->frames[frame]);
    EXPECT_EQ(readAt(source, kFrameSize / 2, kFrameSize / 2), std::string(kFrameSize / 2, 'a'));
    EXPECT_EQ(counted->decodes[0], 1);
}

// A reader going front to back through fewer frames than are kept: each frame it has passed
// gives its memory to the next, and one read again is decoded again, to the same bytes. The
// frames that a positional read took whole before it got there are not let go before it does.
TEST(FrameSource, AFrameReadThroughGivesItsMemoryToTheNext) {
    const std::unique_ptr<CountedFrames> counted = countedFrames(kFrames);
    ByteSource& source = *counted->source;
    EXPECT_EQ(readAt(source, 0, kFrameSize), counted->frames[0]);
    EXPECT_EQ(readAt(source, kFrameSize, kFrameSize), counted->frames[1]);
    std::string text;
    char chunk[1000];
    for (std::size_t count = 0; source.read(chunk, sizeof chunk, count) == ReadResult::Data;)
        text.append(chunk, count);
    std::string frames;
    for (const std::string& frame : counted->frames)
        frames += frame;
    EXPECT_EQ(text, frames);
    EXPECT_EQ(counted->decodes[0], 1);
    EXPECT_EQ(counted->decodes[1], 1);
    for (std::size_t frame = 0; frame < kFrames; ++frame)
        EXPECT_EQ(readAt(source, frame * kFrameSize, kFrameSize), counted->frames[frame]);
    EXPECT_EQ(counted->decodes[0], 2);
}

// The bytes from the start of a cut's frame to a chunk past the cut are kept, once that frame
// is decoded, for as long as the cuts stand.
TEST(FrameSource, TheStartOfACutsFrameIsKeptAround) {
    const std::unique_ptr<CountedFrames> counted = countedFrames(1);
    ByteSource& source = *counted->source;
    FramedInput& frames = *source.framed();
    const std::uint64_t cut = 5 * kFrameSize + 100;
    frames.keepAround({cut});
    EXPECT_EQ(readAt(source, cut, kFrameSize - 100), std::string(kFrameSize - 100, 'f'));
    for (std::size_t frame = 6; frame < kFrames; ++frame)
        readAt(source, frame * kFrameSize, kFrameSize);
    EXPECT_EQ(readAt(source, 5 * kFrameSize, 200), std::string(200, 'f'));
    EXPECT_EQ(counted->decodes[5], 1);

    frames.keepAround({});
    for (std::size_t frame = 6; frame < kFrames; ++frame)
        readAt(source, frame * kFrameSize, kFrameSize);
    EXPECT_EQ(readAt(source, 5 * kFrameSize, 200), std::string(200, 'f'));
    EXPECT_EQ(counted->decodes[5], 2);
}

// The first bytes, kept when the first frame was decoded for its size, are read without
// decoding it again, and a read that goes past them stops where they end.
TEST(FrameSource, TheKeptTextStartServesTheFirstBytes) {
    const std::unique_ptr<CountedFrames> counted = countedFrames(1, std::string(100, 'a'));
    ByteSource& source = *counted->source;
    EXPECT_EQ(readAt(source, 10, 50), std::string(50, 'a'));
    EXPECT_EQ(readAt(source, 60, kFrameSize), std::string(40, 'a'));
    EXPECT_EQ(counted->decodes[0], 0);
    EXPECT_EQ(readAt(source, 100, kFrameSize), std::string(kFrameSize - 100, 'a'));
    EXPECT_EQ(counted->decodes[0], 1);
}

// Learning the sizes keeps the text's first bytes only when the first frame is among the
// frames decoded, and no more than kKeptTextStart of them.
TEST(FrameSource, LearningTheSizesKeepsTheTextStartOfTheFirstFrameOnly) {
    std::vector<std::string> frames;
    for (std::size_t i = 0; i < 3; ++i)
        frames.push_back(std::string(kKeptTextStart + 10, static_cast<char>('a' + i)));
    std::vector<int> decodes(frames.size());
    CountingCodec codec(frames, decodes);
    MemorySource compressed{std::string_view()};
    struct Case {
        std::vector<std::size_t> decoded;
        std::string textStart;
    };
    for (const Case& each :
         {Case{{0, 2}, std::string(kKeptTextStart, 'a')}, Case{{1, 2}, std::string()}}) {
        std::vector<std::uint64_t> sizes;
        std::vector<char> textStart;
        ASSERT_TRUE(learnFrameSizes(codec, compressed, each.decoded, 2, sizes, &textStart));
        EXPECT_EQ(std::string(textStart.begin(), textStart.end()), each.textStart);
        EXPECT_EQ(sizes[2], kKeptTextStart + 10);
    }
}

}  // namespace
}  // namespace quorvane
