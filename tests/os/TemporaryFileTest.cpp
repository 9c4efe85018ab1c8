// TemporaryFile: exclusive creation beside the target, removal, rename, and removal when a
// terminating signal ends the process; the folder of the files with no name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "os/TemporaryFile.h"
#include "os/UnlinkedFile.h"
#include "support/ChildCheck.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;

// The folder part is kept and the last component gets a leading dot and the suffix, so
// "dir/out.pgn" gives "dir/.out.pgn.quorvane-". Staying in the target's folder keeps the later
// rename within one file system. A name that already starts with a dot gets a second one.
TEST(TemporaryFile, NamesStartWithTheTargetsFolderAndName) {
    const struct {
        const char* target;
        const char* prefix;
    } cases[] = {
        {"out.pgn", ".out.pgn.quorvane-"},   {"dir/out.pgn", "dir/.out.pgn.quorvane-"},
        {"/a/b/out", "/a/b/.out.quorvane-"}, {"/out", "/.out.quorvane-"},
        {".hidden", "..hidden.quorvane-"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TemporaryFile::namePrefixFor(c.target), c.prefix) << c.target;
    }
}

TEST(TemporaryFile, IsCreatedBesideTheTargetAndRemovedUnlessRenamed) {
    TempDir dir;
    const std::string target = dir.file("out.pgn");
    std::set<std::string> names;
    // Each file is destroyed at the end of its pass, so its name is free again before the next is
    // made. Twenty different names therefore show that a name is not reused even when nothing on
    // disk blocks it.
    for (int i = 0; i < 20; ++i) {
        TemporaryFile file(target, 0600);
        ASSERT_GE(file.descriptor(), 0);
        EXPECT_EQ(file.path().rfind(TemporaryFile::namePrefixFor(target), 0), 0U);
        EXPECT_TRUE(fs::is_regular_file(file.path()));
        names.insert(file.path());
    }
    EXPECT_EQ(names.size(), 20U) << "two temporary files got the same name";
    // The folder is empty only if each destructor removed its file and creating one never made the
    // target itself.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(TemporaryFile, ARenamedFileStaysUnderItsNewName) {
    TempDir dir;
    const std::string target = dir.write("out.pgn", "old\n");
    std::string path;
    {
        // The inner block makes the destructor run before the checks: after a successful rename it
        // must leave the target alone. The target already exists, so the rename also has to
        // replace the old content.
        TemporaryFile file(target, 0600);
        path = file.path();
        ASSERT_EQ(::write(file.descriptor(), "new\n", 4), 4);
        EXPECT_TRUE(file.closeDescriptor());
        EXPECT_TRUE(file.renameTo(target));
    }
    EXPECT_EQ(readFile(target), "new\n");
    EXPECT_FALSE(fs::exists(path));
}

TEST(TemporaryFile, AFailedRenameRemovesTheFile) {
    TempDir dir;
    fs::create_directory(dir.file("folder"));
    fs::create_directory(dir.file("folder/inside"));
    TemporaryFile file(dir.file("x"), 0600);
    const std::string path = file.path();
    // A regular file cannot replace a folder, so the rename fails. `file` is still in scope at the
    // next check, which means renameTo() itself removes the temporary file, not the destructor.
    EXPECT_FALSE(file.renameTo(dir.file("folder")));  // a folder that is not empty
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::is_directory(dir.file("folder/inside")));
}

TEST(TemporaryFile, AFolderThatCannotHoldItGivesTheError) {
    TempDir dir;
    // The constructor reports failure through its state: a negative descriptor, with the errno
    // value kept in error().
    TemporaryFile file(dir.file("missing/out.pgn"), 0600);
    EXPECT_LT(file.descriptor(), 0);
    EXPECT_EQ(file.error(), ENOENT);
}

// Each terminating signal ends the process as it would have without the handlers, and the
// temporary files that were open are gone; a renamed one stays.
TEST(TemporaryFile, ATerminatingSignalRemovesEveryTemporaryFileAndEndsTheProcess) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        const std::string kept = dir.file("kept.pgn");
        // The signal kills the process that raises it, so this runs in a child and the parent
        // inspects the folder afterwards. Destructors do not run in a process ended by a signal,
        // which leaves the removal to the handler.
        const testing::ChildEnd end = testing::runInChild([&] {
            TemporaryFile::removeOnTerminatingSignals();
            TemporaryFile first(dir.file("a.pgn"), 0600);
            TemporaryFile second(dir.file("b.pgn"), 0600);
            TemporaryFile third(dir.file("c.pgn"), 0600);
            // A renamed file and one already destroyed stand beside the three open ones: the
            // handler must remove those three and pass over what is no longer temporary.
            TemporaryFile renamed(kept, 0600);
            renamed.renameTo(kept);
            { TemporaryFile gone(dir.file("d.pgn"), 0600); }
            ::raise(signal);
            return 0;  // not reached
        });
        // The child must be seen to die of the signal itself; a handler that cleaned up and then
        // called exit would give the parent an exit status instead.
        EXPECT_EQ(end.signal, signal);
        EXPECT_TRUE(fs::exists(kept));
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path()))
            ++entries;
        EXPECT_EQ(entries, 1U) << "a temporary file was left behind";
    }
}

// A background job started by a shell has SIGINT ignored; the handlers must not make it
// interruptible again.
TEST(TemporaryFile, AnIgnoredSignalStaysIgnored) {
    // Signal dispositions belong to the whole process, so the change is confined to a child.
    // SIGINT has to be ignored before the handlers are installed, since that is the state they
    // must respect.
    EXPECT_TRUE(testing::holdsInChild([] {
        std::signal(SIGINT, SIG_IGN);
        TemporaryFile::removeOnTerminatingSignals();
        ::raise(SIGINT);
        // Reaching this line shows that the raised signal did not end the child. With a null new
        // action, sigaction only reads the current disposition, which must still be SIG_IGN.
        struct sigaction current {};
        ::sigaction(SIGINT, nullptr, &current);
        return current.sa_handler == SIG_IGN;
    }));
}

TEST(TemporaryFolder, IsTmpdirWhenSetAndNotEmpty) {
    const char* saved = std::getenv("TMPDIR");
    const std::string kept = saved != nullptr ? saved : "";
    ::setenv("TMPDIR", "/some/where", 1);
    EXPECT_EQ(temporaryFolder(), "/some/where");
    ::setenv("TMPDIR", "", 1);
    EXPECT_EQ(temporaryFolder(), "/tmp");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(temporaryFolder(), "/tmp");
    if (saved != nullptr) ::setenv("TMPDIR", kept.c_str(), 1);
}

}  // namespace
}  // namespace quorvane
