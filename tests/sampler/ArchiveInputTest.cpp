// The program on 7z and tar archives as 7z and tar write them, plain and compressed: the .pgn
// members give what their texts joined give, an archive of one file gives that file, and
// archives with no text, encrypted members and damage are refused by name with no output.
// Every pair asks for all games, so the choice does not depend on the clock.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Subprocess.h"
#include "support/TestFiles.h"
#include "support/ToolForms.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::makeGame;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::readFile;
using testing::runProcess;
using testing::TempDir;
using testing::toolPath;

// A member's name and text.
struct Member {
    std::string name;
    std::string text;
};

// Named in the order 7z keeps them in too (it sorts them by name).
const std::vector<Member>& members() {
    static const std::vector<Member> files = {
        {"a-one.pgn", makeGame("A00") + makeGame("B12", "0-1")},
        {"b-readme.txt", "not games\n"},
        {"c/two.PGN", makeGame("C42", "1/2-1/2") + makeGame("E97", "*")},
    };
    return files;
}

// The .pgn members' texts, joined: what the archive reads as.
std::string joinedText() {
    return members()[0].text + members()[2].text;
}

constexpr int kGames = 4;

// An archive written by `tool` with `options` from `files`, in `dir` under `name`; its path,
// or nothing when the tool is missing or fails.
std::optional<std::string> archived(const TempDir& dir, const std::string& name,
                                    const std::string& tool, std::vector<std::string> options,
                                    const std::vector<Member>& files) {
    std::vector<std::pair<std::string, std::string>> named;
    for (const Member& member : files)
        named.emplace_back(member.name, member.text);
    const std::optional<std::string> bytes =
        testing::archivedBy(tool, std::move(options), name, named);
    if (!bytes) return std::nullopt;
    return dir.write(name, *bytes);
}

struct Form {
    const char* name;
    const char* tool;
    std::vector<std::string> options;
};

// The archives as users get them: 7z (solid and not), tar plain and in each compression.
const std::vector<Form>& forms() {
    static const std::vector<Form> all = {
        {"a.7z", "7z", {"a", "-bd", "-bso0"}},
        {"b.7z", "7z", {"a", "-bd", "-bso0", "-ms=off", "-m0=lzma2"}},
        {"c.7z", "7z", {"a", "-bd", "-bso0", "-m0=copy"}},
        {"a.tar", "tar", {"--format=gnu", "-cf"}},
        {"b.tar", "tar", {"--format=ustar", "-cf"}},
        {"a.tar.gz", "tar", {"-czf"}},
        {"a.tar.bz2", "tar", {"-I", "pbzip2", "-cf"}},
        {"a.tar.xz", "tar", {"-cJf"}},
        {"a.tar.zst", "tar", {"--zstd", "-cf"}},
        {"b.tar.zst", "tar", {"-I", "pzstd", "-cf"}},
    };
    return all;
}

struct Outcome {
    ProcessResult process;
    std::optional<std::string> output;
};

Outcome run(const TempDir& dir, const std::string& input, const ProcessOptions& given = {}) {
    fs::remove(dir.file("all.pgn"));
    ProcessOptions options = given;
    options.workingDir = dir.path().string();
    Outcome outcome;
    outcome.process =
        runProcess(QUORVANE_BINARY, {input, std::to_string(kGames), "all.pgn"}, options);
    if (fs::exists(dir.file("all.pgn"))) outcome.output = readFile(dir.file("all.pgn"));
    return outcome;
}

void expectSameRun(const Outcome& actual, const Outcome& expected, const std::string& what) {
    EXPECT_EQ(actual.process.exitStatus, expected.process.exitStatus) << what;
    EXPECT_EQ(actual.process.out, expected.process.out) << what;
    EXPECT_EQ(actual.process.err, expected.process.err) << what;
    EXPECT_EQ(actual.output, expected.output) << what;
}

