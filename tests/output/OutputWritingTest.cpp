// writeCopiedOutput, the output step both programs share: an output takes its name only after
// a complete copy of an unchanged input, and every other outcome leaves what stood under the
// name and gives its one message.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "input/FileSource.h"
#include "output/OutputFile.h"
#include "output/OutputWriting.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::temporaryFilesIn;

constexpr const char* kNewText = "[Event \"new\"]\n";
constexpr const char* kOldText = "the old output\n";

struct Outcome {
    bool written = false;
    std::string err;
};

Outcome writeThrough(const std::string& outputFile, CopyResult result, bool failWrite,
                     bool changedAfterCopy) {
    std::ostringstream err;
    bool copied = false;
    const OutputStep step{outputFile, "in.pgn", [&] { return copied && changedAfterCopy; }, err};
    const bool written = writeCopiedOutput(step, [&](OutputFile& file) {
        file.write(kNewText, std::char_traits<char>::length(kNewText));
        if (failWrite) file.write(std::string(1 << 20, 'x').data(), 1 << 20);
        copied = true;
        return result;
    });
    return {written, err.str()};
}

TEST(OutputWriting, OnlyACompleteCopyOfAnUnchangedInputTakesTheName) {
    const struct {
        const char* name;
        CopyResult copied;
        bool changedAfterCopy;
        bool written;
        const char* err;
    } cases[] = {
        {"complete", CopyResult::Copied, false, true, ""},
        {"read error", CopyResult::ReadError, false, false, "Error reading file in.pgn\n"},
        {"input shorter than loaded", CopyResult::InputEnded, false, false,
         "Input file in.pgn has changed since it was loaded\n"},
        {"input changed during the copy", CopyResult::Copied, true, false,
         "Input file in.pgn has changed since it was loaded\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const std::string output = dir.write("out.pgn", kOldText);
        const Outcome outcome = writeThrough(output, c.copied, false, c.changedAfterCopy);
        EXPECT_EQ(outcome.written, c.written);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(readFile(output), c.written ? kNewText : kOldText);
        EXPECT_TRUE(temporaryFilesIn(dir.path()).empty());
    }
}

TEST(OutputWriting, AnOutputThatCannotBeOpenedOrWrittenIsNamed) {
    const TempDir dir;
    const std::string missing = dir.file("missing/out.pgn");
    const Outcome notOpened = writeThrough(missing, CopyResult::Copied, false, false);
    EXPECT_FALSE(notOpened.written);
    EXPECT_EQ(notOpened.err, "Error opening file " + missing + "\n");
    EXPECT_FALSE(fs::exists(dir.file("missing")));

    if (!testing::devFullIsWritable()) GTEST_SKIP() << "no /dev/full";
    // A write failure is named even where the copy also failed: the output is the cause.
    for (const CopyResult copied : {CopyResult::Copied, CopyResult::ReadError}) {
        const Outcome full = writeThrough(testing::kDevFull, copied, true, false);
        EXPECT_FALSE(full.written);
        EXPECT_EQ(full.err, "Error writing file /dev/full\n");
    }
}

// Sets the modification time of `path` back to `was`, as `touch -r` or `cp -p` would.
void restoreModificationTime(const std::string& path, const struct stat& was) {
    const timespec times[2] = {was.st_atim, was.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Each way the file behind an open input can be touched after it was opened, and whether that
// counts as a change of what was read.
struct InputTouch {
    const char* name;
    void (*touch)(const TempDir& dir, const std::string& path);
    bool isChange;
};

const InputTouch kInputTouches[] = {
    {"renamed over by another file (the open file keeps its bytes)",
     [](const TempDir& dir, const std::string& path) {
         fs::rename(dir.write("other.pgn", "other\n"), path);
     },
     false},
    {"removed", [](const TempDir&, const std::string& path) { fs::remove(path); }, false},
    {"lengthened",
     [](const TempDir&, const std::string& path) { testing::writeFile(path, "text, and more\n"); },
     true},
    {"rewritten, same size, modification time set back",
     [](const TempDir&, const std::string& path) {
         struct stat was {};
         ASSERT_EQ(::stat(path.c_str(), &was), 0);
         testing::writeFile(path, "TEXT\n");
         restoreModificationTime(path, was);
     },
     true},
    {"renamed (the change time moves)",
     [](const TempDir& dir, const std::string& path) { fs::rename(path, dir.file("moved.pgn")); },
     true},
};

TEST(OutputWriting, AChangedInputIsTheOpenFileAsItNowStands) {
    for (const InputTouch& c : kInputTouches) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const std::string path = dir.write("in.pgn", "text\n");
        FileSource input(path);
        const std::optional<FileIdentity> whenRead = input.openedIdentity();
        ASSERT_TRUE(whenRead.has_value());
        EXPECT_FALSE(hasChangedSince(input, whenRead));
        EXPECT_FALSE(hasChangedSince(input, std::nullopt)) << "nothing seen: nothing to compare";
        // Timestamps of a coarse file system may not move within the test otherwise.
        ::usleep(10000);
        c.touch(dir, path);
        EXPECT_EQ(hasChangedSince(input, whenRead), c.isChange);
    }
}

}  // namespace
}  // namespace quorvane
