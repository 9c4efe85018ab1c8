// A frame read front to back in pieces of any size gives the text the frame decoded whole
// gives, and fails where that decoding refuses the frame: a frame cut short, damaged, or
// followed by other bytes before its compressed bytes end.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "input/MemorySource.h"
#include "input/formats/zstd/ZstdContext.h"
#include "input/formats/zstd/ZstdFrameReader.h"
#include "support/Compression.h"

namespace quorvane {
namespace {

struct Reading {
    bool ended = false;  // End after the text, rather than Error
    std::string text;
};

// The first of `frames`, read from `file` `piece` bytes at a time.
Reading readInPieces(ZstdFrameReader& reader, const std::string& file, std::size_t piece) {
    MemorySource compressed(file);
    reader.start(compressed, 0);
    Reading reading;
    std::string out(piece, '\0');
    for (;;) {
        std::size_t count = 0;
        const ReadResult result = reader.next(out.data(), piece, count);
        if (result != ReadResult::Data) {
            reading.ended = result == ReadResult::End;
            EXPECT_EQ(reader.next(out.data(), piece, count), result) << "an end stays";
            return reading;
        }
        EXPECT_GT(count, 0u);
        reading.text.append(out, 0, count);
    }
}

std::vector<std::string> texts() {
    std::mt19937 engine(11);
    std::string noise(2 * kZstdFramePiece + 333, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(engine());
    std::string lines;
    for (int i = 0; lines.size() < 3 * kZstdFramePiece; ++i)
        lines += "[Event \"Game " + std::to_string(i * 7919 % 100003) + "\"]\n1. e4 e5 1-0\n\n";
    return {noise, lines, "1. d4 d5 *\n", ""};
}

TEST(ZstdFrameReader, ReadsTheFrameInPiecesOfAnySize) {
    for (const std::string& text : texts()) {
        const std::string frame = testing::zstdCompress(text);
        const std::string file = "before" + frame + "after";
        const std::vector<ZstdFrame> frames{{6, frame.size(), std::nullopt}};
        ZstdFrameReader reader(frames);
        for (const std::size_t piece :
             {std::size_t{1}, std::size_t{4096}, std::size_t{100000}, text.size() + 1}) {
            if (piece == 1 && text.size() > 10000) continue;
            const Reading reading = readInPieces(reader, file, piece);
            EXPECT_TRUE(reading.ended) << piece;
            EXPECT_EQ(reading.text, text) << piece;
        }
    }
}

TEST(ZstdFrameReader, FailsWhereTheWholeFrameIsRefused) {
    for (const std::string& text : texts()) {
        const std::string frame = testing::zstdCompress(text);
        struct Case {
            const char* what;
            std::string file;
            std::uint64_t size;
        };
        const std::vector<Case> cases{
            {"cut short", frame, frame.size() - 1},
            {"beyond the file's end", frame, frame.size() + 1},
            {"bytes after the frame's end", frame + frame, frame.size() + 1},
        };
        for (const Case& each : cases) {
            const std::vector<ZstdFrame> frames{{0, each.size, std::nullopt}};
            ZstdFrameReader reader(frames);
            EXPECT_FALSE(readInPieces(reader, each.file, 4096).ended) << each.what;
        }
        // A byte changed anywhere: the frame read in pieces ends as the whole frame decodes,
        // and gives no more than its text once it fails.
        for (const std::size_t at : {std::size_t{0}, std::size_t{5}, frame.size() / 3,
                                     frame.size() / 2, frame.size() - 5, frame.size() - 1}) {
            std::string damaged = frame;
            damaged[at] = static_cast<char>(damaged[at] ^ 0x5a);
            ZstdContext context;
            std::string whole(text.size() + 1, '\0');
            std::size_t decoded = 0;
            const bool decodes = context.decodeFrame(damaged.data(), damaged.size(), whole.data(),
                                                     whole.size(), decoded);
            const std::vector<ZstdFrame> frames{{0, damaged.size(), std::nullopt}};
            ZstdFrameReader reader(frames);
            const Reading reading = readInPieces(reader, damaged, 4096);
            EXPECT_EQ(reading.ended, decodes) << "byte " << at << " of " << frame.size();
            if (decodes) {
                EXPECT_EQ(reading.text, whole.substr(0, decoded));
            }
        }
        // And the reader still reads a sound frame after a damaged one.
        const std::vector<ZstdFrame> frames{{0, frame.size(), std::nullopt}};
        ZstdFrameReader reader(frames);
        std::string damaged = frame;
        damaged[frame.size() / 2] ^= 0x33;
        readInPieces(reader, damaged, 4096);
        EXPECT_EQ(readInPieces(reader, frame, 4096).text, text);
    }
}

}  // namespace
}  // namespace quorvane
