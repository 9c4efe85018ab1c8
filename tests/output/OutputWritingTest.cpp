// writeCopiedOutput, the output step both programs share: an output takes its name only after
// a complete copy of an unchanged input, and every other outcome leaves what stood under the
// name and gives its one message.
#include <gtest/gtest.h>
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

// Runs writeCopiedOutput once with a copy step that writes kNewText and then gives back the result
// it was told to, whatever was really written. The input counts as changed only once that step has
// run, so changedAfterCopy plays an input that changes during the copy.
Outcome writeThrough(const std::string& outputFile, CopyResult result, bool failWrite,
                     bool changedAfterCopy) {
    std::ostringstream err;
    bool copied = false;
    // The check holds `copied` by reference: it is false while the step is built and must be read
    // when the check is called.
    const OutputStep step{outputFile, "in.pgn", [&] { return copied && changedAfterCopy; }, err};
    const bool written = writeCopiedOutput(step, [&](OutputFile& file) {
        file.write(kNewText, std::char_traits<char>::length(kNewText));
        // This makes a write fail only where the output refuses data, as /dev/full does; an
        // ordinary file would simply take the extra 1048576 bytes.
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
        // The whole text expected on the error stream, so an empty string also demands silence.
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
        // The copy step writes kNewText in every case, so finding the old text shows that those
        // bytes never reached the name.
        EXPECT_EQ(readFile(output), c.written ? kNewText : kOldText);
        EXPECT_TRUE(temporaryFilesIn(dir.path()).empty());
    }
}

TEST(OutputWriting, AnOutputThatCannotBeOpenedOrWrittenIsNamed) {
    const TempDir dir;
    const std::string missing = dir.file("missing/out.pgn");
    // The copy is set to succeed, so the message can only come from the opening.
    const Outcome notOpened = writeThrough(missing, CopyResult::Copied, false, false);
    EXPECT_FALSE(notOpened.written);
    EXPECT_EQ(notOpened.err, "Error opening file " + missing + "\n");
    EXPECT_FALSE(fs::exists(dir.file("missing")));

    // The skip stands after the missing folder's checks, which therefore run on every system.
    if (!testing::devFullIsWritable()) GTEST_SKIP() << "no /dev/full";
    // A write failure is named even where the copy also failed: the output is the cause.
    for (const CopyResult copied : {CopyResult::Copied, CopyResult::ReadError}) {
        // With ReadError both sides fail, and the exact comparison below leaves no room for a
        // second message about in.pgn.
        const Outcome full = writeThrough(testing::kDevFull, copied, true, false);
        EXPECT_FALSE(full.written);
        EXPECT_EQ(full.err, "Error writing file /dev/full\n");
    }
}

TEST(OutputWriting, AChangedInputIsTheFileAsItNowStands) {
    const TempDir dir;
    const std::string path = dir.write("in.pgn", "text\n");
    FileSource input(path);
    const std::optional<FileIdentity> whenRead = input.identity();
    ASSERT_TRUE(whenRead.has_value());
    EXPECT_FALSE(hasChangedSince(input, whenRead));
    EXPECT_FALSE(hasChangedSince(input, std::nullopt)) << "nothing seen: nothing to compare";

    fs::rename(path, dir.file("moved.pgn"));  // still the file that was read
    EXPECT_FALSE(hasChangedSince(input, whenRead));
    // The file grows from 5 to 15 bytes under its new name, and the input opened under the old
    // name must still notice.
    testing::writeFile(dir.file("moved.pgn"), "text, and more\n");
    EXPECT_TRUE(hasChangedSince(input, whenRead));
}

}  // namespace
}  // namespace quorvane
