// OutputFile: a regular output is written to a temporary file beside it and takes the name
// only when complete; everything else is written in place as before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "input/ChunkBuffer.h"
#include "output/OutputFile.h"
#include "support/ChildCheck.h"
#include "support/Subprocess.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::holdsInChild;
using testing::readFile;
using testing::TempDir;
using testing::temporaryFilesIn;
using testing::writeFile;

const std::string kOld = "old content\n";
const std::string kNew = "new content\n";

mode_t permissionsOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

TEST(OutputFile, AnExistingFileKeepsItsContentUntilTheCommit) {
    TempDir dir;
    const std::string path = dir.write("out.pgn", kOld);
    {
        OutputFile output(path);
        ASSERT_TRUE(output.isOpen());
        EXPECT_FALSE(output.writesInPlace());
        const std::string temporary = output.temporaryName();
        EXPECT_EQ(fs::path(temporary).parent_path(), dir.path());
        EXPECT_EQ(fs::path(temporary).filename().string().rfind(".out.pgn.quorvane-", 0), 0U)
            << temporary;
        EXPECT_EQ(fs::path(temporary).filename().string().size(),
                  std::string(".out.pgn.quorvane-XXXXXX").size());
        output.write(kNew.data(), kNew.size());
        EXPECT_EQ(readFile(path), kOld);
        EXPECT_TRUE(output.commit());
        EXPECT_EQ(readFile(path), kNew);
        EXPECT_FALSE(fs::exists(temporary));
    }
    EXPECT_EQ(readFile(path), kNew);
    EXPECT_TRUE(temporaryFilesIn(dir.path()).empty());
}

TEST(OutputFile, AnOutputGivenUpLeavesNothingBehind) {
    TempDir dir;
    const std::string existing = dir.write("existing.pgn", kOld);
    const std::string fresh = dir.file("fresh.pgn");
    const std::vector<std::pair<const char*, std::function<void(OutputFile&)>>> endings = {
        {"abandon", [](OutputFile& output) { output.abandon(); }},
        {"destroyed without commit", [](OutputFile&) {}},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        for (const std::string& path : {existing, fresh}) {
            OutputFile output(path);
            ASSERT_TRUE(output.isOpen());
            output.write(kNew.data(), kNew.size());
            end(output);
        }
        EXPECT_EQ(readFile(existing), kOld);
        EXPECT_FALSE(fs::exists(fresh));
        EXPECT_TRUE(temporaryFilesIn(dir.path()).empty());
    }
}

TEST(OutputFile, AReplacedFileKeepsItsPermissionBitsAndANewOneFollowsTheUmask) {
    TempDir dir;
    for (const mode_t mode : {0640, 0600, 0604, 0751, 0666}) {
        SCOPED_TRACE(mode);
        const std::string path = dir.write("out.pgn", kOld);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        OutputFile output(path);
        output.write(kNew.data(), kNew.size());
        ASSERT_TRUE(output.commit());
        EXPECT_EQ(permissionsOf(path), mode);
        EXPECT_EQ(readFile(path), kNew);
    }
    for (const mode_t mask : {022, 077, 002}) {
        SCOPED_TRACE(mask);
        const std::string path = dir.file("new-" + std::to_string(mask) + ".pgn");
        const mode_t previous = ::umask(mask);
        {
            OutputFile output(path);
            output.write(kNew.data(), kNew.size());
            EXPECT_TRUE(output.commit());
        }
        ::umask(previous);
        EXPECT_EQ(permissionsOf(path), 0666 & ~mask);
    }
}

// Root can give the replacing file any owner and group: each of them is kept on its own.
TEST(OutputFile, AReplacedFileKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    const uid_t other = testing::kUnprivilegedUser;
    const struct {
        uid_t owner;
        gid_t group;
    } cases[] = {{0, other}, {other, 0}, {other, other}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.owner) + ":" + std::to_string(c.group));
        TempDir dir;
        const std::string path = dir.write("out.pgn", kOld);
        ASSERT_EQ(::chown(path.c_str(), c.owner, c.group), 0);
        OutputFile output(path);
        EXPECT_FALSE(output.writesInPlace());
        output.write(kNew.data(), kNew.size());
        ASSERT_TRUE(output.commit());
        struct stat replaced {};
        ASSERT_EQ(::stat(path.c_str(), &replaced), 0);
        EXPECT_EQ(replaced.st_uid, c.owner);
        EXPECT_EQ(replaced.st_gid, c.group);
        EXPECT_EQ(readFile(path), kNew);
    }
}

