// The frames of a Zstandard file found from their headers, and their text read frame by frame:
// on chains of frames built from any text (cut anywhere, in every layout, pzstd's too), the
// frames must be found where they lie and give the text back, front to back and through
// positional reads; on any bytes at all, or a chain with one byte changed or cut short,
// nothing may crash, and the text read frame by frame must be exactly what the decoder of the
// stream gives, read as the program reads it.
//
// The first byte of the input chooses the layout, the damage and whether the rest is taken as
// compressed data as it stands; the second where the frames are cut; the rest is the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FramedTextChecks.h"
#include "input/MemorySource.h"
#include "input/ReadAheadSource.h"
#include "input/formats/zstd/ZstdFrameCodec.h"
#include "input/formats/zstd/ZstdFrames.h"
#include "input/formats/zstd/ZstdSource.h"
#include "input/frames/FrameSource.h"
#include "support/Compression.h"

namespace {

using quorvane::ByteSource;
using quorvane::ReadResult;
using quorvane::fuzzing::cutsFrom;
using quorvane::fuzzing::positionalReadsGive;
using quorvane::fuzzing::readAll;
using quorvane::testing::FrameLayout;

constexpr unsigned kThreads = 3;

[[noreturn]] void fail(const char* what) {
    quorvane::fuzzing::fail("ZstdFramesFuzz", what);
}

std::unique_ptr<quorvane::FrameSource> frameSourceOf(const std::string& compressed) {
    auto source = std::make_unique<quorvane::MemorySource>(compressed);
    std::optional<std::vector<quorvane::ZstdFrame>> frames = quorvane::findZstdFrames(*source);
    // One frame, or none, is read as a stream, as the program reads it.
    if (!frames || frames->size() < 2) return nullptr;
    for (std::size_t i = 0; i < frames->size(); ++i) {
        const quorvane::ZstdFrame& frame = (*frames)[i];
        if (frame.offset + frame.size > compressed.size()) fail("a frame past the end");
        if (i > 0 && frame.offset < (*frames)[i - 1].offset + (*frames)[i - 1].size) {
            fail("frames that overlap");
        }
    }
    auto codec = std::make_unique<quorvane::ZstdFrameCodec>(std::move(*frames));
    const std::optional<quorvane::FrameSizes> sizes =
        quorvane::frameSizes(*codec, *source, kThreads, true);
    if (!sizes) return nullptr;
    return std::make_unique<quorvane::FrameSource>(std::move(source), std::move(codec), *sizes,
                                                   kThreads);
}

// A layout guessed wrongly (frames of other sizes than the first) is found out by the reads
// front to back, which then still give the text; positional reads give it once the source
// has settled its size.
void checkIntact(const std::string& text, const std::string& compressed, std::size_t frames) {
    if (frames < 2) return;
    const std::unique_ptr<quorvane::FrameSource> source = frameSourceOf(compressed);
    if (!source) fail("an intact chain is not taken frame by frame");
    if (source->independentStarts().size() != frames) fail("frames missed or invented");
    if (readAll(*source, 777) != std::make_pair(text, ReadResult::End)) {
        fail("the text read front to back differs");
    }
    if (source->sizeProvedWrong()) source->settleSize();
    if (!positionalReadsGive(*source, text)) fail("a positional read differs from the text");
}

// As a load in parts reads it: positional reads over the whole text, each frame's rest then
// decoded (proveWhatWasRead). Unless that proves the layout wrong, every read gave the
// stream's text, and the stream ends where the text does.
void checkPositionalReads(const std::string& compressed,
                          const std::pair<std::string, ReadResult>& byStream) {
    const std::unique_ptr<quorvane::FrameSource> source = frameSourceOf(compressed);
    if (!source) return;
    const std::optional<std::uint64_t> size = source->parallelReadSize();
    if (!size || *size > quorvane::fuzzing::kMostRead) return;
    std::string text;
    char bytes[4096];
    while (text.size() < *size) {
        std::size_t count = 0;
        if (source->readAt(text.size(), bytes, sizeof bytes, count) != ReadResult::Data) break;
        text.append(bytes, count);
    }
    source->proveWhatWasRead();
    if (source->sizeProvedWrong()) return;
    if (text.size() != *size) fail("a positional read failed, and nothing was proved wrong");
    if (std::make_pair(text, ReadResult::End) != byStream) {
        fail("positional reads differ from the stream, and nothing was proved wrong");
    }
}

void checkAgainstTheStream(const std::string& compressed) {
    std::unique_ptr<quorvane::FrameSource> source = frameSourceOf(compressed);
    if (!source) return;
    quorvane::ReadAheadSource framed(std::move(source));
    quorvane::ReadAheadSource stream(std::make_unique<quorvane::ZstdSource>(
        std::make_unique<quorvane::MemorySource>(compressed)));
    const auto byFrames = readAll(framed, 4096);
    const auto byStream = readAll(stream, 4096);
    if (byFrames != byStream) fail("frame by frame differs from the stream");
    checkPositionalReads(compressed, byStream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t mode = data[0];
    const std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    if ((mode & 0x80) != 0) {
        checkAgainstTheStream(rest);
        return 0;
    }
    static constexpr FrameLayout kLayouts[] = {FrameLayout::Sized, FrameLayout::Pzstd,
                                               FrameLayout::SkippableBetween};
    const std::vector<std::size_t> cuts = cutsFrom(data[1], rest.size());
    std::string compressed = quorvane::testing::zstdFramesAt(rest, cuts, kLayouts[mode % 3]);
    if (!quorvane::fuzzing::damaged(compressed, mode, data[1])) {
        checkIntact(rest, compressed, cuts.size() + 1);
        return 0;
    }
    checkAgainstTheStream(compressed);
    return 0;
}
