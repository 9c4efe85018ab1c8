// The gzip, Zstandard, bzip2, xz, lzip and zip sources, as one table over the formats:
// front-to-back and positional reads give the decompressed text exactly, over members, frames,
// streams, entries and chunk boundaries; damaged or cut streams are read errors after the bytes
// decoded before the damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "input/Bzip2Source.h"
#include "input/ChunkBuffer.h"
#include "input/GzipSource.h"
#include "input/MemorySource.h"
#include "input/XzSource.h"
#include "input/ZipArchive.h"
#include "input/ZipSource.h"
#include "input/ZstdSource.h"
#include "support/Compression.h"
#include "support/FailingSource.h"
#include "support/SourceText.h"

namespace quorvane {
namespace {

using testing::readAll;

using testing::gzipCompress;
using testing::zstdCompress;
using testing::zstdSkippableFrame;

using testing::bzip2Compress;
using testing::xzCompress;
using testing::zipCompress;

struct Range {
    std::size_t from;
    std::size_t to;
};

struct Format {
    const char* name;
    std::function<std::string(std::string_view, const std::vector<std::size_t>&)> compress;
    std::function<std::unique_ptr<ByteSource>(std::unique_ptr<ByteSource>)> open;
    // The bytes of a stream of one piece where any change is noticed: past the headers, whose
    // time stamps and flags no check covers, and short of bzip2's last byte, which may end in
    // padding bits.
    std::function<Range(const std::string&)> checked;
    // A stream format, read front to back; a zip archive is read from its directory at the end.
    bool isStream = true;
};

template <typename Source>
std::unique_ptr<ByteSource> openStream(std::unique_ptr<ByteSource> raw) {
    return std::make_unique<Source>(std::move(raw));
}

// An archive whose directory cannot be read gives a source that fails at once, as the
// opener then reports the archive.
std::unique_ptr<ByteSource> openZip(std::unique_ptr<ByteSource> raw) {
    ZipArchive::Opening zip = ZipArchive::open(std::move(raw));
    if (!zip.archive) return std::make_unique<testing::FailingSource>("", 0, 0);
    const std::vector<ZipEntry> entries = zip.archive->entries();
    return std::make_unique<ZipSource>(std::move(zip.archive), entries);
}

Range pastHeader(const std::string& whole) {
    return {12, whole.size()};
}

// The one entry's stored bytes: after its local header and name ("part-1.pgn"), up to the
// central directory, whose offset the end record holds.
Range zipEntryData(const std::string& whole) {
    std::size_t directory = 0;
    for (int i = 3; i >= 0; --i)
        directory = directory << 8 | static_cast<unsigned char>(whole[whole.size() - 6 + i]);
    return {30 + 10, directory};
}

const Format kFormats[] = {
    {"gzip", gzipCompress, openStream<GzipSource>, pastHeader},
    {"zstd", zstdCompress, openStream<ZstdSource>, pastHeader},
    {"bzip2", bzip2Compress, openStream<Bzip2Source>,
     [](const std::string& whole) {
         return Range{4, whole.size() - 1};
     }},
    {"xz", xzCompress, openStream<XzSource>,
     [](const std::string& whole) {
         return Range{0, whole.size()};
     }},
    {"lzip", testing::lzipCompress,
     [](std::unique_ptr<ByteSource> raw) -> std::unique_ptr<ByteSource> {
         return std::make_unique<XzSource>(std::move(raw), LzmaContainer::Lzip);
     },
     // Past the magic, version and dictionary size: a larger dictionary decodes as well.
     [](const std::string& whole) {
         return Range{6, whole.size()};
     }},
    {"zip", zipCompress, openZip, zipEntryData, false},
};

// Text that compresses about as well as PGN does: tag lines and move numbers repeat, names and
// moves vary.
std::string pgnLikeText(std::size_t size, std::uint32_t seed = 7) {
    static const char* const kWords[] = {"e4",   "d4",  "Nf3",  "c5", "e6",
                                         "Bb5+", "O-O", "Qxd8", "a6", "{ [%clk 0:01:02] }",
                                         "1-0",  "Rfe1"};
    std::mt19937 random(seed);
    std::string text;
    for (int game = 0; text.size() < size; ++game) {
        text += "[Event \"Round " + std::to_string(random() % 1000) + "\"]\n[ECO \"";
        text += static_cast<char>('A' + game % 5);
        text += "\"]\n\n";
        for (int ply = 0; ply < 60; ++ply) {
            if (ply % 2 == 0) text += std::to_string(ply / 2 + 1) + ". ";
            text += kWords[random() % std::size(kWords)];
            text += ply % 10 == 9 ? '\n' : ' ';
        }
        text += "\n\n";
    }
    text.resize(size);
    return text;
}

std::string readAll(ByteSource& source, std::size_t capacity = 4096) {
    ReadResult last = ReadResult::Data;
    std::string text = readAll(source, capacity, last);
    EXPECT_EQ(last, ReadResult::End);
    return text;
}

// The bytes of [offset, offset + size) as positional reads give them.
std::string readRange(ByteSource& source, std::uint64_t offset, std::size_t size) {
    std::string text;
    std::vector<char> buffer(std::max<std::size_t>(size, 1));
    while (text.size() < size) {
        std::size_t count = 0;
        const ReadResult result =
            source.readAt(offset + text.size(), buffer.data(), size - text.size(), count);
        if (result != ReadResult::Data) break;
        text.append(buffer.data(), count);
    }
    return text;
}

// A source over compressed bytes held by the test.
struct Compressed {
    Compressed(const Format& format, std::string bytes) : bytes(std::move(bytes)) {
        source = format.open(std::make_unique<MemorySource>(this->bytes));
    }
    std::string bytes;
    std::unique_ptr<ByteSource> source;
};

TEST(DecompressingSource, ReadsEveryMemberOrFrameToTheEnd) {
    const std::string text = pgnLikeText(300000);
    const std::vector<std::vector<std::size_t>> splits = {
        {}, {1}, {100000}, {100000, 0, 50000}, {299999}, {7, 7, 7, 7}};
    for (const Format& format : kFormats) {
        for (const auto& pieces : splits) {
            for (const std::size_t capacity : {std::size_t{1}, std::size_t{13}, kChunkSize}) {
                if (capacity == 1 && pieces.size() > 1) continue;  // slow and adds nothing
                Compressed input(format, format.compress(text, pieces));
                EXPECT_EQ(readAll(*input.source, capacity), text)
                    << format.name << ", " << pieces.size() + 1 << " pieces, reads of " << capacity;
            }
        }
    }
}

TEST(DecompressingSource, AnEmptyTextGivesTheEndAtOnce) {
    for (const Format& format : kFormats) {
        Compressed input(format, format.compress("", {}));
        EXPECT_EQ(readAll(*input.source), "") << format.name;
        std::size_t count = 0;
        char byte = 0;
        EXPECT_EQ(input.source->readAt(0, &byte, 1, count), ReadResult::End) << format.name;
    }
}

TEST(DecompressingSource, SkippableZstdFramesGiveNothing) {
    const std::string text = pgnLikeText(5000);
    Compressed input(kFormats[1], zstdSkippableFrame(10) + zstdCompress(text.substr(0, 2000)) +
                                      zstdSkippableFrame(0) + zstdCompress(text.substr(2000)) +
                                      zstdSkippableFrame(3));
    EXPECT_EQ(readAll(*input.source), text);
}

// Ranges taken in increasing order, as the copy takes them, then going back, across the
// decoder's window of one chunk.
TEST(DecompressingSource, PositionalReadsGiveTheRangesOfTheText) {
    const std::string text = pgnLikeText(3 * kChunkSize + 12345, 11);
    struct Range {
        std::uint64_t offset;
        std::size_t size;
    };
    const std::vector<Range> ranges = {
        {0, 10},
        {5, 100},  // back inside the window
        {kChunkSize - 3, 7},
        {kChunkSize + 4, 2 * kChunkSize},
        {3 * kChunkSize + 12000, 345},
        {10, 20},  // back before the window: decoded again from the start
        {text.size() - 1, 1},
    };
    for (const Format& format : kFormats) {
        Compressed input(format, format.compress(text, {kChunkSize + 1, 5}));
        for (const Range& range : ranges) {
            EXPECT_EQ(readRange(*input.source, range.offset, range.size),
                      text.substr(range.offset, range.size))
                << format.name << " at " << range.offset;
        }
        std::size_t count = 0;
        char byte = 0;
        EXPECT_EQ(input.source->readAt(text.size(), &byte, 1, count), ReadResult::End);
        EXPECT_EQ(input.source->readAt(text.size() + 99, &byte, 1, count), ReadResult::End);
        EXPECT_EQ(readRange(*input.source, text.size() - 5, 5), text.substr(text.size() - 5));
    }
}

TEST(DecompressingSource, PositionalReadsLeaveTheFrontToBackPositionAlone) {
    const std::string text = pgnLikeText(200000);
    for (const Format& format : kFormats) {
        Compressed input(format, format.compress(text, {}));
        std::vector<char> buffer(1000);
        std::size_t count = 0;
        ASSERT_EQ(input.source->read(buffer.data(), buffer.size(), count), ReadResult::Data);
        std::string front(buffer.data(), count);
        EXPECT_EQ(readRange(*input.source, 150000, 100), text.substr(150000, 100));
        front += readAll(*input.source);
        EXPECT_EQ(front, text) << format.name;
    }
}

// Every cut of a small stream, members and frames included, is a read error once the decoded
// bytes before it are out, and never passes for the end of the text.
TEST(DecompressingSource, ACutStreamIsAReadErrorAfterWhatItHolds) {
    const std::string text = pgnLikeText(3000);
    for (const Format& format : kFormats) {
        if (!format.isStream) continue;  // a cut archive loses its directory: ZipSourceTest
        const std::string whole = format.compress(text, {1200});
        for (std::size_t size = 1; size < whole.size(); ++size) {
            Compressed input(format, whole.substr(0, size));
            ReadResult last = ReadResult::Data;
            const std::string decoded = readAll(*input.source, 512, last);
            const bool cutBetweenMembers = decoded.size() == 1200 && last == ReadResult::End;
            if (cutBetweenMembers) continue;  // one whole member: a shorter but sound file
            EXPECT_EQ(last, ReadResult::Error) << format.name << " cut to " << size;
            EXPECT_EQ(decoded, text.substr(0, decoded.size())) << format.name << " cut to " << size;
            std::size_t count = 0;
            char byte = 0;
            EXPECT_EQ(input.source->read(&byte, 1, count), ReadResult::Error) << "stays failed";
        }
    }
}

TEST(DecompressingSource, DamagedDataIsAReadError) {
    const std::string text = pgnLikeText(20000);
    for (const Format& format : kFormats) {
        const std::string whole = format.compress(text, {});
        const Range checked = format.checked(whole);
        for (std::size_t at = checked.from; at < checked.to; at += 97) {
            std::string damaged = whole;
            damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
            Compressed input(format, damaged);
            // What comes out before the damage shows may be anything: checksums are only at
            // the end of a member, frame, block or entry.
            ReadResult last = ReadResult::Data;
            readAll(*input.source, 4096, last);
            EXPECT_EQ(last, ReadResult::Error) << format.name << " damaged at " << at;
        }
    }
}

// Reads front to back until `size` bytes have come or a read gives no more.
std::size_t readUpTo(ByteSource& source, std::size_t size) {
    std::vector<char> buffer(4096);
    std::size_t got = 0;
    while (got < size) {
        std::size_t count = 0;
        if (source.read(buffer.data(), std::min(buffer.size(), size - got), count) !=
            ReadResult::Data)
            break;
        got += count;
    }
    return got;
}

// Two pieces of text as two members, frames, streams or entries, with where the second
// piece's checked bytes lie.
struct TwoPieces {
    std::string bytes;
    Range first;
    Range second;
};

TwoPieces inTwoPieces(const Format& format, const std::string& first, const std::string& second) {
    if (!format.isStream) {
        TwoPieces pieces{format.compress(first + second, {first.size()}), {}, {}};
        const std::string& bytes = pieces.bytes;
        const std::size_t secondHeader = bytes.find("PK\x03\x04", 4);
        std::size_t directory = 0;
        for (int i = 3; i >= 0; --i)
            directory = directory << 8 | static_cast<unsigned char>(bytes[bytes.size() - 6 + i]);
        pieces.first = {30 + 10, secondHeader};
        pieces.second = {secondHeader + 30 + 10, directory};
        return pieces;
    }
    const std::string one = format.compress(first, {});
    const std::string two = format.compress(second, {});
    const Range inOne = format.checked(one);
    const Range inTwo = format.checked(two);
    return {one + two, inOne, {one.size() + inTwo.from, one.size() + inTwo.to}};
}

std::string damagedInTheMiddle(std::string bytes, const Range& range) {
    bytes[(range.from + range.to) / 2] ^= 0x20;
    return bytes;
}

// Where a reader stops short of the end (at a diagnostic), the member, frame, stream or entry
// that holds the last byte it took is decoded on to its end, where its check is: damage there
// is found, damage in a later one is not that text's. The source is read no further after it.
TEST(DecompressingSource, DamageIsLookedForToTheEndOfTheMemberReadInto) {
    const std::string first = pgnLikeText(30000, 1);
    const std::string second = pgnLikeText(30000, 2);
    for (const Format& format : kFormats) {
        const TwoPieces pieces = inTwoPieces(format, first, second);
        const struct {
            const char* name;
            std::string bytes;
            std::size_t read;
            bool damaged;
        } cases[] = {
            {"sound, read into the first", pieces.bytes, first.size() / 2, false},
            {"sound, read into the second", pieces.bytes, first.size() + 100, false},
            {"the second damaged, read into the first",
             damagedInTheMiddle(pieces.bytes, pieces.second), first.size() / 2, false},
            {"the second damaged, read into it", damagedInTheMiddle(pieces.bytes, pieces.second),
             first.size() + 100, true},
            {"the first damaged, read into it", damagedInTheMiddle(pieces.bytes, pieces.first), 100,
             true},
            {"nothing read", damagedInTheMiddle(pieces.bytes, pieces.first), 0, false},
        };
        for (const auto& c : cases) {
            Compressed input(format, c.bytes);
            readUpTo(*input.source, c.read);
            EXPECT_EQ(input.source->findsDamageBefore(kAllTextRead), c.damaged)
                << format.name << ": " << c.name;
            char byte = 0;
            std::size_t count = 0;
            if (c.read > 0) {
                EXPECT_EQ(input.source->read(&byte, 1, count), ReadResult::Error)
                    << format.name << ": " << c.name << ": read no further";
            }
        }
    }
}

// What may follow the last member or stream: gzip takes zero bytes as padding, as gzip -t does,
// and xz its stream padding of zero bytes in fours; anything else is damage.
TEST(DecompressingSource, BytesAfterTheLastMemberOrStreamAreDamageOrPadding) {
    const std::string text = pgnLikeText(2000);
    const std::string zeros(4096, '\0');
    const struct {
        const char* format;
        std::string tail;
        ReadResult last;
    } cases[] = {
        {"gzip", "x", ReadResult::Error},
        {"gzip", "\n\n", ReadResult::Error},
        {"gzip", std::string(1, '\0'), ReadResult::End},
        {"gzip", zeros, ReadResult::End},
        {"gzip", zeros + "x", ReadResult::Error},
        {"gzip", zeros + "\x1f\x8b", ReadResult::Error},
        {"zstd", "x", ReadResult::Error},
        {"zstd", std::string(1, '\0'), ReadResult::Error},
        {"bzip2", "x", ReadResult::Error},
        {"bzip2", std::string(1, '\0'), ReadResult::Error},
        {"bzip2", "BZh9", ReadResult::Error},
        {"xz", "x", ReadResult::Error},
        {"xz", std::string(1, '\0'), ReadResult::Error},
        {"xz", std::string(4, '\0'), ReadResult::End},
        {"xz", zeros, ReadResult::End},
        {"xz", std::string(6, '\0'), ReadResult::Error},
        {"xz", std::string(4, '\0') + "x", ReadResult::Error},
        // lzip lets other data follow the last member, unless it may be a member's header.
        {"lzip", "x", ReadResult::End},
        {"lzip", "signed by the arbiter", ReadResult::End},
        {"lzip", zeros, ReadResult::End},
        {"lzip", "L", ReadResult::Error},
        {"lzip", "LZI", ReadResult::Error},
        {"lzip", "LZIP", ReadResult::Error},
        {"lzip", "LZIX\x01\x14 a damaged magic", ReadResult::Error},
        {"lzip", "QZIP\x01\x14", ReadResult::Error},
        {"lzip", "LZIP\x07\x14 an unknown version", ReadResult::Error},
        {"lzip", "signed, then " + testing::lzipCompress("1. e4 *\n"), ReadResult::Error},
    };
    for (const auto& c : cases) {
        const Format& format =
            *std::find_if(std::begin(kFormats), std::end(kFormats),
                          [&](const Format& f) { return std::string_view(f.name) == c.format; });
        Compressed input(format, format.compress(text, {}) + c.tail);
        ReadResult last = ReadResult::Data;
        EXPECT_EQ(readAll(*input.source, 4096, last), text);
        EXPECT_EQ(last, c.last) << c.format << " and " << c.tail.size() << " bytes after it";
    }
}

// Zero bytes between two gzip members are trailing garbage: the second member is not read.
// A member whose version byte reads 0 (lzip 1.3's format, without the member's size) ends 8
// bytes early; the member after it is then in the data left after the last member, and the
// magic number it holds makes that damage rather than data that may be left unread.
TEST(DecompressingSource, AnLzipMemberEndedEarlyLosesNoMemberQuietly) {
    const Format& lzip =
        *std::find_if(std::begin(kFormats), std::end(kFormats),
                      [](const Format& f) { return f.name == std::string("lzip"); });
    const std::string text = pgnLikeText(3000);
    std::string first = testing::lzipCompress(text.substr(0, 1000));
    first[4] = '\0';
    Compressed input(lzip, first + testing::lzipCompress(text.substr(1000)));
    ReadResult last = ReadResult::Data;
    readAll(*input.source, 4096, last);
    EXPECT_EQ(last, ReadResult::Error);
}

TEST(DecompressingSource, GzipPaddingEndsTheMembers) {
    const std::string text = pgnLikeText(2000);
    Compressed input(kFormats[0], gzipCompress(text) + std::string(8, '\0') + gzipCompress(text));
    ReadResult last = ReadResult::Data;
    EXPECT_EQ(readAll(*input.source, 4096, last), text);
    EXPECT_EQ(last, ReadResult::Error);
}

// xz stream padding may stand between streams as well.
TEST(DecompressingSource, XzPaddingBetweenStreams) {
    const std::string text = pgnLikeText(2000);
    Compressed input(kFormats[3], xzCompress(text.substr(0, 500)) + std::string(8, '\0') +
                                      xzCompress(text.substr(500)));
    EXPECT_EQ(readAll(*input.source), text);
}

// A source that fails after a given number of bytes, front to back and positionally.
class FailingSource final : public ByteSource {
  public:
    FailingSource(std::string bytes, std::size_t failAt)
        : bytes_(std::move(bytes)), failAt_(failAt) {}
    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override {
        return readAtAndMoveOn(position_, buffer, capacity, count);
    }
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override {
        count = 0;
        if (offset >= failAt_) return ReadResult::Error;
        count = std::min<std::size_t>(capacity, failAt_ - offset);
        std::copy_n(bytes_.data() + offset, count, buffer);
        return ReadResult::Data;
    }
    std::optional<FileIdentity> identity() const override {
        FileIdentity identity;
        identity.inode = 77;
        return identity;
    }
    std::string failureMessage() const override { return "the disk went away"; }

  private:
    std::string bytes_;
    std::size_t failAt_;
    std::uint64_t position_ = 0;
};

TEST(DecompressingSource, AFailedReadOfTheCompressedBytesIsAReadError) {
    const std::string text = pgnLikeText(400000);
    for (const Format& format : kFormats) {
        if (!format.isStream) continue;  // the archive's directory is read first: ZipSourceTest
        const std::string whole = format.compress(text, {});
        auto source = format.open(std::make_unique<FailingSource>(whole, whole.size() / 2));
        ReadResult last = ReadResult::Data;
        const std::string decoded = readAll(*source, 4096, last);
        EXPECT_EQ(last, ReadResult::Error) << format.name;
        EXPECT_EQ(decoded, text.substr(0, decoded.size()));
        EXPECT_EQ(readRange(*source, text.size() - 10, 10), "") << "positional reads fail too";
        EXPECT_EQ(source->failureMessage(), "the disk went away");
        ASSERT_TRUE(source->identity());
        EXPECT_EQ(source->identity()->inode, 77u) << "the compressed file's identity";
    }
}

}  // namespace
}  // namespace quorvane