// A link that leads nowhere yet: the file it names is created, and the link stays a link.
TEST(OutputFile, ADanglingLinkGetsItsTargetCreatedAndStaysALink) {
    TempDir dir;
    fs::create_directory(dir.file("sub"));
    const std::string link = dir.file("link.pgn");
    fs::create_symlink("sub/target.pgn", link);
    OutputFile output(link);
    ASSERT_TRUE(output.isOpen());
    output.write(kNew.data(), kNew.size());
    ASSERT_TRUE(output.commit());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(dir.file("sub/target.pgn")), kNew);
    EXPECT_TRUE(temporaryFilesIn(dir.file("sub")).empty());
}

TEST(OutputFile, ALinkedOutputReplacesTheFileTheLinkLeadsTo) {
    TempDir dir;
    fs::create_directory(dir.file("sub"));
    const std::string target = dir.write("sub/target.pgn", kOld);
    const std::string link = dir.file("link.pgn");
    fs::create_symlink("sub/target.pgn", link);
    OutputFile output(link);
    EXPECT_FALSE(output.writesInPlace());
    EXPECT_EQ(fs::path(output.temporaryName()).parent_path(), fs::path(dir.file("sub")));
    output.write(kNew.data(), kNew.size());
    ASSERT_TRUE(output.commit());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(target), kNew);
    EXPECT_TRUE(temporaryFilesIn(dir.path()).empty());
    EXPECT_TRUE(temporaryFilesIn(dir.file("sub")).empty());
}

TEST(OutputFile, WhatIsNoRegularFileIsWrittenInPlace) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A reader that is already there, so that opening the FIFO for writing does not wait.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    for (const std::string& path : {std::string("/dev/null"), fifo}) {
        SCOPED_TRACE(path);
        OutputFile output(path);
        ASSERT_TRUE(output.isOpen());
        EXPECT_TRUE(output.writesInPlace());
        EXPECT_EQ(output.temporaryName(), "");
        output.write(kNew.data(), kNew.size());
        EXPECT_TRUE(output.commit());
    }
    char bytes[64] = {};
    EXPECT_EQ(::read(reader, bytes, sizeof bytes), static_cast<ssize_t>(kNew.size()));
    EXPECT_EQ(std::string(bytes, kNew.size()), kNew);
    ::close(reader);
    EXPECT_TRUE(temporaryFilesIn(dir.path()).empty());
}

TEST(OutputFile, AWriteErrorInPlaceIsReported) {
    if (!testing::devFullIsWritable()) GTEST_SKIP() << "/dev/full is not available";
    OutputFile output(testing::kDevFull);
    ASSERT_TRUE(output.isOpen());
    EXPECT_TRUE(output.writesInPlace());
    output.write(kNew.data(), kNew.size());
    EXPECT_FALSE(output.commit());
    EXPECT_TRUE(output.hasFailed());
}

// The process's own standard output or error may be a regular file (`2>>e.pgn` with e.pgn as
// an output); renaming over it would send what the stream writes to a file without a name,
// so the file is written where it is, as the same file.
TEST(OutputFile, AFileThatIsTheProcesssStandardOutputOrErrorIsWrittenInPlace) {
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
        SCOPED_TRACE(stream);
        TempDir dir;
        const std::string path = dir.write("stream.txt", kOld);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        EXPECT_TRUE(holdsInChild([&] {
            const int file = ::open(path.c_str(), O_WRONLY | O_APPEND);
            if (file < 0 || ::dup2(file, stream) < 0) return false;
            OutputFile output(path);
            output.write(kNew.data(), kNew.size());
            return output.writesInPlace() && output.commit();
        }));
        EXPECT_EQ(readFile(path), kNew);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
}

// Makes `path` the calling process's standard error, as `2>>path` does.
bool sendStandardErrorTo(const std::string& path) {
    const int file = ::open(path.c_str(), O_WRONLY | O_APPEND);
    return file >= 0 && ::dup2(file, STDERR_FILENO) >= 0;
}

// Runs as the unprivileged user where the test runs as root: root may write anywhere.
bool becomeUnprivileged() {
    if (::geteuid() != 0) return true;
    return ::setresgid(testing::kUnprivilegedUser, testing::kUnprivilegedUser,
                       testing::kUnprivilegedUser) == 0 &&
           ::setresuid(testing::kUnprivilegedUser, testing::kUnprivilegedUser,
                       testing::kUnprivilegedUser) == 0;
}