TEST(ArchiveInput, EachFormGivesItsPgnMembersJoined) {
    TempDir dir;
    dir.write("joined.pgn", joinedText());
    const Outcome plain = run(dir, "joined.pgn");
    ASSERT_EQ(plain.process.exitStatus, 0) << plain.process.err;
    int tried = 0;
    for (const Form& form : forms()) {
        const auto archive = archived(dir, form.name, form.tool, form.options, members());
        if (!archive) continue;
        ++tried;
        expectSameRun(run(dir, form.name), plain, form.name);
        ProcessOptions piped;
        piped.input = readFile(*archive);
        expectSameRun(run(dir, "-", piped), plain, std::string(form.name) + " through a pipe");
    }
    if (tried == 0) GTEST_SKIP() << "neither 7z nor tar is installed";
}

// An archive of one file is that file's text, whatever the file is called.
TEST(ArchiveInput, TheOnlyFileOfAnArchiveIsRead) {
    TempDir dir;
    const std::vector<Member> one = {{"games.txt", joinedText()}};
    dir.write("joined.pgn", joinedText());
    const Outcome plain = run(dir, "joined.pgn");
    int tried = 0;
    for (const Form& form : forms()) {
        if (!archived(dir, form.name, form.tool, form.options, one)) continue;
        ++tried;
        expectSameRun(run(dir, form.name), plain, form.name);
    }
    if (tried == 0) GTEST_SKIP() << "neither 7z nor tar is installed";
}

// Refused before any game: the whole standard error is the message, and an output that was
// there stays as it was.
TEST(ArchiveInput, AnArchiveWithoutTextOrWithAnEncryptedMemberIsRefusedByName) {
    TempDir dir;
    const std::vector<Member> notes = {{"a.txt", "a\n"}, {"b.txt", "b\n"}};
    const std::vector<Member> games = {{"games.pgn", joinedText()}};
    const struct {
        const char* name;
        const char* tool;
        std::vector<std::string> options;
        std::vector<Member> files;
        const char* message;
    } cases[] = {
        {"notes.7z",
         "7z",
         {"a", "-bd", "-bso0"},
         notes,
         "Input file notes.7z is a 7z archive with no .pgn file (its files: a.txt, b.txt)\n"},
        {"notes.tar.gz",
         "tar",
         {"-czf"},
         notes,
         "Input file notes.tar.gz is a tar archive with no .pgn file (its files: a.txt, b.txt)\n"},
        {"locked.7z",
         "7z",
         {"a", "-bd", "-bso0", "-psecret"},
         games,
         "Input file locked.7z is a 7z archive whose games.pgn is encrypted or compressed in a "
         "way not read here: unpack it first\n"},
    };
    int tried = 0;
    for (const auto& c : cases) {
        if (!archived(dir, c.name, c.tool, c.options, c.files)) continue;
        ++tried;
        dir.write("all.pgn", "kept");
        ProcessOptions options;
        options.workingDir = dir.path().string();
        const ProcessResult result = runProcess(QUORVANE_BINARY, {c.name, "4", "all.pgn"}, options);
        EXPECT_EQ(result.exitStatus, 1) << c.name;
        EXPECT_EQ(result.err, c.message);
        EXPECT_EQ(result.out.find("Selecting"), std::string::npos) << result.out;
        EXPECT_EQ(readFile(dir.file("all.pgn")), "kept") << c.name;
    }
    if (tried == 0) GTEST_SKIP() << "neither 7z nor tar is installed";
}

