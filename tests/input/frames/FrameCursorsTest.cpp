// How much FrameCursors decodes: readers that go forward through frames, each in its own or
// several in one, decode each frame once; a reader that steps back a little is served from
// the bytes kept; the cursors let go are the ones with least to lose; and a frame that
// decodes to another size than it was given fails before any byte past its end is read.
// Frames here are plain text, "decoded" by a copy that is counted.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "input/MemorySource.h"
#include "input/frames/FrameCursors.h"

namespace quorvane {
namespace {

constexpr std::size_t kFrames = 6;
constexpr std::size_t kFrameSize = 3 * kCursorPieceBytes + 1234;

struct Counts {
    std::vector<std::size_t> decoded = std::vector<std::size_t>(kFrames);
    std::vector<int> starts = std::vector<int>(kFrames);
};

class CopyingReader final : public FrameReader {
  public:
    CopyingReader(const std::vector<std::string>& frames, Counts& counts)
        : frames_(frames), counts_(counts) {}

    void start(ByteSource&, std::size_t frame) override {
        frame_ = frame;
        at_ = 0;
        ++counts_.starts[frame];
    }
    ReadResult next(char* out, std::size_t capacity, std::size_t& count) override {
        const std::string& text = frames_[frame_];
        count = std::min(capacity, text.size() - at_);
        std::memcpy(out, text.data() + at_, count);
        at_ += count;
        counts_.decoded[frame_] += count;
        return count == 0 ? ReadResult::End : ReadResult::Data;
    }

  private:
    const std::vector<std::string>& frames_;
    Counts& counts_;
    std::size_t frame_ = 0;
    std::size_t at_ = 0;
};

class CopyingCodec final : public FrameCodec {
  public:
    CopyingCodec(const std::vector<std::string>& frames, Counts& counts)
        : frames_(frames), counts_(counts) {}

    std::size_t frameCount() const override { return frames_.size(); }
    bool decodeFrame(ByteSource&, std::size_t, char*, std::size_t, std::size_t&) override {
        return false;
    }
    std::optional<std::uint64_t> countDecodedBytes(ByteSource&, std::size_t,
                                                   std::vector<char>&) override {
        return std::nullopt;
    }
    std::unique_ptr<FrameReader> frameReader() const override {
        return std::make_unique<CopyingReader>(frames_, counts_);
    }
    std::unique_ptr<ByteSource> streamReader(ByteSource&) const override { return nullptr; }

  private:
    const std::vector<std::string>& frames_;
    Counts& counts_;
};

std::string frameText(std::size_t frame, std::size_t size = kFrameSize) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + (i * 7 + frame) % 26);
    return text;
}

struct Fixture {
    explicit Fixture(std::size_t most) {
        for (std::size_t frame = 0; frame < kFrames; ++frame)
            frames.push_back(frameText(frame));
        cursors = std::make_unique<FrameCursors>(codec, compressed, most);
    }

    // Up to `size` bytes of `frame` from `within` on, as one read of the cursors answers.
    std::string readOnce(std::size_t frame, std::uint64_t within, std::size_t size,
                         std::uint64_t frameSize = kFrameSize) {
        std::string bytes(size, '\0');
        std::size_t count = 0;
        result = cursors->readAt(frame, frameSize, within, bytes.data(), size, count);
        bytes.resize(count);
        return bytes;
    }
    // The same, read on to `size` bytes or the frame's end, or until a read fails.
    std::string read(std::size_t frame, std::uint64_t within, std::size_t size,
                     std::uint64_t frameSize = kFrameSize) {
        std::string bytes;
        while (bytes.size() < size && within + bytes.size() < frameSize) {
            const std::string got =
                readOnce(frame, within + bytes.size(), size - bytes.size(), frameSize);
            if (result != ReadResult::Data) break;
            bytes += got;
        }
        return bytes;
    }
    std::string expected(std::size_t frame, std::uint64_t within, std::size_t size) const {
        return frames[frame].substr(static_cast<std::size_t>(within), size);
    }

    std::vector<std::string> frames;
    Counts counts;
    CopyingCodec codec{frames, counts};
    MemorySource compressed{std::string_view()};
    std::unique_ptr<FrameCursors> cursors;
    ReadResult result = ReadResult::Data;
};

// Reads of many sizes, the small ones served from pieces and the large ones decoded straight
// into the reader's buffer, interleaved over two frames.
TEST(FrameCursors, ReadersGoingForwardDecodeEachFrameOnce) {
    Fixture fixture(2);
    const std::vector<std::size_t> sizes{
        1, 100, kCursorPieceBytes - 1, kCursorPieceBytes, 2 * kCursorPieceBytes + 5, 7};
    std::uint64_t at[2] = {0, 0};
    for (std::size_t turn = 0; at[0] < kFrameSize || at[1] < kFrameSize; ++turn) {
        const std::size_t frame = turn % 2 == 0 ? 1 : 4;
        std::uint64_t& within = at[turn % 2];
        if (within >= kFrameSize) continue;
        const std::size_t size = sizes[turn / 2 % sizes.size()];
        const std::string got = fixture.readOnce(frame, within, size);
        ASSERT_EQ(fixture.result, ReadResult::Data);
        ASSERT_FALSE(got.empty());
        ASSERT_TRUE(got == fixture.expected(frame, within, got.size())) << within;
        within += got.size();
    }
    for (const std::size_t frame : {1, 4}) {
        EXPECT_EQ(fixture.counts.starts[frame], 1) << frame;
        EXPECT_EQ(fixture.counts.decoded[frame], kFrameSize) << frame;
    }
}