// The ways an existing output ends up written in place, each set up in `dir` for the file
// it returns and entered by the child that writes it. Those that need another user than the
// file's owner run only where the tests run as root.
struct InPlaceCase {
    const char* name;
    std::string (*setUp)(const TempDir& dir);
    bool (*enter)(const std::string& path);
    bool needsRoot;
};

// An existing file whose path is so long that a temporary file beside it would pass the
// longest path the system takes (PATH_MAX), though the file's own path does not.
std::string fileAtTheLongestPath(const TempDir& dir) {
    constexpr std::size_t kLongestPath = 4095;
    const std::string name = "out.pgn";
    const std::size_t folderLength = kLongestPath - 1 - name.size();
    std::string folder = dir.path().string();
    while (folderLength - folder.size() > 201)
        folder += "/" + std::string(199, 'f');
    folder += "/" + std::string(folderLength - folder.size() - 1, 'g');
    fs::create_directories(folder);
    const std::string path = folder + "/" + name;
    writeFile(path, kOld);
    return path;
}

const InPlaceCase kInPlaceCases[] = {
    {"the file standard error is redirected to",
     [](const TempDir& dir) { return dir.write("out.pgn", kOld); }, sendStandardErrorTo, false},
    {"a file whose temporary file's name would be too long", fileAtTheLongestPath,
     [](const std::string&) { return true; }, false},
    {"a file in a folder that cannot be written",
     [](const TempDir& dir) {
         fs::permissions(dir.path(),
                         fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
         fs::create_directory(dir.file("locked"));
         const std::string path = dir.write("locked/out.pgn", kOld);
         ::chmod(path.c_str(), 0666);
         ::chmod(dir.file("locked").c_str(), 0555);
         return path;
     },
     [](const std::string&) { return becomeUnprivileged(); }, true},
    {"a file of another user",
     [](const TempDir& dir) {
         fs::permissions(dir.path(), fs::perms::all);
         const std::string path = dir.write("out.pgn", kOld);
         ::chmod(path.c_str(), 0666);
         return path;
     },
     [](const std::string&) { return becomeUnprivileged(); }, true},
};

// Written in place, an output still keeps its old bytes on every failure: the copy is held
// aside until it is complete. A file size limit fails the writes as a full disk does; a
// SIGTERM before the commit ends the run.
TEST(OutputFile, AnOutputWrittenInPlaceKeepsItsOldBytesOnAnyFailure) {
    const std::string large(3 * kOutputBufferSize + 5, 'x');
    const std::function<bool(OutputFile&)> failures[] = {
        [&](OutputFile& output) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{512, 512};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
            output.write(large.data(), large.size());
            return !output.commit() && output.hasFailed();
        },
        [&](OutputFile& output) {
            output.write(large.data(), large.size());
            std::signal(SIGTERM, SIG_DFL);
            ::raise(SIGTERM);
            return false;
        },
    };
    for (const InPlaceCase& c : kInPlaceCases) {
        if (c.needsRoot && ::geteuid() != 0) continue;
        for (const auto& fail : failures) {
            SCOPED_TRACE(c.name);
            TempDir dir;
            const std::string path = c.setUp(dir);
            holdsInChild([&] {
                if (!c.enter(path)) return false;
                OutputFile output(path);
                return output.isOpen() && output.writesInPlace() && fail(output);
            });
            EXPECT_EQ(readFile(path), kOld);
            ::chmod(dir.file("locked").c_str(), 0755);
        }
    }
}

// Longer or shorter than the old bytes: the file holds the new ones and nothing after them.
TEST(OutputFile, AnOutputWrittenInPlaceTakesTheNewBytesWhenComplete) {
    const std::string large(3 * kOutputBufferSize + 5, 'x');
    const std::string shorter = "new\n";
    ASSERT_LT(shorter.size(), kOld.size());
    for (const InPlaceCase& c : kInPlaceCases) {
        if (c.needsRoot && ::geteuid() != 0) continue;
        for (const std::string* bytes : {&large, &shorter}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(bytes->size()) + " bytes");
            TempDir dir;
            const std::string path = c.setUp(dir);
            EXPECT_TRUE(holdsInChild([&] {
                if (!c.enter(path)) return false;
                OutputFile output(path);
                output.write(bytes->data(), bytes->size());
                return output.isOpen() && output.writesInPlace() && output.commit();
            }));
            EXPECT_EQ(readFile(path), *bytes);
            ::chmod(dir.file("locked").c_str(), 0755);
            EXPECT_TRUE(temporaryFilesIn(fs::path(path).parent_path()).empty());
        }
    }
}