// Damage inside a member, or an archive cut short, is a read error that names the member
// where libarchive can tell it; no output is written.
TEST(ArchiveInput, DamageIsAReadErrorAndNoOutputIsWritten) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += makeGame(i % 2 == 0 ? "A00" : "D30");
    const std::vector<Member> games = {{"games.pgn", text}};
    int tried = 0;
    for (const Form& form : forms()) {
        const auto archive = archived(dir, form.name, form.tool, form.options, games);
        if (!archive) continue;
        ++tried;
        const std::string whole = readFile(*archive);
        std::string damaged = whole.substr(0, whole.size() / 2);
        dir.write("damaged", damaged);
        const Outcome outcome = run(dir, "damaged");
        EXPECT_EQ(outcome.process.exitStatus, 1) << form.name;
        EXPECT_NE(outcome.process.err.find("Error reading file"), std::string::npos)
            << form.name << ": " << outcome.process.err;
        EXPECT_EQ(std::count(outcome.process.err.begin(), outcome.process.err.end(), '\n'), 1)
            << outcome.process.err;
        EXPECT_FALSE(outcome.output) << form.name;
    }
    if (tried == 0) GTEST_SKIP() << "neither 7z nor tar is installed";
}

// A member that libarchive finds damaged (its checksum fails) is named in the message.
TEST(ArchiveInput, ADamagedMemberIsNamed) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += makeGame(i % 2 == 0 ? "A00" : "D30");
    const auto archive =
        archived(dir, "a.7z", "7z", {"a", "-bd", "-bso0", "-m0=copy"}, {{"games.pgn", text}});
    if (!archive) GTEST_SKIP() << "7z is not installed";
    std::string bytes = readFile(*archive);
    const std::size_t at = bytes.find("[Event", bytes.size() / 2);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 1] = 'X';
    dir.write("damaged.7z", bytes);
    const Outcome outcome = run(dir, "damaged.7z");
    EXPECT_EQ(outcome.process.exitStatus, 1);
    EXPECT_NE(outcome.process.err.find(": Error reading file: games.pgn: "), std::string::npos)
        << outcome.process.err;
    EXPECT_FALSE(outcome.output);
}

// A RAR 4 archive of stored members, laid out as the format's description gives it: rar itself
// is not free software and cannot be installed to write one. The marker block, the archive
// header, a file header (CRC-16 of the header: the low half of its CRC-32) and the stored bytes
// for each member (written on Unix, mode 0644), and the end-of-archive block.
std::string rarArchive(const std::vector<Member>& files) {
    const auto le = [](std::uint64_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>((value >> (8 * i)) & 0xff);
        return out;
    };
    const auto block = [&](std::string body) {
        const auto crc = static_cast<std::uint32_t>(::crc32(
            0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
        return le(crc & 0xffff, 2) + body;
    };
    std::string archive = std::string("Rar!\x1a\x07\x00", 7);
    archive += block(std::string("\x73\x00\x00", 3) + le(13, 2) + std::string(6, '\0'));
    for (const Member& member : files) {
        const auto crc = static_cast<std::uint32_t>(
            ::crc32(0, reinterpret_cast<const Bytef*>(member.text.data()),
                    static_cast<uInt>(member.text.size())));
        std::string header = std::string("\x74", 1) + le(0x8000, 2) +
                             le(32 + member.name.size(), 2) + le(member.text.size(), 4) +
                             le(member.text.size(), 4) + std::string("\x03", 1) + le(crc, 4) +
                             le(0x50210000, 4) + std::string("\x14\x30", 2) +
                             le(member.name.size(), 2) + le(0100644, 4) + member.name;
        archive += block(header) + member.text;
    }
    return archive + block(std::string("\x7b\x00\x40", 3) + le(7, 2));
}

TEST(ArchiveInput, ARarArchiveGivesItsPgnMembersJoined) {
    TempDir dir;
    dir.write("joined.pgn", joinedText());
    const Outcome plain = run(dir, "joined.pgn");
    ASSERT_EQ(plain.process.exitStatus, 0) << plain.process.err;
    const std::vector<Member>& files = members();
    dir.write("games.rar", rarArchive(files));
    expectSameRun(run(dir, "games.rar"), plain, "games.rar");
    ProcessOptions piped;
    piped.input = rarArchive(files);
    expectSameRun(run(dir, "-", piped), plain, "games.rar through a pipe");
}

}  // namespace
}  // namespace quorvane
