// A Zstandard file of several frames, or a bzip2 file of several blocks, loads on several
// threads with exactly the one-thread result on the plain text, whatever the frames cut (a
// tag, a comment, a CRLF, a game), with a bad game far in, on layouts whose frame sizes are
// known, guessed rightly or guessed wrongly; a damaged frame gives what the decoder of the
// stream gives.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "input/FramedInput.h"
#include "input/MemorySource.h"
#include "input/ProgressSource.h"
#include "input/RandomAccessInput.h"
#include "input/ReadAheadSource.h"
#include "input/formats/bzip2/Bzip2Source.h"
#include "input/formats/bzip2/Bzip2Text.h"
#include "input/formats/gzip/GzipText.h"
#include "input/formats/zstd/ZstdSource.h"
#include "input/formats/zstd/ZstdText.h"
#include "input/frames/FrameSource.h"
#include "input/frames/FramedText.h"
#include "load/GameIndexer.h"
#include "load/ParallelIndexer.h"
#include "support/Compression.h"
#include "support/LoadComparison.h"
#include "support/RandomPgnText.h"
#include "support/ReadAtOnceSource.h"

namespace quorvane {
namespace {

using testing::bgzfCompress;
using testing::bzip2CompressInBlocks;
using testing::differenceBetween;
using testing::FrameLayout;
using testing::goodGames;
using testing::loadExactly;
using testing::LoadResult;
using testing::piecesEndingAt;
using testing::ReadAtOnceSource;
using testing::withCrLf;
using testing::zstdFramesAt;

constexpr const char* kName = "input.pgn";

// The frames `findFrames` finds in `compressed`, as a FrameSource for `threads` readers; the
// bytes must outlive the source.
std::unique_ptr<FrameSource> framesOf(const std::string& compressed, unsigned threads,
                                      FrameFinder findFrames) {
    auto source = std::make_unique<MemorySource>(compressed);
    FrameSizes sizes;
    std::unique_ptr<FrameCodec> codec = findFrames(*source, threads, sizes);
    if (!codec) return nullptr;
    return std::make_unique<FrameSource>(std::move(source), std::move(codec), sizes, threads);
}

std::unique_ptr<FrameSource> frameSourceOf(const std::string& compressed, unsigned threads) {
    return framesOf(compressed, threads, zstdFrames);
}

LoadResult loadInParts(ByteSource& source, unsigned threads) {
    LoadResult result;
    std::ostringstream diagnostics;
    const FramedInput* frames = source.framed();
    const std::uint64_t size =
        frames != nullptr ? frames->parallelReadSize().value_or(0) : std::uint64_t{0};
    result.ok =
        indexGamesInParts(source, size, kName, diagnostics, result.groups, threads).complete();
    result.diagnostics = diagnostics.str();
    return result;
}

LoadResult loadFrontToBack(ByteSource& source) {
    LoadResult result;
    std::ostringstream diagnostics;
    result.ok = indexGamesFast(source, kName, diagnostics, result.groups).complete();
    result.diagnostics = diagnostics.str();
    return result;
}

// Games with comments, CRLF line ends and one bad game far in.
std::string textWithABadGameFarIn() {
    const std::string bad =
        "[White \"w\"]\r\n[Black \"b\"]\r\n[ECO \"B00\"]\r\n\r\n1. e4 { a comment } ) 1-0\r\n\r\n";
    return withCrLf(goodGames(11, 900)) + bad + withCrLf(goodGames(12, 100));
}

// Offsets inside each kind of place, found in the text.
std::vector<std::size_t> cutsAtEveryKindOfPlace(const std::string& text) {
    std::vector<std::size_t> cuts;
    const auto after = [&](const std::string& what, std::size_t from, std::size_t into) {
        const std::size_t at = text.find(what, from);
        if (at != std::string::npos) cuts.push_back(at + into);
    };
    const std::size_t step = text.size() / 8;
    after("[White \"", step, 3);      // inside a tag
    after("{", 2 * step, 1);          // inside a comment
    after("\r\n", 3 * step, 1);       // between CR and LF
    after("\r\n\r\n[", 4 * step, 4);  // at a game's start
    after(" 1. ", 5 * step, 2);       // inside movetext
    after("{ a comment }", 0, 5);     // inside the bad game
    after("\r\n[", 7 * step, 2);      // at a tag line's start
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

std::vector<std::size_t> evenCuts(std::size_t size, std::size_t parts) {
    std::vector<std::size_t> cuts;
    for (std::size_t k = 1; k < parts; ++k)
        cuts.push_back(size / parts * k);
    return cuts;
}

std::unique_ptr<FrameSource> bgzfSourceOf(const std::string& compressed, unsigned threads) {
    return framesOf(compressed, threads, bgzfMembers);
}

std::unique_ptr<FrameSource> blockSourceOf(const std::string& compressed, unsigned threads) {
    return framesOf(compressed, threads, bzip2Blocks);
}

// The ways a file of independent frames is laid out: Zstandard frames with their sizes,
// without (as pzstd writes them) and with skippable frames between, BGZF members, and bzip2
// streams cut at the cuts, each of blocks of 100 kB, whose ends fall anywhere.
struct FramedForm {
    const char* name;
    std::function<std::string(const std::string& text, const std::vector<std::size_t>& cuts)>
        compress;
    std::function<std::unique_ptr<FrameSource>(const std::string& compressed, unsigned threads)>
        open;
};

std::vector<FramedForm> framedForms() {
    const auto zstdIn = [](FrameLayout layout) {
        return [layout](const std::string& text, const std::vector<std::size_t>& cuts) {
            return zstdFramesAt(text, cuts, layout);
        };
    };
    return {
        {"zstd frames with sizes", zstdIn(FrameLayout::Sized), frameSourceOf},
        {"zstd frames as pzstd writes them", zstdIn(FrameLayout::Pzstd), frameSourceOf},
        {"zstd frames, skippable between", zstdIn(FrameLayout::SkippableBetween), frameSourceOf},
        {"BGZF members, one ending at each cut",
         [](const std::string& text, const std::vector<std::size_t>& cuts) {
             return bgzfCompress(text, piecesEndingAt(cuts));
         },
         bgzfSourceOf},
        {"bzip2 streams of 100 kB blocks",
         [](const std::string& text, const std::vector<std::size_t>& cuts) {
             return bzip2CompressInBlocks(text, piecesEndingAt(cuts), 1);
         },
         blockSourceOf},
    };
}

TEST(FrameParallelLoad, EveryLayoutAndCutGivesTheOneThreadResult) {
    const std::string text = textWithABadGameFarIn();
    const LoadResult expected = loadExactly(text);
    ASSERT_FALSE(expected.ok);
    ASSERT_NE(expected.diagnostics.find("unexpected ')'"), std::string::npos);
    const struct {
        const char* name;
        std::vector<std::size_t> cuts;
    } cutSets[] = {
        {"every kind of place", cutsAtEveryKindOfPlace(text)},
        {"even, as pzstd cuts", evenCuts(text.size(), 9)},
        {"many small frames", evenCuts(text.size(), 40)},
    };
    for (const auto& cutSet : cutSets) {
        for (const FramedForm& form : framedForms()) {
            const std::string compressed = form.compress(text, cutSet.cuts);
            for (const unsigned threads : {2U, 3U, kMaximumLoadThreads}) {
                const std::unique_ptr<FrameSource> source = form.open(compressed, threads);
                ASSERT_TRUE(source);
                ASSERT_EQ(differenceBetween(expected, loadInParts(*source, threads)), "")
                    << cutSet.name << ", " << form.name << ", " << threads << " threads";
            }
            const std::unique_ptr<FrameSource> source = form.open(compressed, 1);
            ASSERT_EQ(differenceBetween(expected, loadFrontToBack(*source)), "")
                << cutSet.name << ", " << form.name << " front to back";
        }
    }
}

// A damaged frame is not seen until that frame is decoded, and its checksum only at its end:
// the load then gives exactly what the decoder of the stream gives, also where the frame
// decodes to damaged text long before its end (frames of several chunks and cursor pieces,
// a byte flipped or zeroed early, halfway or late in one).
TEST(FrameParallelLoad, ADamagedFrameGivesWhatTheStreamGives) {
    const std::string small = withCrLf(goodGames(13, 1200));
    const std::string large = goodGames(17, 9000);
    struct Case {
        const std::string& text;
        std::size_t frames;
        double at;
        char change;
    };
    const std::vector<Case> cases{
        {small, 6, 0.5, 0x10},  {large, 3, 0.45, 0x10}, {large, 3, 0.5, 0x7f},
        {large, 3, 0.55, 0x01}, {large, 3, 0.62, 0x20},
    };
    for (const Case& each : cases) {
        std::string compressed =
            zstdFramesAt(each.text, evenCuts(each.text.size(), each.frames), FrameLayout::Pzstd);
        const auto at = static_cast<std::size_t>(static_cast<double>(compressed.size()) * each.at);
        compressed[at] = static_cast<char>(compressed[at] ^ each.change);
        // As the program reads a file of one frame.
        ReadAheadSource stream(
            std::make_unique<ZstdSource>(std::make_unique<MemorySource>(compressed)));
        const LoadResult expected = loadFrontToBack(stream);
        ASSERT_FALSE(expected.ok) << at;
        for (const unsigned threads : {1U, 4U}) {
            const std::unique_ptr<FrameSource> parts = frameSourceOf(compressed, threads);
            ASSERT_TRUE(parts);
            EXPECT_EQ(differenceBetween(expected, loadInParts(*parts, threads)), "")
                << at << ", " << threads << " threads";
            const std::unique_ptr<FrameSource> front = frameSourceOf(compressed, threads);
            EXPECT_EQ(differenceBetween(expected, loadFrontToBack(*front)), "")
                << at << ", " << threads << " threads, front to back";
        }
    }
}

// A bzip2 file whose blocks are found but one of which is damaged is sized at the load's first
// read; the sizing fails there, and the load gives what the decoder of the stream gives, as
// the program reads it (ahead of the reader, a chunk at a time).
TEST(FrameParallelLoad, ADamagedBlockGivesWhatTheStreamGives) {
    const std::string text = withCrLf(goodGames(15, 1500));
    std::string compressed = bzip2CompressInBlocks(text, {}, 1);
    compressed[compressed.size() / 2] ^= 0x10;
    ReadAheadSource stream(
        std::make_unique<Bzip2Source>(std::make_unique<MemorySource>(compressed)));
    // libbz2 gives a block's text before it checks its CRC, so what the reader meets first may
    // be damaged text rather than the failed read.
    const LoadResult expected = loadFrontToBack(stream);
    ASSERT_FALSE(expected.ok);
    MemorySource bytes(compressed);
    std::unique_ptr<ByteSource> program =
        bzip2Text(std::make_unique<ProgressSource>(std::make_unique<ReadAtOnceSource>(bytes)));
    ASSERT_TRUE(program->framed() != nullptr && program->framed()->decodesBeforeItsSize());
    LoadResult result;
    std::ostringstream diagnostics;
    result.ok = indexGames(*program, kName, diagnostics, result.groups).complete();
    result.diagnostics = diagnostics.str();
    EXPECT_EQ(differenceBetween(expected, result), "");
    EXPECT_FALSE(readsAtInParallel(*program));
}

// Positional reads anywhere, from several sources of the same bytes, give the text.
TEST(FrameParallelLoad, PositionalReadsGiveTheTextAnywhere) {
    const std::string text = goodGames(14, 300);
    const std::string compressed = zstdFramesAt(text, evenCuts(text.size(), 7), FrameLayout::Pzstd);
    const std::unique_ptr<FrameSource> source = frameSourceOf(compressed, 2);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->independentStarts().size(), 7U);
    for (std::size_t offset = 0; offset < text.size(); offset += 997) {
        char bytes[300];
        std::size_t count = 0;
        ASSERT_EQ(source->readAt(offset, bytes, sizeof bytes, count), ReadResult::Data);
        EXPECT_EQ(std::string(bytes, count), text.substr(offset, count)) << offset;
    }
    std::size_t count = 0;
    char byte = 0;
    EXPECT_EQ(source->readAt(text.size(), &byte, 1, count), ReadResult::End);
}

}  // namespace
}  // namespace quorvane
