// A frame decoded from its compressed bytes read a piece at a time gives what the frame
// decoded at once gives: the same text, and the same refusal of a frame that is cut short,
// damaged, or larger than the room for it.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "input/MemorySource.h"
#include "input/formats/zstd/ZstdContext.h"
#include "support/Compression.h"

namespace quorvane {
namespace {

struct Decoding {
    bool decodes = false;
    std::string text;
};

Decoding atOnce(const std::string& frame, std::size_t capacity) {
    ZstdContext context;
    std::string out(capacity, '\0');
    std::size_t decoded = 0;
    Decoding result;
    result.decodes = context.decodeFrame(frame.data(), frame.size(), out.data(), capacity, decoded);
    if (result.decodes) result.text = out.substr(0, decoded);
    return result;
}

Decoding inPieces(ZstdContext& context, const std::string& file, std::uint64_t offset,
                  std::uint64_t size, std::size_t capacity) {
    MemorySource compressed(file);
    std::string out(capacity, '\0');
    std::size_t decoded = 0;
    Decoding result;
    result.decodes = context.decodeFrameAt(compressed, offset, size, out.data(), capacity, decoded);
    if (result.decodes) result.text = out.substr(0, decoded);
    return result;
}

// Text that compresses to more than three pieces, and text that takes less than one.
std::vector<std::string> texts() {
    std::mt19937 engine(7);
    std::string noise(3 * kZstdFramePiece + 1000, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(engine());
    std::string lines;
    for (int i = 0; lines.size() < 5 * kZstdFramePiece; ++i)
        lines += "[Event \"Game " + std::to_string(i * 7919 % 100003) + "\"]\n1. e4 e5 1-0\n\n";
    return {noise, lines, "1. d4 d5 *\n", ""};
}

TEST(ZstdContext, AFrameReadInPiecesDecodesAsAFrameReadWhole) {
    for (const std::string& text : texts()) {
        const std::string frame = testing::zstdCompress(text);
        // The frame among other bytes, read from where it lies.
        const std::string file = "before" + frame + "after";
        ZstdContext context;
        const Decoding whole = inPieces(context, file, 6, frame.size(), text.size());
        ASSERT_TRUE(whole.decodes) << text.size();
        EXPECT_EQ(whole.text, text);
        // The same context again, as the frames of a file reuse it.
        EXPECT_EQ(inPieces(context, file, 6, frame.size(), text.size() + 10).text, text);
        EXPECT_EQ(atOnce(frame, text.size()).text, text);
    }
}

TEST(ZstdContext, AFrameReadInPiecesIsRefusedWhereTheWholeFrameIs) {
    for (const std::string& text : texts()) {
        const std::string frame = testing::zstdCompress(text);
        ZstdContext context;
        if (!text.empty()) {
            EXPECT_FALSE(atOnce(frame, text.size() - 1).decodes);
            EXPECT_FALSE(inPieces(context, frame, 0, frame.size(), text.size() - 1).decodes)
                << "no room for the text";
        }
        EXPECT_FALSE(inPieces(context, frame, 0, frame.size() - 1, text.size()).decodes)
            << "cut short";
        EXPECT_FALSE(inPieces(context, frame, 0, frame.size() + 1, text.size()).decodes)
            << "beyond the file's end";
        EXPECT_FALSE(inPieces(context, frame + frame, 0, frame.size() + 1, text.size()).decodes)
            << "bytes after the frame's end";
        // A byte changed anywhere: the two decodings agree on the outcome and the text.
        for (const std::size_t at : {std::size_t{0}, std::size_t{5}, frame.size() / 3,
                                     frame.size() / 2, frame.size() - 5, frame.size() - 1}) {
            std::string damaged = frame;
            damaged[at] = static_cast<char>(damaged[at] ^ 0x5a);
            const Decoding expected = atOnce(damaged, text.size());
            const Decoding got = inPieces(context, damaged, 0, damaged.size(), text.size());
            EXPECT_EQ(got.decodes, expected.decodes) << "byte " << at << " of " << frame.size();
            EXPECT_EQ(got.text, expected.text) << "byte " << at;
        }
        // And the context still decodes a sound frame after a damaged one.
        EXPECT_EQ(inPieces(context, frame, 0, frame.size(), text.size()).text, text);
    }
}

}  // namespace
}  // namespace quorvane
