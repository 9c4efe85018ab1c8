// Opening an input by name: the format told by the first bytes whatever the name, standard
// input as "-", inputs read once spooled, and the refusals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "input/FileSource.h"
#include "input/RandomAccessInput.h"
#include "input/open/InputOpener.h"
#include "support/Compression.h"
#include "support/SourceText.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

using testing::bzip2Compress;
using testing::gzipCompress;
using testing::TempDir;
using testing::xzCompress;
using testing::zipCompress;
using testing::zstdCompress;

// Games whose text has "ustar" at byte 257, where a tar header has its magic.
std::string textWithUstarAt257() {
    std::string text = "[Event \"Club\"]\n[White \"A\"]\n[Black \"Mustard, B\"]\n";
    text += "{" + std::string(255 - text.size(), ' ') + "Mustard opened with e4 }\n";
    text += "\n1. e4 e5 1-0\n" + std::string(300, '\n');
    return text;
}

// A tar header with a letter of its entry's name changed, so that its checksum fails.
std::string withHeaderByteChanged(std::string tar) {
    tar[0] = static_cast<char>(tar[0] + 1);
    return tar;
}

std::string readAll(ByteSource& source) {
    std::string text;
    char buffer[4096];
    std::size_t count = 0;
    while (source.read(buffer, sizeof buffer, count) == ReadResult::Data)
        text.append(buffer, count);
    return text;
}

std::string readRange(ByteSource& source, std::uint64_t offset, std::size_t size) {
    std::string text(size, '\0');
    std::size_t count = 0;
    if (source.readAt(offset, text.data(), size, count) != ReadResult::Data) return {};
    text.resize(count);
    return text;
}

// The 13-byte header of a .lzma file and the first byte of its data.
std::string lzmaHeader(unsigned char properties, std::uint32_t dictionary, std::uint64_t textSize,
                       char firstDataByte = '\0') {
    std::string header(1, static_cast<char>(properties));
    for (int i = 0; i < 4; ++i)
        header += static_cast<char>(dictionary >> (8 * i));
    for (int i = 0; i < 8; ++i)
        header += static_cast<char>(textSize >> (8 * i));
    return header + firstDataByte + "\x1a\x2b";
}