// With no room for the held copy ($TMPDIR missing), the file is emptied and written at once:
// no old byte stays behind the new ones.
TEST(OutputFile, AnOutputWrittenInPlaceWithoutAHeldCopyIsEmptiedFirst) {
    const std::string shorter = "new\n";
    for (const InPlaceCase& c : kInPlaceCases) {
        if (c.needsRoot && ::geteuid() != 0) continue;
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = c.setUp(dir);
        const std::string missing = dir.file("missing");
        EXPECT_TRUE(holdsInChild([&] {
            if (::setenv("TMPDIR", missing.c_str(), 1) != 0 || !c.enter(path)) return false;
            OutputFile output(path);
            output.write(shorter.data(), shorter.size());
            return output.isOpen() && output.writesInPlace() && output.commit();
        }));
        EXPECT_EQ(readFile(path), shorter);
        ::chmod(dir.file("locked").c_str(), 0755);
    }
}

TEST(OutputFile, AnOutputThatCannotBeCreatedIsNotOpenAndLeavesNothing) {
    TempDir dir;
    fs::create_directory(dir.file("folder"));
    for (const std::string& path :
         {dir.file("missing/out.pgn"), dir.file("folder"), dir.file("folder/"), std::string()}) {
        SCOPED_TRACE(path);
        OutputFile output(path);
        EXPECT_FALSE(output.isOpen());
        EXPECT_FALSE(output.commit());
    }
    EXPECT_FALSE(fs::exists(dir.file("missing")));
    EXPECT_TRUE(fs::is_empty(dir.file("folder")));
    EXPECT_TRUE(temporaryFilesIn(dir.path()).empty());
}

// Where ".<name>.quorvane-XXXXXX" would be a longer name than the file system allows, the
// temporary file is named ".quorvane-XXXXXX", and the output still takes its name whole.
TEST(OutputFile, ANameTooLongForTheUsualTemporaryNameGetsAShorterOne) {
    for (const std::size_t length : {std::size_t{238}, std::size_t{239}, std::size_t{254}}) {
        SCOPED_TRACE(length);
        TempDir dir;
        const std::string path = dir.write(std::string(length, 'n'), kOld);
        OutputFile output(path);
        ASSERT_TRUE(output.isOpen());
        EXPECT_FALSE(output.writesInPlace());
        EXPECT_EQ(fs::path(output.temporaryName()).filename().string().size(),
                  length <= 238 ? length + 17 : 16U);
        output.write(kNew.data(), kNew.size());
        EXPECT_TRUE(output.commit());
        EXPECT_EQ(readFile(path), kNew);
        EXPECT_TRUE(temporaryFilesIn(dir.path()).empty());
    }
}

// A writable file in a folder that the user may not write to: no temporary file can be
// made there, so the file is written in place; a new file there cannot be made at all. Root
// may write anywhere, so as root the checks run in a child as an unprivileged user.
TEST(OutputFile, AFolderThatRefusesNewFilesGetsTheOutputInPlace) {
    TempDir dir;
    fs::permissions(dir.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const std::string folder = dir.file("locked");
    fs::create_directory(folder);
    const std::string existing = dir.write("locked/out.pgn", kOld);
    ASSERT_EQ(::chmod(existing.c_str(), 0666), 0);
    const std::string fresh = dir.file("locked/new.pgn");
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const bool asRoot = ::geteuid() == 0;
    EXPECT_TRUE(holdsInChild([&] {
        if (asRoot && (::setgid(testing::kUnprivilegedUser) != 0 ||
                       ::setuid(testing::kUnprivilegedUser) != 0)) {
            return false;
        }
        OutputFile output(existing);
        output.write(kNew.data(), kNew.size());
        const bool inPlace = output.isOpen() && output.writesInPlace() && output.commit();
        OutputFile refused(fresh);
        return inPlace && !refused.isOpen();
    }));
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(readFile(existing), kNew);
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_TRUE(temporaryFilesIn(folder).empty());
}

// A file size limit makes writes fail as a full disk does, on a regular file.
TEST(OutputFile, AFailedWriteRemovesTheTemporaryFileAndKeepsTheOldOutput) {
    TempDir dir;
    const std::string path = dir.write("out.pgn", kOld);
    const std::string large(3 * kOutputBufferSize + 5, 'x');
    for (const std::size_t size : {std::size_t{1000}, large.size()}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(holdsInChild([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{512, 512};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
            OutputFile output(path);
            output.write(large.data(), size);
            return !output.commit() && output.hasFailed();
        }));
        EXPECT_EQ(readFile(path), kOld);
        EXPECT_TRUE(temporaryFilesIn(dir.path()).empty());
    }
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// An output opened only as a replacement, for writing it ahead of its turn: what would be
// written in place is not opened at all, and nothing is done to it.
TEST(OutputFileAhead, WhatWouldBeWrittenInPlaceIsLeftAlone) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir.file("folder"));
    // No reader waits on the FIFO: opening it in place would block.
    for (const std::string& path :
         {fifo, std::string("/dev/null"), dir.file("folder"), dir.file("missing/out.pgn")}) {
        SCOPED_TRACE(path);
        OutputFile output(path, OutputFile::Opening::OnlyAsReplacement);
        EXPECT_FALSE(output.isOpen());
        EXPECT_FALSE(output.findsTargetAsItWas());
    }
    EXPECT_TRUE(temporaryFilesIn(dir.path()).empty());
}

