// Finding the frames of a Zstandard file from its headers: every frame of a chain, pzstd's
// skippable frames and their sizes, and every way a file fails to be a chain of frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/MemorySource.h"
#include "input/ZstdFrames.h"
#include "support/Compression.h"

namespace quorvane {
namespace {

using testing::FrameLayout;
using testing::zstdCompress;
using testing::zstdFramesAt;
using testing::zstdSkippableFrame;

// Text that compresses into several blocks: lines that differ.
std::string sampleText(std::size_t lines) {
    std::string text;
    // The product taken modulo 100003, a prime, gives a different number for each i below 100003,
    // so no two lines of these texts match: 0 gives 0, 1 gives 7919, 13 gives 102947 - 100003 =
    // 2944.
    for (std::size_t i = 0; i < lines; ++i)
        text += "[Event \"round " + std::to_string(i * 7919 % 100003) + "\"]\n";
    return text;
}

// The optional is empty when the bytes are no chain of frames; an empty file gives a vector with
// no frames, which counts as success.
std::optional<std::vector<ZstdFrame>> framesOf(const std::string& bytes) {
    MemorySource source(bytes);
    return findZstdFrames(source);
}

TEST(ZstdFrames, StartsLikeZstdForFramesAndSkippableFramesOnly) {
    // Skippable frames have sixteen magics, told apart by the low four bits of their first byte,
    // so 0x50 and 0x5f are the two ends of the range and 0x60 is the first value past it.
    const struct {
        std::string bytes;
        bool zstd;
    } cases[] = {
        {"\x28\xb5\x2f\xfd", true},
        {"\x50\x2a\x4d\x18", true},
        {"\x5f\x2a\x4d\x18", true},
        {"\x60\x2a\x4d\x18", false},
        {"\x28\xb5\x2f", false},
        {"[Event", false},
        {std::string("\x1f\x8b\x08\x00"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(startsLikeZstd(c.bytes.data(), c.bytes.size()), c.zstd) << c.bytes;
}

TEST(ZstdFrames, EveryFrameOfEachLayoutIsFoundWhereItLies) {
    const std::string text = sampleText(40000);
    // Four cuts make five frames, the first and the last of a single byte each.
    const std::vector<std::size_t> cuts = {1, text.size() / 3, text.size() / 2, text.size() - 1};
    for (const FrameLayout layout :
         {FrameLayout::Sized, FrameLayout::Pzstd, FrameLayout::SkippableBetween}) {
        const std::string bytes = zstdFramesAt(text, cuts, layout);
        const std::optional<std::vector<ZstdFrame>> frames = framesOf(bytes);
        ASSERT_TRUE(frames) << static_cast<int>(layout);
        ASSERT_EQ(frames->size(), cuts.size() + 1);
        std::uint64_t decoded = 0;
        for (std::size_t i = 0; i < frames->size(); ++i) {
            const ZstdFrame& frame = (*frames)[i];
            EXPECT_EQ(bytes.substr(frame.offset, 4), "\x28\xb5\x2f\xfd");
            if (i > 0) {
                // At least, not equal: skippable frames may lie between two frames and are not
                // listed themselves.
                EXPECT_GE(frame.offset, (*frames)[i - 1].offset + (*frames)[i - 1].size);
            }
            EXPECT_EQ(frame.contentSize.has_value(), layout != FrameLayout::Pzstd);
            if (frame.contentSize) decoded += *frame.contentSize;
        }
        if (layout != FrameLayout::Pzstd) {
            EXPECT_EQ(decoded, text.size());
        }
        const ZstdFrame& last = frames->back();
        // A skippable frame with no content is 8 bytes, 4 of magic and 4 of size; in this layout
        // one follows the last frame, so that frame ends short of the file's end.
        const std::size_t trailing = layout == FrameLayout::SkippableBetween ? 8 : 0;
        EXPECT_EQ(last.offset + last.size + trailing, bytes.size());
    }
}

// A frame's decoded size as its header states it, in each width that field has: one byte
// (a frame of one segment under 256 bytes), two (256 to 65,791 bytes, stored less 256), four.
// A size read wrong is only a guess proved wrong by the decoding, at the cost of decoding the
// frames again to learn them, so nothing but this shows it.
TEST(ZstdFrames, TheStatedSizeIsReadInEachWidthOfItsField) {
    const std::string text = sampleText(20000);
    const std::vector<std::size_t> sizes = {100, 255, 256, 257, 300, 65791, 65792, 70000};
    std::vector<std::size_t> cuts;
    std::size_t at = 0;
    for (const std::size_t size : sizes)
        cuts.push_back(at += size);
    ASSERT_LT(at, text.size());
    const std::string bytes = zstdFramesAt(text, cuts, FrameLayout::Sized);
    const std::optional<std::vector<ZstdFrame>> frames = framesOf(bytes);
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->size(), sizes.size() + 1);
    std::vector<unsigned> widthFlags;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const ZstdFrame& frame = (*frames)[i];
        EXPECT_EQ(frame.contentSize, sizes[i]) << "frame of " << sizes[i] << " bytes";
        widthFlags.push_back(static_cast<unsigned char>(bytes[frame.offset + 4]) >> 6);
    }
    const std::vector<unsigned> expected = {0, 0, 1, 1, 1, 1, 2, 2};
    EXPECT_EQ(widthFlags, expected) << "the widths the frames were written with";
}

// pzstd's skippable frame gives the next frame's size; one that lies is not believed where
// no frame begins after it, and the blocks are walked instead.
TEST(ZstdFrames, ASkippableFrameThatMisstatesTheSizeIsNotBelieved) {
    const std::string text = sampleText(3000);
    std::string bytes = zstdFramesAt(text, {text.size() / 2}, FrameLayout::Pzstd);
    // Bytes 0 to 7 are the skippable frame's magic and length, and its content, from byte 8, holds
    // the size with the low byte first. A low byte of 255 would wrap to 0, which is still a wrong
    // size.
    bytes[8] = static_cast<char>(bytes[8] + 1);  // the first frame's size, one more
    const std::optional<std::vector<ZstdFrame>> frames = framesOf(bytes);
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->size(), 2U);
    // The first frame follows the 4 + 4 + 4 bytes of the skippable frame.
    EXPECT_EQ(frames->front().offset, 12U);
}

TEST(ZstdFrames, WhatIsNoChainOfFramesGivesNothing) {
    const std::string text = sampleText(3000);
    const std::string frame = zstdCompress(text);
    const std::string two = zstdFramesAt(text, {text.size() / 2}, FrameLayout::Sized);
    std::string reserved = frame;
    // Byte 4, right after the magic, is the frame header descriptor, whose bit 3 must be zero.
    reserved[4] = static_cast<char>(reserved[4] | 0x08);
    std::string hugeWindow = zstdFramesAt(text, {}, FrameLayout::Pzstd);
    // The window byte follows 12 bytes of skippable frame, 4 of magic and 1 of descriptor. Its
    // upper five bits are an exponent added to 10, so 22 gives 2^32. This layout is used because a
    // frame without a content size always has a window byte.
    hugeWindow[12 + 5] = static_cast<char>(22 << 3);  // 2^32 bytes
    std::string mantissaWindow = zstdFramesAt(text, {}, FrameLayout::Pzstd);
    // The exponent alone gives exactly 2 GiB; the low three bits add six eighths of that, making
    // 3.5 GiB, so a check of the exponent alone would miss it.
    mantissaWindow[12 + 5] = static_cast<char>(21 << 3 | 6);  // 2^31 and six eighths more
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut in a block", frame.substr(0, frame.size() / 2)},
        {"cut in the checksum", frame.substr(0, frame.size() - 1)},
        {"cut in the second frame's header", two.substr(0, two.find("\x28\xb5\x2f\xfd", 4) + 5)},
        {"magic only", frame.substr(0, 4)},
        {"other bytes after a frame", frame + "junk"},
        {"a reserved bit", reserved},
        {"a window over 2 GiB", hugeWindow},
        {"a window over 2 GiB by its mantissa", mantissaWindow},
        {"a skippable frame cut short", frame + zstdSkippableFrame(10).substr(0, 12)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(framesOf(c.bytes)) << c.name;
    // The whole skippable frame is accepted after the same frame, so the case above fails for its
    // cut alone.
    EXPECT_TRUE(framesOf(frame + zstdSkippableFrame(10)));
    EXPECT_TRUE(framesOf(""));
}

}  // namespace
}  // namespace quorvane