TEST(InputFormat, IsToldByTheFirstBytes) {
    const struct {
        std::string start;
        InputFormat format;
    } cases[] = {
        {"", InputFormat::Plain},
        {"\x1f", InputFormat::Plain},
        {"\x1f\x8b", InputFormat::Gzip},
        {"\x1f\x8b\x08\x00", InputFormat::Gzip},
        {"\x8b\x1f", InputFormat::Plain},
        {"\x28\xb5\x2f", InputFormat::Plain},
        {"\x28\xb5\x2f\xfd", InputFormat::Zstd},
        {"\x28\xb5\x2f\xfc", InputFormat::Plain},
        {"[Event \"x\"]", InputFormat::Plain},
        {"PK\x03\x04", InputFormat::Zip},
        {std::string("PK\x05\x06\0\0", 6), InputFormat::Zip},
        {"PK\x03", InputFormat::Plain},
        {"BZh91AY&SY", InputFormat::Bzip2},
        {"BZh1\x17\x72\x45\x38\x50\x90", InputFormat::Bzip2},
        {"BZh0", InputFormat::Plain},
        {"BZh91AY&S", InputFormat::Plain},
        {"BZh is how it began", InputFormat::Plain},
        {std::string("\xfd"
                     "7zXZ\0",
                     6),
         InputFormat::Xz},
        {"\xfd"
         "7zXZ",
         InputFormat::Plain},
        {"LZIP\x01\x0c", InputFormat::Lzip},
        {std::string("LZIP\0", 5), InputFormat::Lzip},
        {"LZIP\x02", InputFormat::Plain},
        {"LZIP", InputFormat::Plain},
        {"LZIP is a compressor", InputFormat::Plain},
        // .lzma headers as LZMA Utils and xz write them: properties, dictionary size, text
        // size (unknown, or known), then the data's zero byte.
        {lzmaHeader(0x5d, 0x00800000, UINT64_MAX), InputFormat::Lzma},
        {lzmaHeader(0x5d, 0x00c00000, 2009), InputFormat::Lzma},
        {lzmaHeader(0x5d, UINT32_MAX, UINT64_MAX), InputFormat::Lzma},
        {lzmaHeader(0x5d, 0x00a00000, UINT64_MAX), InputFormat::Plain},
        {lzmaHeader(225, 0x00800000, UINT64_MAX), InputFormat::Plain},
        {lzmaHeader(0x5d, 0x00800000, std::uint64_t{1} << 40), InputFormat::Plain},
        {lzmaHeader(0x5d, 0x00800000, UINT64_MAX).substr(0, 13), InputFormat::Plain},
        {lzmaHeader(0x5d, 0x00800000, UINT64_MAX, '\x01'), InputFormat::Plain},
        {"]\n[Event \"x\"]", InputFormat::Plain},
        {"\x04\x22\x4d\x18\x64\x40", InputFormat::Lz4},
        {"\x02\x21\x4c\x18", InputFormat::Lz4},
        {"\x1f\x9d\x90", InputFormat::Compress},
        {"7z\xbc\xaf\x27\x1c", InputFormat::SevenZip},
        {"Rar!\x1a\x07", InputFormat::Rar},
        {testing::fixture("archives/games-gnu.tar"), InputFormat::Tar},
        {testing::fixture("archives/games-ustar.tar"), InputFormat::Tar},
        {testing::fixture("archives/games-ustar.tar").substr(0, 511), InputFormat::Plain},
        {std::string(257, '\0') + "ustar" + std::string(250, '\0'), InputFormat::Plain},
        {textWithUstarAt257(), InputFormat::Plain},
        {withHeaderByteChanged(testing::fixture("archives/games-gnu.tar")), InputFormat::Plain},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatOf(c.start.data(), c.start.size()), c.format) << "[" << c.start << "]";
}

// The name plays no part: a .pgn holding zstd data is read as zstd, a .gz holding text as text.
TEST(OpenInput, ReadsEachFormatWhateverTheName) {
    const std::string text = "[Event \"e\"]\n1. e4 *\n";
    TempDir dir;
    const struct {
        std::string name;
        std::string bytes;
        InputFormat format;
    } cases[] = {
        {"plain.pgn.gz", text, InputFormat::Plain},
        {"gzip.pgn", gzipCompress(text, {3}), InputFormat::Gzip},
        {"zstd.pgn", zstdCompress(text, {5}), InputFormat::Zstd},
        {"bzip2.pgn.xz", bzip2Compress(text, {4}), InputFormat::Bzip2},
        {"xz.pgn", xzCompress(text, {6}), InputFormat::Xz},
        {"zip.pgn.gz", zipCompress(text, {2}), InputFormat::Zip},
        {"empty.pgn.zst", "", InputFormat::Plain},
    };
    for (const auto& c : cases) {
        const std::string path = dir.write(c.name, c.bytes);
        OpenedInput input = openInput(path, dir.path().string());
        ASSERT_TRUE(input.source) << c.name << ": " << input.failure;
        EXPECT_EQ(input.format, c.format) << c.name;
        ASSERT_TRUE(input.size) << "a file's size is known";
        EXPECT_EQ(*input.size, c.bytes.size());
        const std::string expected = c.bytes.empty() ? "" : text;
        EXPECT_EQ(readAll(*input.source), expected) << c.name;
        if (c.format == InputFormat::Plain) {
            EXPECT_FALSE(input.inputBytes) << "plain text is counted where it is read";
        } else if (c.format == InputFormat::Zip) {
            EXPECT_GT(input.inputBytes->bytesRead(), 0U) << "the entries' stored bytes";
            EXPECT_LT(input.inputBytes->bytesRead(), c.bytes.size()) << "not the directory";
        } else {
            EXPECT_EQ(input.inputBytes->bytesRead(), c.bytes.size()) << "the file's own bytes";
        }
        if (!expected.empty()) {
            EXPECT_EQ(readRange(*input.source, 12, 5), text.substr(12, 5));
        }
        ASSERT_TRUE(input.source->identity());
        EXPECT_TRUE(input.source->identity()->isSameFileAs(*identityOf(path)));
    }
}

