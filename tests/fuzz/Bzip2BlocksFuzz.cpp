// The blocks of a bzip2 file found at any bit, and its text read block by block: on streams
// built from any text (cut into streams anywhere, with blocks of 100 kB so that a long text
// has blocks that start off a byte), the text read block by block must be the text, front to
// back and through positional reads; on any bytes at all, or streams with one byte changed,
// cut short or grown by one, nothing may crash, and both the text read block by block, where
// the blocks are taken at all, and the text as the program reads a bzip2 input must be
// exactly what the decoder of the stream gives.
//
// The first byte of the input chooses the damage, whether the text is made long and whether
// the rest is taken as compressed data as it stands; the second where the streams are cut;
// the rest is the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FramedTextChecks.h"
#include "input/MemorySource.h"
#include "input/ProgressSource.h"
#include "input/RandomAccessInput.h"
#include "input/ReadAheadSource.h"
#include "input/formats/bzip2/Bzip2Source.h"
#include "input/formats/bzip2/Bzip2Text.h"
#include "input/frames/FrameSource.h"
#include "support/Compression.h"
#include "support/ReadAtOnceSource.h"

namespace {

using quorvane::ByteSource;
using quorvane::ReadResult;
using quorvane::fuzzing::cutsFrom;
using quorvane::fuzzing::positionalReadsGive;
using quorvane::fuzzing::readAll;

constexpr unsigned kThreads = 3;
// Over one block of 100 kB, so that the second block starts at any bit.
constexpr std::size_t kLongText = 150000;

[[noreturn]] void fail(const char* what) {
    quorvane::fuzzing::fail("Bzip2BlocksFuzz", what);
}

std::unique_ptr<quorvane::FrameSource> blockSourceOf(const std::string& compressed) {
    auto source = std::make_unique<quorvane::MemorySource>(compressed);
    quorvane::FrameSizes sizes;
    std::unique_ptr<quorvane::FrameCodec> codec = quorvane::bzip2Blocks(*source, kThreads, sizes);
    if (!codec) return nullptr;
    return std::make_unique<quorvane::FrameSource>(std::move(source), std::move(codec), sizes,
                                                   kThreads);
}

void checkIntact(const std::string& text, const std::string& compressed) {
    const std::unique_ptr<quorvane::FrameSource> source = blockSourceOf(compressed);
    // One block, or none, is read as a stream, as the program reads it.
    if (!source) return;
    if (readAll(*source, 777) != std::make_pair(text, ReadResult::End)) {
        fail("the text read front to back differs");
    }
    if (!positionalReadsGive(*source, text)) fail("a positional read differs from the text");
}

// The text as the program reads a bzip2 input: the blocks sized at the first read, and read
// ahead where they turn out not to allow reads at offsets.
std::pair<std::string, ReadResult> readAsTheProgramDoes(const std::string& compressed) {
    quorvane::MemorySource bytes(compressed);
    std::unique_ptr<ByteSource> text =
        quorvane::bzip2Text(std::make_unique<quorvane::ProgressSource>(
            std::make_unique<quorvane::testing::ReadAtOnceSource>(bytes)));
    if (readsAtInParallel(*text)) return readAll(*text, 4096);
    quorvane::ReadAheadSource readAhead(std::move(text));
    return readAll(readAhead, 4096);
}

void checkAgainstTheStream(const std::string& compressed) {
    quorvane::ReadAheadSource stream(std::make_unique<quorvane::Bzip2Source>(
        std::make_unique<quorvane::MemorySource>(compressed)));
    const auto byStream = readAll(stream, 4096);
    if (readAsTheProgramDoes(compressed) != byStream) fail("the program's reading differs");
    std::unique_ptr<quorvane::FrameSource> source = blockSourceOf(compressed);
    if (!source) return;
    quorvane::ReadAheadSource byBlocks(std::move(source));
    if (readAll(byBlocks, 4096) != byStream) fail("block by block differs from the stream");
}

// The text again and again, each time with its count, until it is over one block.
std::string lengthened(const std::string& text) {
    std::string longer;
    for (std::size_t round = 0; longer.size() < kLongText; ++round)
        longer += std::to_string(round) + "\n" + text;
    return longer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t mode = data[0];
    std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    if ((mode & 0x80) != 0) {
        checkAgainstTheStream(rest);
        return 0;
    }
    if ((mode & 0x40) != 0) rest = lengthened(rest);
    std::string compressed = quorvane::testing::bzip2CompressInBlocks(
        rest, quorvane::testing::piecesEndingAt(cutsFrom(data[1], rest.size())), 1);
    if (!quorvane::fuzzing::damaged(compressed, mode, data[1])) {
        checkIntact(rest, compressed);
        return 0;
    }
    checkAgainstTheStream(compressed);
    return 0;
}