TEST(OutputFileAhead, ACompletedFileNeedsOnlyItsCommit) {
    TempDir dir;
    const std::string existing = dir.write("old.pgn", kOld);
    ASSERT_EQ(::chmod(existing.c_str(), 0640), 0);
    for (const std::string& path : {existing, dir.file("new.pgn")}) {
        SCOPED_TRACE(path);
        OutputFile output(path, OutputFile::Opening::OnlyAsReplacement);
        ASSERT_TRUE(output.isOpen());
        EXPECT_FALSE(output.writesInPlace());
        output.write(kNew.data(), kNew.size());
        EXPECT_TRUE(output.complete());
        // Complete, yet nothing shows under the name before the commit.
        EXPECT_EQ(fs::exists(path) ? readFile(path) : "", path == existing ? kOld : "");
        EXPECT_TRUE(output.findsTargetAsItWas());
        BackgroundCloser closer;
        EXPECT_TRUE(output.commit(&closer));
        EXPECT_EQ(readFile(path), kNew);
    }
    EXPECT_EQ(permissionsOf(existing), 0640u);
    EXPECT_TRUE(temporaryFilesIn(dir.path()).empty());
}

// Between the opening and the commit the name may come to lead elsewhere: the output is then
// no longer what the user asked for, and must be opened again.
TEST(OutputFileAhead, ANameThatNowLeadsElsewhereIsNoticed) {
    const struct {
        const char* name;
        bool existsFirst;
        std::function<void(TempDir&, const std::string&)> change;
    } cases[] = {
        {"nothing changes", true, [](TempDir&, const std::string&) {}},
        {"a new file stays missing", false, [](TempDir&, const std::string&) {}},
        {"another file renamed over it", true,
         [](TempDir& dir, const std::string& path) {
             fs::rename(dir.write("other.pgn", "other\n"), path);
         }},
        {"removed", true, [](TempDir&, const std::string& path) { fs::remove(path); }},
        {"created meanwhile", false,
         [](TempDir&, const std::string& path) { writeFile(path, "other\n"); }},
        {"its permission bits changed", true,
         [](TempDir&, const std::string& path) { ::chmod(path.c_str(), 0600); }},
        {"made a link to another file", true,
         [](TempDir& dir, const std::string& path) {
             fs::remove(path);
             fs::create_symlink(dir.write("other.pgn", "other\n"), path);
         }},
        {"a folder put in its place", false,
         [](TempDir&, const std::string& path) { fs::create_directory(path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("out.pgn");
        if (c.existsFirst) writeFile(path, kOld);
        OutputFile output(path, OutputFile::Opening::OnlyAsReplacement);
        ASSERT_TRUE(output.isOpen());
        output.write(kNew.data(), kNew.size());
        ASSERT_TRUE(output.complete());
        c.change(dir, path);
        const bool unchanged = std::string(c.name) == "nothing changes" ||
                               std::string(c.name) == "a new file stays missing";
        EXPECT_EQ(output.findsTargetAsItWas(), unchanged);
    }
}

TEST(BackgroundCloser, ClosesWhatItIsGiven) {
    int pipes[2][2];
    ASSERT_EQ(::pipe(pipes[0]), 0);
    ASSERT_EQ(::pipe(pipes[1]), 0);
    char byte = 0;
    {
        BackgroundCloser closer;
        closer.close(pipes[0][1]);
        closer.waitUntilIdle();
        // The writing end is closed: the reader sees the end of the pipe.
        EXPECT_EQ(::read(pipes[0][0], &byte, 1), 0);
        closer.close(pipes[1][1]);
    }
    EXPECT_EQ(::read(pipes[1][0], &byte, 1), 0);
    ::close(pipes[0][0]);
    ::close(pipes[1][0]);
}

}  // namespace
}  // namespace quorvane