// lzip's .lz and LZMA Utils' .lzma, as their tools write them: lzip members one after the
// other with whatever follows the last left unread, as the format allows, unless it may be a
// member's damaged header; a .lzma stream alone, anything after it corrupt.
TEST(OpenInput, ReadsTheOlderFormatsOfXzsCoder) {
    const std::string text = testing::fixture("archives/three-games.pgn");
    const std::string lzip = testing::fixture("archives/three-games.pgn.lz");
    const std::string lzma = testing::fixture("archives/three-games.pgn.lzma");
    TempDir dir;
    const struct {
        std::string name;
        std::string bytes;
        InputFormat format;
        std::string text;
        ReadResult end;
    } cases[] = {
        {"games.pgn.lz", lzip, InputFormat::Lzip, text, ReadResult::End},
        {"two.pgn.lz", lzip + lzip, InputFormat::Lzip, text + text, ReadResult::End},
        {"trailing.pgn.lz", lzip + "signed: the club", InputFormat::Lzip, text, ReadResult::End},
        {"damaged-second.pgn.lz", lzip + "LZIX" + lzip.substr(4), InputFormat::Lzip, text,
         ReadResult::Error},
        {"cut.pgn.lz", lzip.substr(0, lzip.size() - 1), InputFormat::Lzip, text, ReadResult::Error},
        {"games.pgn.lzma", lzma, InputFormat::Lzma, text, ReadResult::End},
        {"trailing.pgn.lzma", lzma + "x", InputFormat::Lzma, text, ReadResult::Error},
    };
    for (const auto& c : cases) {
        OpenedInput input = openInput(dir.write(c.name, c.bytes), dir.path().string());
        ASSERT_TRUE(input.source) << c.name << ": " << input.failure;
        EXPECT_EQ(input.format, c.format) << c.name;
        std::string read;
        char buffer[512];
        std::size_t count = 0;
        ReadResult result;
        while ((result = input.source->read(buffer, sizeof buffer, count)) == ReadResult::Data)
            read.append(buffer, count);
        EXPECT_EQ(result, c.end) << c.name;
        // A cut member's text is all there but for what its last bytes held.
        if (c.end == ReadResult::End) {
            EXPECT_EQ(read, c.text) << c.name;
        } else {
            EXPECT_TRUE(c.text.starts_with(read)) << c.name;
        }
    }
}

TEST(OpenInput, RefusesWhatCannotBeRead) {
    TempDir dir;
    for (const std::string& name : {dir.file("missing.pgn"), dir.path().string(), std::string()}) {
        OpenedInput input = openInput(name, dir.path().string());
        EXPECT_FALSE(input.source) << name;
        EXPECT_EQ(input.failure, "Cannot open file") << name;
    }
}

// A bzip2 file of several blocks, whose blocks are sized only at the load's first read: the
// text's start is there before that, from the first block, and the text whole after it.
TEST(OpenInput, ABzip2FileOfBlocksShowsItsStartBeforeItsFirstRead) {
    const std::string text = testing::mixedCollection(2700);
    ASSERT_GT(text.size(), 300000U);
    TempDir dir;
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"blocks.pgn.bz2", testing::bzip2CompressInBlocks(text, {}, 1)},
        {"streams.pgn.bz2", bzip2Compress(text, {100000, 100000})},
    };
    for (const auto& c : cases) {
        OpenedInput input = openInput(dir.write(c.name, c.bytes), dir.path().string());
        ASSERT_TRUE(input.source) << c.name;
        ASSERT_TRUE(readsAtInParallel(*input.source)) << c.name << " is read by its blocks";
        EXPECT_EQ(readRange(*input.source, 0, 600), text.substr(0, 600)) << c.name;
        EXPECT_EQ(readAll(*input.source), text) << c.name;
        EXPECT_EQ(readRange(*input.source, 250000, 600), text.substr(250000, 600)) << c.name;
    }
}

