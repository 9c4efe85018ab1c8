// The zip archive: which entries hold the text and in what order, the layouts zip writes (data
// descriptors, zip64), what an archive with no text is told to be, and damaged or cut
// archives as read errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "input/FileSource.h"
#include "input/MemorySource.h"
#include "input/ZipArchive.h"
#include "input/ZipSource.h"
#include "support/Compression.h"
#include "support/SourceText.h"
#include "support/Subprocess.h"
#include "support/TestFiles.h"
#include "support/ToolForms.h"

namespace quorvane {
namespace {

using testing::StoredRange;
using testing::TempDir;
using testing::ZipFile;
using testing::ZipLayout;

struct Reading {
    std::string text;
    ReadResult last = ReadResult::Data;
    std::string failure;
    std::string refusal;
};

// The archive opened and its text read front to back in reads of `capacity` bytes.
Reading readArchive(const std::string& bytes, std::size_t capacity = 4096) {
    ZipArchive::Opening zip = ZipArchive::open(std::make_unique<MemorySource>(bytes));
    Reading reading;
    reading.failure = zip.failure;
    reading.refusal = zip.refusal;
    if (!zip.archive) return reading;
    const std::vector<ZipEntry> entries = zip.archive->entries();
    ZipSource source(std::move(zip.archive), entries);
    reading.text = testing::readAll(source, capacity, reading.last);
    return reading;
}

const std::string kGames = "[Event \"a\"]\n1. e4 *\n";
const std::string kMoreGames = "[Event \"b\"]\n1. d4 *\n";

TEST(ZipArchive, ReadsThePgnEntriesInArchiveOrderOrItsOnlyFile) {
    const struct {
        const char* name;
        std::vector<ZipFile> files;
        std::string text;
    } cases[] = {
        {"one .pgn", {{"games.pgn", kGames}}, kGames},
        {"the only file, whatever its name", {{"download", kGames}}, kGames},
        {"the only file beside a folder", {{"issue/", ""}, {"issue/twic.txt", kGames}}, kGames},
        {".pgn in any case, in archive order, others left out",
         {{"b.PGN", kGames}, {"readme.txt", "hello\n"}, {"a.Pgn", kMoreGames}},
         kGames + kMoreGames},
        {"stored and deflated",
         {{"x.pgn", kGames, false}, {"y.pgn", kMoreGames, true}},
         kGames + kMoreGames},
        {"empty entries", {{"empty.pgn", "", false}, {"e.pgn", ""}, {"x.pgn", kGames}}, kGames},
        {"no line feed between entries", {{"1.pgn", "1. e4"}, {"2.pgn", " *\n"}}, "1. e4 *\n"},
    };
    for (const auto& c : cases) {
        for (const ZipLayout layout :
             {ZipLayout{}, ZipLayout{.dataDescriptors = true}, ZipLayout{.zip64 = true},
              ZipLayout{.dataDescriptors = true, .zip64 = true}}) {
            for (const std::size_t capacity : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
                const Reading reading = readArchive(testing::zipArchive(c.files, layout), capacity);
                EXPECT_EQ(reading.text, c.text) << c.name;
                EXPECT_EQ(reading.last, ReadResult::End) << c.name;
            }
        }
    }
}

// The names shown are those of its files, the first eight of them.
TEST(ZipArchive, AnArchiveWithNoTextIsToldByWhatItHolds) {
    std::vector<ZipFile> many;
    for (int i = 1; i <= 11; ++i)
        many.push_back({"photo-" + std::to_string(i) + ".jpg", "x"});
    const struct {
        const char* name;
        std::vector<ZipFile> files;
        std::string refusal;
    } cases[] = {
        {"empty", {}, "is a zip archive with no .pgn file (its files: none)"},
        {"a folder only", {{"games/", ""}}, "is a zip archive with no .pgn file (its files: none)"},
        {"two other files",
         {{"readme.txt", "r"}, {"games.pgn.bak", kGames}},
         "is a zip archive with no .pgn file (its files: readme.txt, games.pgn.bak)"},
        {"many", many,
         "is a zip archive with no .pgn file (its files: photo-1.jpg, photo-2.jpg, photo-3.jpg, "
         "photo-4.jpg, photo-5.jpg, photo-6.jpg, photo-7.jpg, photo-8.jpg and 3 more)"},
    };
    for (const auto& c : cases) {
        const Reading reading = readArchive(testing::zipArchive(c.files));
        EXPECT_EQ(reading.refusal, c.refusal) << c.name;
        EXPECT_EQ(reading.failure, "") << c.name;
    }
}

// Encryption and methods other than stored and deflated (bzip2 is 12, LZMA 14) are refused
// for the entries that hold the text, whose name the message gives.
TEST(ZipArchive, AnEntryItCannotDecodeIsNamed) {
    const struct {
        const char* name;
        std::size_t flagsAt;  // of the chosen entry's central directory header, from its start
        std::uint16_t value;
    } cases[] = {
        {"encrypted", 8, 0x0001},
        {"compressed with bzip2", 10, 12},
        {"compressed with LZMA", 10, 14},
    };
    for (const auto& c : cases) {
        std::string archive = testing::zipArchive({{"notes.txt", "n"}, {"games.pgn", kGames}});
        const std::size_t header = archive.rfind("PK\x01\x02");
        archive[header + c.flagsAt] = static_cast<char>(c.value & 0xff);
        archive[header + c.flagsAt + 1] = static_cast<char>(c.value >> 8);
        EXPECT_EQ(readArchive(archive).refusal,
                  "is a zip archive whose games.pgn is encrypted or compressed in a way not read "
                  "here: unpack it first")
            << c.name;
    }
}

// Every cut loses the end record, or leaves a directory that points past the end.
TEST(ZipArchive, ACutArchiveCannotBeRead) {
    const std::string archive =
        testing::zipArchive({{"a.pgn", kGames}, {"b.pgn", kMoreGames, false}});
    for (std::size_t size = 0; size < archive.size(); ++size) {
        const Reading reading = readArchive(archive.substr(0, size));
        EXPECT_EQ(reading.failure, "Error reading file") << "cut to " << size;
        EXPECT_EQ(reading.text, "");
    }
}

// A directory that does not match the entries: the text read up to where that shows, then a
// read error.
TEST(ZipArchive, ADirectoryThatDisagreesWithTheEntriesIsAReadError) {
    std::vector<StoredRange> stored;
    const std::string archive =
        testing::zipArchive({{"a.pgn", kGames, false}, {"b.pgn", kMoreGames, true}}, {}, &stored);
    const std::size_t firstHeader = archive.find("PK\x01\x02");
    const std::size_t secondHeader = archive.find("PK\x01\x02", firstHeader + 1);
    const struct {
        const char* name;
        std::size_t at;
        char change;
        bool textIntact = true;  // what damaged data decodes to may be anything
    } cases[] = {
        {"stored data damaged", stored[0].offset + 3, 0x20, false},
        {"deflated data damaged", stored[1].offset + 2, 0x04, false},
        {"a CRC that differs", firstHeader + 16, 0x01},
        {"a size that differs", secondHeader + 24, 0x01},
        {"stored bytes said to be longer", secondHeader + 20, 0x10},
        {"stored bytes said to be shorter", secondHeader + 20,
         static_cast<char>(archive[secondHeader + 20] ^ (archive[secondHeader + 20] - 1))},
        {"a local header not where the directory says", firstHeader + 42, 0x01},
    };
    for (const auto& c : cases) {
        std::string damaged = archive;
        damaged[c.at] = static_cast<char>(damaged[c.at] ^ c.change);
        const Reading reading = readArchive(damaged);
        const bool refusedAtOnce = reading.failure == "Error reading file";
        EXPECT_TRUE(refusedAtOnce || reading.last == ReadResult::Error) << c.name;
        if (c.textIntact) {
            EXPECT_EQ(reading.text, (kGames + kMoreGames).substr(0, reading.text.size())) << c.name;
        }
    }
}

// Positional reads map onto the entries' stored bytes, each entry's bytes ending where it ends.
TEST(ZipArchive, GivesTheStoredBytesOfItsEntriesEndToEnd) {
    std::vector<StoredRange> stored;
    const std::string archive = testing::zipArchive(
        {{"a.pgn", kGames, false}, {"skip.txt", "xyz", false}, {"b.pgn", kMoreGames, false}}, {},
        &stored);
    ZipArchive::Opening zip = ZipArchive::open(std::make_unique<MemorySource>(archive));
    ASSERT_TRUE(zip.archive);
    ASSERT_EQ(zip.archive->entries().size(), 2U);
    EXPECT_EQ(zip.archive->entries()[1].dataOffset, stored[2].offset);
    char buffer[64];
    std::size_t count = 0;
    ASSERT_EQ(zip.archive->readAt(kGames.size() - 2, buffer, sizeof buffer, count),
              ReadResult::Data);
    EXPECT_EQ(std::string(buffer, count), kGames.substr(kGames.size() - 2)) << "to the entry end";
    ASSERT_EQ(zip.archive->readAt(kGames.size(), buffer, sizeof buffer, count), ReadResult::Data);
    EXPECT_EQ(std::string(buffer, count), kMoreGames);
    EXPECT_EQ(zip.archive->readAt(kGames.size() + kMoreGames.size(), buffer, 1, count),
              ReadResult::End);
}

// The stored bytes of an entry that end before the directory says (a directory that says
// more than the file holds, an archive cut while it is read) are a read error, not the end of
// the text. (The decoder of the entries refuses such an entry too, with the same message at
// the same place, so that only this source's reads tell the two apart.)
TEST(ZipArchive, StoredBytesThatEndEarlyAreAReadErrorNotTheEnd) {
    std::vector<StoredRange> stored;
    const std::string archive =
        testing::zipArchive({{"a.pgn", kGames, false}, {"b.pgn", kMoreGames, false}}, {}, &stored);
    const std::size_t secondHeader = archive.find("PK\x01\x02", archive.find("PK\x01\x02") + 1);
    std::string pastTheEnd = archive;
    pastTheEnd[secondHeader + 22] = 0x01;  // 64 KiB more stored bytes than the file has
    TempDir dir;
    const std::string path = dir.write("cut.zip", archive);
    struct {
        const char* name;
        std::unique_ptr<ByteSource> file;
        std::function<void()> afterOpening;
    } cases[] = {
        {"said to run past the file's end", std::make_unique<MemorySource>(pastTheEnd), [] {}},
        {"the file cut once opened", std::make_unique<FileSource>(path),
         [&] { ASSERT_EQ(::truncate(path.c_str(), stored[1].offset + 3), 0); }},
    };
    for (auto& c : cases) {
        ZipArchive::Opening zip = ZipArchive::open(std::move(c.file));
        ASSERT_TRUE(zip.archive) << c.name << ": " << zip.failure;
        c.afterOpening();
        ReadResult last = ReadResult::Data;
        const std::string bytes = testing::readAll(*zip.archive, 4096, last);
        EXPECT_EQ(last, ReadResult::Error) << c.name;
        EXPECT_EQ(bytes.substr(0, kGames.size() + 3), kGames + kMoreGames.substr(0, 3)) << c.name;
    }
}

// The end record is the last one whose comment fits before the file's end: a comment that
// holds an end record's signature (as `zip -z` writes any comment given) is no end record.
TEST(ZipArchive, AnEndRecordInTheCommentIsNotTheArchivesEnd) {
    const std::string comment =
        std::string("A copy of PK\x05\x06 records: ") + std::string(18, '\xff');
    std::string archive = testing::zipArchive({{"games.pgn", kGames}});
    ASSERT_EQ(archive.substr(archive.size() - 22, 4), "PK\x05\x06");
    archive[archive.size() - 2] = static_cast<char>(comment.size());
    archive += comment;
    std::vector<std::pair<std::string, std::string>> forms = {{"a comment appended", archive}};
    if (const std::optional<std::string> zip = testing::toolPath("zip")) {
        TempDir dir;
        dir.write("games.pgn", kGames);
        testing::ProcessOptions options;
        options.workingDir = dir.path().string();
        options.input = comment + "\n";
        if (testing::runProcess(*zip, {"-q", "-z", "out.zip", "games.pgn"}, options).exitStatus ==
            0) {
            forms.emplace_back("zip -z", testing::readFile(dir.file("out.zip")));
        }
    }
    for (const auto& [name, bytes] : forms) {
        ASSERT_NE(bytes.find(comment), std::string::npos) << name;
        const Reading reading = readArchive(bytes);
        EXPECT_EQ(reading.failure, "") << name;
        EXPECT_EQ(reading.refusal, "") << name;
        EXPECT_EQ(reading.text, kGames) << name;
        EXPECT_EQ(reading.last, ReadResult::End) << name;
    }
}

TEST(DescribeEntries, NamesTheFirstEightFiles) {
    std::vector<ZipEntry> files(3);
    files[0].name = "a";
    files[1].name = "b";
    files[2].name = "c";
    EXPECT_EQ(describeEntries(files), "a, b, c");
    files.resize(10, files[0]);
    EXPECT_EQ(describeEntries(files), "a, b, c, a, a, a, a, a and 2 more");
    EXPECT_EQ(describeEntries({}), "none");
}

}  // namespace
}  // namespace quorvane
