// The blocks of an xz file found from its indexes, and its text read block by block: on files
// built from any text (cut into blocks anywhere, some holding their sizes in their headers and
// some not, with a second stream joined after padding where the seed says), the text read
// block by block must be the text, front to back and through positional reads; on any bytes
// at all, or files with one byte changed, cut short or grown by one, nothing may crash, and
// both the text read block by block, where the blocks are taken at all, and the text as the
// program reads an xz input must be exactly what the one-thread decoder of the stream gives.
//
// The first byte of the input chooses the damage, whether a second stream is joined and
// whether the rest is taken as compressed data as it stands; the second where the blocks are
// cut and which hold their sizes; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FramedTextChecks.h"
#include "input/MemorySource.h"
#include "input/ProgressSource.h"
#include "input/RandomAccessInput.h"
#include "input/ReadAheadSource.h"
#include "input/formats/xz/XzSource.h"
#include "input/formats/xz/XzText.h"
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

[[noreturn]] void fail(const char* what) {
    quorvane::fuzzing::fail("XzBlocksFuzz", what);
}

std::unique_ptr<quorvane::FrameSource> blockSourceOf(const std::string& compressed) {
    auto source = std::make_unique<quorvane::MemorySource>(compressed);
    quorvane::FrameSizes sizes;
    std::unique_ptr<quorvane::FrameCodec> codec = quorvane::xzBlocks(*source, kThreads, sizes);
    if (!codec) return nullptr;
    return std::make_unique<quorvane::FrameSource>(std::move(source), std::move(codec), sizes,
                                                   kThreads);
}

void checkIntact(const std::string& text, const std::string& compressed) {
    const std::unique_ptr<quorvane::FrameSource> source = blockSourceOf(compressed);
    // One block is read as a stream, as the program reads it.
    if (!source) return;
    if (readAll(*source, 777) != std::make_pair(text, ReadResult::End)) {
        fail("the text read front to back differs");
    }
    if (!positionalReadsGive(*source, text)) fail("a positional read differs from the text");
}

// The text as the program reads an xz input: block by block where it can, else read ahead.
std::pair<std::string, ReadResult> readAsTheProgramDoes(const std::string& compressed) {
    quorvane::MemorySource bytes(compressed);
    std::unique_ptr<ByteSource> text = quorvane::xzText(std::make_unique<quorvane::ProgressSource>(
        std::make_unique<quorvane::testing::ReadAtOnceSource>(bytes)));
    if (readsAtInParallel(*text)) return readAll(*text, 4096);
    quorvane::ReadAheadSource readAhead(std::move(text));
    return readAll(readAhead, 4096);
}

void checkAgainstTheStream(const std::string& compressed) {
    quorvane::ReadAheadSource stream(std::make_unique<quorvane::XzSource>(
        std::make_unique<quorvane::MemorySource>(compressed), quorvane::LzmaContainer::Xz, 1));
    const auto byStream = readAll(stream, 4096);
    if (readAsTheProgramDoes(compressed) != byStream) fail("the program's reading differs");
    std::unique_ptr<quorvane::FrameSource> source = blockSourceOf(compressed);
    if (!source) return;
    quorvane::ReadAheadSource byBlocks(std::move(source));
    if (readAll(byBlocks, 4096) != byStream) fail("block by block differs from the stream");
}

// Which blocks hold their sizes in their headers, from the bits of `seed`.
std::vector<bool> sizedFrom(std::uint8_t seed, std::size_t blocks) {
    std::vector<bool> sized;
    for (std::size_t i = 0; i < blocks; ++i)
        sized.push_back(((seed >> (i % 8)) & 1) != 0);
    return sized;
}

std::string inBlocks(const std::string& text, std::uint8_t seed) {
    const std::vector<std::size_t> pieces =
        quorvane::testing::piecesEndingAt(cutsFrom(seed, text.size()));
    return quorvane::testing::xzBlocksCompress(text, pieces, sizedFrom(seed, pieces.size() + 1));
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
    std::string compressed = inBlocks(rest, data[1]);
    if ((mode & 0x40) != 0) {
        compressed += std::string(4 * (mode % 3), '\0') + inBlocks(rest, data[1] ^ 0x5a);
    }
    const std::string text = (mode & 0x40) != 0 ? rest + rest : rest;
    if (!quorvane::fuzzing::damaged(compressed, mode, data[1])) {
        checkIntact(text, compressed);
        return 0;
    }
    checkAgainstTheStream(compressed);
    return 0;
}