// An input opened for its copies too keeps the text the load decodes from bzip2 blocks, single
// stream or several, and from Zstandard frames, which is then read again cheaply; a file of a
// folder, opened for its load only, is decoded again.
// A stream's text is copied aside unless nothing reads it again; the text of frames, which can
// be decoded again, only where the copies of a sample come.
TEST(OpenInput, WhatIsKeptOfTheTextFollowsWhatTheInputIsOpenedFor) {
    const std::string text = testing::mixedCollection(2700);
    TempDir dir;
    const struct {
        const char* name;
        std::string bytes;
        OpenedFor use;
        bool kept;
    } cases[] = {
        {"blocks.pgn.bz2", testing::bzip2CompressInBlocks(text, {}, 1), OpenedFor::LoadAndCopies,
         true},
        {"streams.pgn.bz2", bzip2Compress(text, {100000, 100000}), OpenedFor::LoadAndCopies, true},
        {"in-a-folder.pgn.bz2", testing::bzip2CompressInBlocks(text, {}, 1), OpenedFor::LoadOnly,
         false},
        {"frames.pgn.zst", zstdCompress(text, {100000, 100000}), OpenedFor::LoadAndCopies, true},
        {"in-a-folder.pgn.zst", zstdCompress(text, {100000, 100000}), OpenedFor::LoadOnly, false},
        {"checked.pgn.bz2", testing::bzip2CompressInBlocks(text, {}, 1),
         OpenedFor::LoadAndMaybeAgain, false},
        {"checked.pgn.zst", zstdCompress(text, {100000, 100000}), OpenedFor::LoadAndMaybeAgain,
         false},
        {"stream.pgn.gz", gzipCompress(text), OpenedFor::LoadAndCopies, true},
        {"checked-stream.pgn.gz", gzipCompress(text), OpenedFor::LoadAndMaybeAgain, true},
        {"stream-in-a-folder.pgn.gz", gzipCompress(text), OpenedFor::LoadOnly, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenedInput input = openInput(dir.write(c.name, c.bytes), dir.path().string(), c.use);
        ASSERT_TRUE(input.source);
        EXPECT_FALSE(readsAgainCheaply(*input.source));
        EXPECT_EQ(readAll(*input.source), text);
        EXPECT_EQ(readsAgainCheaply(*input.source), c.kept);
        for (const std::size_t at : {std::size_t{0}, std::size_t{99990}, text.size() - 700})
            EXPECT_EQ(testing::readRange(*input.source, at, 700), text.substr(at, 700));
    }
}

// A ustar archive of `files` (name, text), as tar writes one: a header per file, its text in
// whole blocks, and two empty blocks at the end.
std::string tarArchive(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string archive;
    for (const auto& [name, text] : files) {
        std::string header(512, '\0');
        header.replace(0, name.size(), name);
        header.replace(100, 7, "0000644");
        header.replace(108, 7, "0000000");
        header.replace(116, 7, "0000000");
        char size[12];
        std::snprintf(size, sizeof size, "%011o", static_cast<unsigned>(text.size()));
        header.replace(124, 11, size);
        header.replace(136, 11, "00000000000");
        header[156] = '0';
        header.replace(257, 6, std::string("ustar\0", 6));
        header.replace(263, 2, "00");
        header.replace(148, 8, "        ");
        unsigned sum = 0;
        for (const char c : header)
            sum += static_cast<unsigned char>(c);
        char checksum[8];
        std::snprintf(checksum, sizeof checksum, "%06o", sum);
        header.replace(148, 7, std::string(checksum, 6) + '\0');
        archive += header + text + std::string((512 - text.size() % 512) % 512, '\0');
    }
    return archive + std::string(1024, '\0');
}

// A tar archive is read as its .pgn members' text, plain and in each compression read here,
// the form told by the first bytes, the tar by the decoded text's.
TEST(OpenInput, ReadsTheTextOfATarArchiveInEachCompression) {
    TempDir dir;
    const std::string games = testing::fixture("archives/three-games.pgn");
    const std::string tars[] = {testing::fixture("archives/games-gnu.tar"),
                                testing::fixture("archives/games-ustar.tar")};
    const std::string member = tars[0].substr(512, 80);
    const std::string split = tarArchive(
        {{"a.pgn", games.substr(0, 1000)}, {"notes.txt", "x"}, {"b.PGN", games.substr(1000)}});
    // Past 900 kB, read by its blocks.
    const std::string large = testing::mixedCollection(2700);
    const std::string largeSplit = tarArchive({{"large.pgn", large}});
    const struct {
        std::string name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"gnu.tar", tars[0], member},
        {"ustar.tar", tars[1], member},
        {"split.tar", split, games},
        {"split.tar.gz", gzipCompress(split), games},
        {"split.tar.xz", xzCompress(split), games},
        {"split.tar.bz2", testing::bzip2Compress(split), games},
        {"split.tar.zst", testing::zstdCompress(split), games},
        {"large.tar.bz2", testing::bzip2CompressInBlocks(largeSplit, {}, 1), large},
    };
    for (const auto& c : cases) {
        OpenedInput input = openInput(dir.write(c.name, c.bytes), dir.path().string());
        ASSERT_TRUE(input.source) << c.name << ": " << input.refusal << input.failure;
        EXPECT_EQ(readAll(*input.source), c.text) << c.name;
        EXPECT_EQ(testing::readRange(*input.source, 7, 50), c.text.substr(7, 50)) << c.name;
    }
}

