// FileSource: which names open, and reads front to back and at offsets of one open file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "input/ChunkBuffer.h"
#include "input/FileSource.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

using testing::TempDir;

TEST(FileSource, OpensOnlyFilesThatCanBeReadAgain) {
    TempDir dir;
    const std::string fifo = dir.file("games.fifo");
    // Nothing opens this FIFO for writing, so a plain blocking open for reading would wait here
    // for ever instead of giving a result to check.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* name;
        std::string path;
        bool opens;
    } cases[] = {
        {"regular file", dir.write("games.pgn", "[White \"w\"]\n"), true},
        {"empty file", dir.write("empty.pgn", ""), true},
        {"missing file", dir.file("absent.pgn"), false},
        {"folder", dir.path().string(), false},
        {"FIFO", fifo, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileSource(c.path).isOpen(), c.opens);
    }
}

TEST(FileSource, ReadsAtOffsetsWithoutMovingTheFrontToBackPosition) {
    TempDir dir;
    FileSource source(dir.write("bytes", "0123456789"));
    ASSERT_TRUE(source.isOpen());
    // Ten bytes through a buffer of four come as "0123", "4567" and "89", and only the fill after
    // those gives the end.
    ChunkBuffer chunk(4);
    ASSERT_EQ(chunk.fill(source), ReadResult::Data);
    EXPECT_EQ(std::string(chunk.begin(), chunk.end()), "0123");
    // The positional reads get a buffer of their own, so that `chunk` still holds its bytes and
    // offset when its next fill is checked.
    ChunkBuffer ranges(3);
    ASSERT_EQ(ranges.fillAt(source, 7), ReadResult::Data);
    EXPECT_EQ(std::string(ranges.begin(), ranges.end()), "789");
    EXPECT_EQ(ranges.offset(), 7U);
    // The third argument caps the read below the buffer's capacity: two bytes come back, not
    // three.
    ASSERT_EQ(ranges.fillAt(source, 2, 2), ReadResult::Data);
    EXPECT_EQ(std::string(ranges.begin(), ranges.end()), "23");
    // Offset 10 is just past the last byte, which is the end and not an error.
    EXPECT_EQ(ranges.fillAt(source, 10), ReadResult::End);
    // The reads at 7, 2 and 10 have not moved the position: this fill goes on at 4, where the
    // first one stopped.
    ASSERT_EQ(chunk.fill(source), ReadResult::Data);
    EXPECT_EQ(std::string(chunk.begin(), chunk.end()), "4567");
    EXPECT_EQ(chunk.offset(), 4U);
    EXPECT_EQ(chunk.begin()[-1], '3');  // the previous chunk's last byte stays readable
    ASSERT_EQ(chunk.fill(source), ReadResult::Data);
    EXPECT_EQ(chunk.fill(source), ReadResult::End);
    EXPECT_EQ(chunk.offset(), 10U);
}

TEST(FileSource, IdentityFollowsTheOpenFileNotItsName) {
    TempDir dir;
    const std::string path = dir.write("games.pgn", "first");
    FileSource source(path);
    const std::optional<FileIdentity> opened = source.identity();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->size, 5U);
    ASSERT_TRUE(identityOf(path));
    EXPECT_TRUE(identityOf(path)->isSameFileAs(*opened));

    // The rename puts another file under the name, while the open descriptor keeps the first file
    // alive. The name now leads to a different identity, and the source must still report the one
    // it opened.
    std::filesystem::rename(dir.write("other.pgn", "second file"), path);
    EXPECT_FALSE(identityOf(path)->isSameFileAs(*opened));
    ASSERT_TRUE(source.identity());
    EXPECT_TRUE(source.identity()->isUnchangedFrom(*opened));
    EXPECT_FALSE(identityOf(dir.file("absent")));
}

// Standard input redirected from a file that something read in part first: the load and the
// change check count the bytes from where the descriptor stood.
TEST(FileSource, ADescriptorsIdentityCountsFromItsOffset) {
    TempDir dir;
    const std::string path = dir.write("games.pgn", "0123456789");
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    // With 4 of the 10 bytes skipped, 6 are left, the size both identities must give.
    ASSERT_EQ(::lseek(descriptor, 4, SEEK_SET), 4);
    FileSource source(descriptor);
    ASSERT_TRUE(source.identity());
    ASSERT_TRUE(source.openedIdentity());
    EXPECT_EQ(source.identity()->size, 6U);
    EXPECT_EQ(source.openedIdentity()->size, 6U);
    EXPECT_TRUE(source.identity()->isUnchangedFrom(*source.openedIdentity()));
}

}  // namespace
}  // namespace quorvane