// A reader that steps back within the last piece it was given is served from it; one that
// steps back further starts the frame again.
TEST(FrameCursors, AStepBackIsServedFromTheBytesKept) {
    Fixture fixture(1);
    const std::uint64_t end = 2 * kCursorPieceBytes + 100;
    EXPECT_TRUE(fixture.read(2, 0, end) == fixture.expected(2, 0, end));
    EXPECT_TRUE(fixture.read(2, end - 50, 500) == fixture.expected(2, end - 50, 500));
    EXPECT_EQ(fixture.counts.starts[2], 1);
    EXPECT_TRUE(fixture.read(2, 10, 20) == fixture.expected(2, 10, 20));
    EXPECT_EQ(fixture.counts.starts[2], 2);
}

// With room for two cursors: a reader halfway through frame 0, another that reads frame 1 to
// its end, and reads of the first bytes of frames 2 to 5 (across a load's cuts). The cursor
// let go each time is never the one halfway through its frame.
TEST(FrameCursors, TheCursorsLetGoAreThoseWithLeastToLose) {
    Fixture fixture(2);
    const std::uint64_t half = kFrameSize / 2;
    EXPECT_TRUE(fixture.read(0, 0, half) == fixture.expected(0, 0, half));
    EXPECT_TRUE(fixture.read(1, 0, kFrameSize) == fixture.expected(1, 0, kFrameSize));
    for (std::size_t frame = 2; frame < kFrames; ++frame)
        EXPECT_TRUE(fixture.read(frame, 0, 100) == fixture.expected(frame, 0, 100));
    EXPECT_TRUE(fixture.read(0, half, kFrameSize) == fixture.expected(0, half, kFrameSize - half));
    EXPECT_EQ(fixture.counts.starts[0], 1);
    EXPECT_EQ(fixture.counts.decoded[0], kFrameSize);
}

// A frame taken to be shorter or longer than its text: no read gets a byte past where it was
// taken to end, and once it fails, every read of it fails, also of bytes read before.
TEST(FrameCursors, AFrameOfAnotherSizeFailsBeforeItsEnd) {
    for (const std::int64_t wrongBy :
         {std::int64_t{-1}, std::int64_t{1}, -static_cast<std::int64_t>(kCursorPieceBytes)}) {
        Fixture fixture(2);
        const auto size =
            static_cast<std::uint64_t>(static_cast<std::int64_t>(kFrameSize) + wrongBy);
        const std::uint64_t lastPiece = size - size % kCursorPieceBytes;
        EXPECT_TRUE(fixture.read(3, 0, 100, size) == fixture.expected(3, 0, 100));
        EXPECT_TRUE(fixture.read(3, lastPiece - 10, 5, size) ==
                    fixture.expected(3, lastPiece - 10, 5));
        EXPECT_EQ(fixture.read(3, lastPiece, 10, size), "") << wrongBy;
        EXPECT_EQ(fixture.result, ReadResult::Error);
        EXPECT_EQ(fixture.read(3, 0, 100, size), "");
        EXPECT_EQ(fixture.result, ReadResult::Error);
        // The other frames read on, and forgetting lets the frame be read again.
        EXPECT_TRUE(fixture.read(4, 0, 100) == fixture.expected(4, 0, 100));
        fixture.cursors->forget();
        EXPECT_TRUE(fixture.read(3, 0, 100) == fixture.expected(3, 0, 100));
    }
}

// The frames reads stopped inside are decoded on to their ends when asked, once each: a frame
// taken to be longer than its text then fails, though every byte read of it was sound.
TEST(FrameCursors, TheFramesLeftHalfwayAreFinishedWhenAsked) {
    for (const std::uint64_t lastSize : {kFrameSize, kFrameSize + 1}) {
        Fixture fixture(2);
        EXPECT_TRUE(fixture.read(0, 0, kFrameSize) == fixture.expected(0, 0, kFrameSize));
        EXPECT_TRUE(fixture.read(2, 0, 100) == fixture.expected(2, 0, 100));
        EXPECT_TRUE(fixture.read(3, 0, 100, lastSize) == fixture.expected(3, 0, 100));
        EXPECT_EQ(fixture.cursors->finishFramesLeftHalfway(), lastSize == kFrameSize);
        EXPECT_EQ(fixture.counts.decoded[0], kFrameSize);
        EXPECT_EQ(fixture.counts.decoded[2], kFrameSize);
        EXPECT_EQ(fixture.counts.starts[2], 1);
        EXPECT_EQ(fixture.cursors->finishFramesLeftHalfway(), lastSize == kFrameSize)
            << "asked again";
        EXPECT_EQ(fixture.counts.decoded[2], kFrameSize);
    }
}

}  // namespace
}  // namespace quorvane