// What is refused is told after the input's name; nothing is left open. A tar archive is told
// by its decoded text, also where a bzip2 file of several blocks or streams is read by its
// blocks.
TEST(OpenInput, RefusesArchivesItDoesNotRead) {
    TempDir dir;
    const std::string notes = tarArchive({{"readme.txt", "r"}, {"b.txt", "b"}});
    // Past 900 kB, as tar cjf writes it and pbzip2: read by its blocks.
    const std::string largeNotes =
        tarArchive({{"readme.txt", testing::mixedCollection(2700)}, {"b.txt", "b"}});
    const struct {
        std::string name;
        std::string bytes;
        std::string refusal;
    } cases[] = {
        {"a.tar", notes, "is a tar archive with no .pgn file (its files: readme.txt, b.txt)"},
        {"a.tar.gz", gzipCompress(notes),
         "is a tar archive with no .pgn file (its files: readme.txt, b.txt)"},
        {"blocks.tar.bz2", testing::bzip2CompressInBlocks(largeNotes, {}, 1),
         "is a tar archive with no .pgn file (its files: readme.txt, b.txt)"},
        {"streams.tar.bz2", bzip2Compress(largeNotes, {100000, 100000}),
         "is a tar archive with no .pgn file (its files: readme.txt, b.txt)"},
        {"a.pgn.lz4", "\x04\x22\x4d\x18\x64\x40\xa7 and more",
         "is compressed with lz4, which is not read here: unpack it first"},
        {"a.pgn.Z", "\x1f\x9d\x90[Event and more",
         "is compressed with compress (.Z), which is not read here: unpack it first"},
        {"a.zip", testing::zipArchive({{"readme.txt", "r"}, {"b.txt", "b"}}),
         "is a zip archive with no .pgn file (its files: readme.txt, b.txt)"},
    };
    for (const auto& c : cases) {
        OpenedInput input = openInput(dir.write(c.name, c.bytes), dir.path().string());
        EXPECT_FALSE(input.source) << c.name;
        EXPECT_EQ(input.refusal, c.refusal) << c.name;
        EXPECT_EQ(input.failure, "") << c.name;
    }
}

// The central directory at the end of a zip archive is read from the spool of a pipe, once all
// of it has come.
TEST(OpenInput, ReadsAZipArchiveThroughAFifo) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 4000; ++i)
        text += "[Event \"" + std::to_string(i) + "\"]\n1. e4 *\n\n";
    const std::string archive = testing::zipArchive(
        {{"notes.txt", "n"}, {"a.pgn", text.substr(0, 1000)}, {"b.pgn", text.substr(1000), false}},
        {.dataDescriptors = true});
    ASSERT_GT(archive.size(), std::size_t{1} << 16) << "more than a pipe holds at once";
    const std::string fifo = dir.file("games.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        const int out = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (out < 0) return;
        for (std::size_t done = 0; done < archive.size();) {
            const ssize_t written = ::write(out, archive.data() + done, archive.size() - done);
            if (written <= 0) break;
            done += static_cast<std::size_t>(written);
        }
        ::close(out);
    });
    OpenedInput input = openInput(fifo, dir.path().string());
    writer.join();
    ASSERT_TRUE(input.source) << input.failure << input.refusal;
    EXPECT_EQ(input.format, InputFormat::Zip);
    EXPECT_EQ(readAll(*input.source), text);
    EXPECT_EQ(readRange(*input.source, 995, 10), text.substr(995, 10));
}

// A FIFO is opened like any reader opens one, waiting for the writer, and spooled.
TEST(OpenInput, SpoolsAFifoAndReadsWhatComesThroughIt) {
    TempDir dir;
    const std::string text = "1. d4 d5 *\n";
    const std::string compressed = zstdCompress(text, {2});
    const std::string fifo = dir.file("games.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        const int out = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (out < 0) return;
        [[maybe_unused]] const ssize_t written = ::write(out, compressed.data(), compressed.size());
        ::close(out);
    });
    OpenedInput input = openInput(fifo, dir.path().string());
    ASSERT_TRUE(input.source) << input.failure;
    EXPECT_EQ(input.format, InputFormat::Zstd);
    EXPECT_FALSE(input.size) << "a pipe's size is not known";
    EXPECT_EQ(readAll(*input.source), text);
    writer.join();
    EXPECT_EQ(readRange(*input.source, 3, 4), text.substr(3, 4)) << "read again from the spool";
    EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "nothing but the FIFO in the temporary folder";
}

// A writer whose first write is shorter than the magic bytes: the rest comes only once the
// first bytes have been taken from the pipe, and the format is still told by all of them.
TEST(OpenInput, APipeWhoseFirstWriteIsShorterThanTheMagicIsStillRecognised) {
    TempDir dir;
    const std::string text = "1. d4 d5 *\n";
    for (const std::string& compressed : {zstdCompress(text), gzipCompress(text)}) {
        int ends[2] = {-1, -1};
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        std::thread writer([&] {
            [[maybe_unused]] ssize_t written = ::write(ends[1], compressed.data(), 1);
            int waiting = 1;
            while (::ioctl(ends[0], FIONREAD, &waiting) == 0 && waiting > 0)
                std::this_thread::yield();
            written = ::write(ends[1], compressed.data() + 1, compressed.size() - 1);
            ::close(ends[1]);
        });
        OpenedInput input = openInput("/dev/fd/" + std::to_string(ends[0]), dir.path().string());
        ASSERT_TRUE(input.source) << input.failure;
        EXPECT_NE(input.format, InputFormat::Plain);
        EXPECT_EQ(readAll(*input.source), text);
        writer.join();
        ::close(ends[0]);
    }
}

TEST(OpenInput, APipeWithNoRoomForItsSpoolIsRefusedWithTheFolderNamed) {
    TempDir dir;
    const std::string fifo = dir.file("games.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int keepOpen = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // so that opening needs no wait
    ASSERT_GE(keepOpen, 0);
    const std::string missing = dir.file("no-such-folder");
    OpenedInput input = openInput(fifo, missing);
    ::close(keepOpen);
    EXPECT_FALSE(input.source);
    EXPECT_EQ(input.failure, "Error writing temporary file in " + missing);
}

// Standard input is swapped for the duration of one open; the source keeps its own
// descriptor.
class StandardInputFrom {
  public:
    explicit StandardInputFrom(int descriptor) : saved_(::dup(STDIN_FILENO)) {
        ::dup2(descriptor, STDIN_FILENO);
        ::close(descriptor);
    }
    ~StandardInputFrom() {
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
    }

  private:
    int saved_;
};

TEST(OpenInput, DashIsStandardInputAFileOrAPipe) {
    TempDir dir;
    const std::string text = "line one\nline two\n";
    const std::string path = dir.write("in.pgn.gz", gzipCompress(text));
    {
        OpenedInput input;
        {
            StandardInputFrom redirected(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
            input = openInput("-", dir.path().string());
        }
        ASSERT_TRUE(input.source) << input.failure;
        EXPECT_EQ(input.format, InputFormat::Gzip);
        EXPECT_TRUE(input.size) << "a file on standard input is read as a file";
        EXPECT_EQ(readAll(*input.source), text);
    }
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ASSERT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(ends[1]);
    OpenedInput input;
    {
        StandardInputFrom redirected(ends[0]);
        input = openInput("-", dir.path().string());
    }
    ASSERT_TRUE(input.source) << input.failure;
    EXPECT_EQ(input.format, InputFormat::Plain);
    EXPECT_FALSE(input.size);
    EXPECT_EQ(readAll(*input.source), text);
    EXPECT_EQ(readRange(*input.source, 5, 3), "one");
}

// A file on standard input that something read in part first, as
// `(head -c 4 >/dev/null; quorvane - ...) < file` gives it: its size, which the progress line
// shows as the total, and its text count from where it stood, plain or compressed.
TEST(OpenInput, AFileOnStandardInputReadInPartCountsFromWhereItStood) {
    TempDir dir;
    const std::string text = "[Event \"e\"]\n";
    const std::string skipped = "skip";
    struct StoredForm {
        const char* name;
        std::string stored;
        InputFormat format;
    };
    const StoredForm forms[] = {
        {"plain", text, InputFormat::Plain},
        {"gzip", gzipCompress(text), InputFormat::Gzip},
        {"zstd", zstdCompress(text), InputFormat::Zstd},
    };
    for (const StoredForm& form : forms) {
        SCOPED_TRACE(form.name);
        const std::string path = dir.write("in.pgn", skipped + form.stored);
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        ASSERT_EQ(::lseek(descriptor, static_cast<off_t>(skipped.size()), SEEK_SET),
                  static_cast<off_t>(skipped.size()));
        OpenedInput input;
        {
            StandardInputFrom redirected(descriptor);
            input = openInput("-", dir.path().string());
        }
        ASSERT_TRUE(input.source) << input.failure;
        EXPECT_EQ(input.format, form.format);
        EXPECT_EQ(input.size, form.stored.size());
        ASSERT_TRUE(input.source->openedIdentity());
        EXPECT_EQ(input.source->openedIdentity()->size, form.stored.size());
        EXPECT_EQ(readAll(*input.source), text);
        EXPECT_EQ(readRange(*input.source, 1, 5), text.substr(1, 5));
    }
}

// A file given on standard input after part of it was read: its bytes count from there.
TEST(FileSource, ATakenOverDescriptorCountsFromItsOffset) {
    TempDir dir;
    const std::string path = dir.write("in.pgn", "0123456789");
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::lseek(descriptor, 4, SEEK_SET), 4);
    FileSource source(descriptor);
    ASSERT_TRUE(source.isOpen());
    EXPECT_EQ(readRange(source, 1, 3), "567");
    EXPECT_EQ(readAll(source), "456789");
}

}  // namespace
}  // namespace quorvane
