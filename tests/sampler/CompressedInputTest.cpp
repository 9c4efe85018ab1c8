// The program on compressed and piped inputs: a .gz, a .zst, a .bz2, a .xz, a .zip, "-",
// /dev/stdin and a FIFO give what the plain file gives; damaged streams, archives it does not
// read and temporary folders without room give their messages and no output. Every pair asks for
// all games, so the choice does not depend on the clock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "input/ZstdFrames.h"
#include "support/Compression.h"
#include "support/Subprocess.h"
#include "support/TestFiles.h"
#include "support/ToolForms.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::bzip2Compress;
using testing::FrameLayout;
using testing::gzipCompress;
using testing::makeGame;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::readFile;
using testing::runProcess;
using testing::TempDir;
using testing::xzCompress;
using testing::zipArchive;
using testing::zstdCompress;
using testing::zstdFramesAt;

// Eleven games over four groups, CRLF lines in one of them and a comment between two, with
// the last line lacking its line feed.
std::string fixture() {
    std::string text = makeGame("A00") + makeGame("B12", "0-1") + "{ between games }\n";
    std::string crlf = makeGame("C42", "1/2-1/2");
    // The step of 2 passes over the inserted pair. A step of 1 would land on the line feed just
    // moved there, find it again and go on inserting carriage returns without end.
    for (std::size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2)
        crlf.replace(at, 1, "\r\n");
    text += crlf;
    // Indexes 0 to 6 give four E97 games and three A45 games.
    for (int i = 0; i < 7; ++i)
        text += makeGame(i % 2 == 0 ? "E97" : "A45", "*");
    text += makeGame("B00");
    // Drops the last line feed, so the final game is ended by the end of the input. Each decoder
    // has to pass on that last byte without adding one.
    text.pop_back();
    return text;
}

// A00, B12 and C42, seven from the loop and B00. It must follow fixture() when games are added
// there: run() asks for this many, and only a request for all of them leaves the draw no choice.
constexpr int kFixtureGames = 11;

// What one run leaves to compare. The optional keeps an output that was never created apart from
// one that is empty.
struct Outcome {
    ProcessResult process;
    std::optional<std::string> output;  // all.pgn, when it exists
};

// Asks for all games of the fixture in one output, all.pgn. The working directory in the given
// options is replaced by the test's directory; the other options are passed on as they are.
Outcome run(const TempDir& dir, const std::string& input, const ProcessOptions& given = {}) {
    // The tests call this repeatedly in one directory, and an all.pgn from an earlier run would
    // otherwise be read as the result of a run that wrote nothing.
    fs::remove(dir.file("all.pgn"));
    ProcessOptions options = given;
    options.workingDir = dir.path().string();
    Outcome outcome;
    outcome.process =
        runProcess(QUORVANE_BINARY, {input, std::to_string(kFixtureGames), "all.pgn"}, options);
    if (fs::exists(dir.file("all.pgn"))) outcome.output = readFile(dir.file("all.pgn"));
    return outcome;
}

// The output is compared as an optional, so two runs that both wrote no file agree, while a
// missing and an empty file do not.
void expectSameRun(const Outcome& actual, const Outcome& expected, const std::string& what) {
    EXPECT_EQ(actual.process.exitStatus, expected.process.exitStatus) << what;
    EXPECT_EQ(actual.process.out, expected.process.out) << what;
    EXPECT_EQ(actual.process.err, expected.process.err) << what;
    EXPECT_EQ(actual.output, expected.output) << what;
}

TEST(CompressedInput, EveryWayInGivesWhatThePlainFileGives) {
    TempDir dir;
    const std::string text = fixture();
    dir.write("games.pgn", text);
    const Outcome plain = run(dir, "games.pgn");
    // Stops the test here if the baseline fails; otherwise every compressed form that failed in
    // the same way would count as equal.
    ASSERT_EQ(plain.process.exitStatus, 0) << plain.process.err;
    ASSERT_TRUE(plain.output);
    EXPECT_EQ(plain.process.err, "");

    const std::string gzip = gzipCompress(text, {500});
    const std::string zstd = zstdCompress(text, {100, 900});
    const std::string bzip2 = bzip2Compress(text, {300});
    const std::string xz = xzCompress(text, {700});
    // The fixture is split at byte 400 without regard to where a game ends. The result equals the
    // plain file only if both games files are joined in archive order with nothing between them,
    // the upper-case ending is accepted too, and the text file and the folder entry are left out.
    const std::string zip = zipArchive({{"twic/", ""},
                                        {"twic/twic1600.pgn", text.substr(0, 400)},
                                        {"twic/read me.txt", "From the news service.\n"},
                                        {"twic/twic1600b.PGN", text.substr(400), false}},
                                       {.dataDescriptors = true});
    // Zero bytes after the last gzip member are padding and end the input quietly. Other bytes
    // after such padding are a read error, which the damaged streams below check.
    const std::string padded = gzipCompress(text) + std::string(1000, '\0');
    dir.write("games.pgn.gz", gzip);
    dir.write("games.pgn.zst", zstd);
    dir.write("games.pgn.bz2", bzip2);
    dir.write("games.pgn.xz", xz);
    dir.write("games.zip", zip);
    dir.write("padded.pgn.gz", padded);
    dir.write("zstd-named.gz", zstd);
    expectSameRun(run(dir, "games.pgn.gz"), plain, "gzip file");
    expectSameRun(run(dir, "games.pgn.zst"), plain, "zstd file");
    expectSameRun(run(dir, "games.pgn.bz2"), plain, "bzip2 file");
    expectSameRun(run(dir, "games.pgn.xz"), plain, "xz file");
    expectSameRun(run(dir, "games.zip"), plain, "zip archive");
    expectSameRun(run(dir, "padded.pgn.gz"), plain, "gzip file with zero padding");
    expectSameRun(run(dir, "zstd-named.gz"), plain, "the content decides, not the name");

    // One element has to name std::pair, because the type of the list is deduced from it; the bare
    // braces after it are converted to that type.
    for (const auto& [name, bytes] : {std::pair{"plain", text},
                                      {"gzip", gzip},
                                      {"zstd", zstd},
                                      {"bzip2", bzip2},
                                      {"xz", xz},
                                      {"zip", zip}}) {
        ProcessOptions piped;
        piped.input = bytes;
        // Standard output is part of the comparison, so the progress text has to be the same
        // whether the input is a file, "-" or a device name.
        expectSameRun(run(dir, "-", piped), plain, std::string(name) + " on standard input");
        expectSameRun(run(dir, "/dev/stdin", piped), plain, std::string(name) + " /dev/stdin");
    }
}

TEST(CompressedInput, AFifoIsReadThroughItsSpool) {
    TempDir dir;
    const std::string text = fixture();
    dir.write("games.pgn", text);
    const Outcome plain = run(dir, "games.pgn");
    const std::string fifo = dir.file("games.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string gzip = gzipCompress(text);
    // The writer needs its own thread: opening a FIFO for writing blocks until a reader opens it,
    // and run() returns only after the program has ended. Done in sequence, the two would wait for
    // each other.
    std::thread writer([&] {
        const int out = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (out < 0) return;
        [[maybe_unused]] const ssize_t written = ::write(out, gzip.data(), gzip.size());
        ::close(out);
    });
    const Outcome throughFifo = run(dir, fifo);
    // The thread uses the FIFO's name and the gzip bytes by reference, so it has to end before
    // they go out of scope.
    writer.join();
    expectSameRun(throughFifo, plain, "gzip through a FIFO");
}

// The diagnostic names the input as given.
TEST(CompressedInput, DiagnosticsAreThoseOfTheDecompressedText) {
    TempDir dir;
    const std::string text = makeGame("A00") + makeGame("B00") + "[White \"w\"]\n1. e4 *\n";
    dir.write("games.pgn", text);
    dir.write("games.pgn.zst", zstdCompress(text, {10}));
    const Outcome plain = run(dir, "games.pgn");
    ASSERT_EQ(plain.process.exitStatus, 1);
    const Outcome zstd = run(dir, "games.pgn.zst");
    std::string expected = plain.process.err;
    // With the name exchanged, the two messages must agree in everything else. The line and column
    // are therefore counted in the decompressed text, not in the compressed bytes.
    expected.replace(expected.find("games.pgn"), 9, "games.pgn.zst");
    EXPECT_EQ(zstd.process.err, expected);
    EXPECT_EQ(zstd.process.out, plain.process.out);
    EXPECT_EQ(zstd.process.exitStatus, 1);
    EXPECT_FALSE(zstd.output);
}

// "Error reading file" at the line and column reached, as for a read error of a plain file.
TEST(CompressedInput, ACutOrDamagedStreamIsAReadErrorAndWritesNothing) {
    TempDir dir;
    std::string text;
    // 300 games, so a damaged stream can yield many whole games before its fault is met. The runs
    // below ask for a single game, and even that must not be written.
    for (int i = 0; i < 300; ++i)
        text += makeGame(i % 2 == 0 ? "C00" : "D00");
    const std::string gzip = gzipCompress(text);
    const std::string zstd = zstdCompress(text);
    const std::string bzip2 = bzip2Compress(text, {text.size() / 2});
    const std::string xz = xzCompress(text);
    const std::string zip = zipArchive({{"a.pgn", text, false}});
    // Flips the lowest bit of one byte. The bytes are taken by value, so the intact stream stays
    // available for the other cases.
    const auto damaged = [](std::string bytes, std::size_t at) {
        bytes[at] ^= 0x01;
        return bytes;
    };
    // Three cuts give four frames, so there are middle frames to damage as well as a last one.
    const std::vector<std::size_t> cuts = {text.size() / 4, text.size() / 2, text.size() * 3 / 4};
    const std::string frames = zstdFramesAt(text, cuts, FrameLayout::Pzstd);
    // Inside the third frame's blocks.
    const std::size_t inThirdFrame = frames.find("\x28\xb5\x2f\xfd", frames.size() / 2) + 20;
    // The offset is 20 bytes past the start of the frame. The magic takes 4 bytes and a zstd frame
    // header at most 14 more, so the flipped bit lies behind both and the frame is still
    // recognised as one.
    std::string damagedFrame = frames;
    damagedFrame[inThirdFrame] ^= 0x01;
    // Uses the pzstd tool where it gives a result and the frames built above otherwise, so the
    // case runs on a machine without the tool.
    const std::string pzstd =
        testing::compressed(text, "pzstd", {"-q", "-p", "2", "-c"}).value_or(frames);
    // The qualified name matters: testing::fixture reads a stored file, while the function without
    // parameters above builds the text of eleven games.
    const std::string lzip = testing::fixture("archives/three-games.pgn.lz");
    const std::string lzma = testing::fixture("archives/three-games.pgn.lzma");
    // The offsets follow the formats. A gzip stream ends with 4 bytes of CRC and 4 of length, so
    // the sixth byte from the end is in the CRC. An lzip member ends with 20 bytes that start with
    // the CRC. In a zip directory record the CRC stands 16 bytes after the signature. In these
    // cases the text itself decodes in full, and only the check at the end can show the damage.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut.pgn.gz", gzip.substr(0, gzip.size() / 2)},
        {"cut.pgn.zst", zstd.substr(0, zstd.size() - 1)},
        {"damaged.pgn.gz", damaged(gzip, gzip.size() - 6)},  // the checksum
        {"magic-only.zst", zstd.substr(0, 4)},
        {"cut.pgn.bz2", bzip2.substr(0, bzip2.size() * 3 / 4)},
        {"damaged.pgn.bz2", damaged(bzip2, bzip2.size() / 3)},
        {"cut.pgn.xz", xz.substr(0, xz.size() - 3)},
        {"damaged.pgn.xz", damaged(xz, xz.size() / 2)},
        {"cut.zip", zip.substr(0, zip.size() - 1)},
        {"damaged.zip", damaged(zip, zip.rfind("PK\x01\x02") + 16)},  // the CRC
        {"garbage-after-padding.gz", gzip + std::string(10, '\0') + "x"},
        {"cut-in-a-middle-frame.pgn.zst", frames.substr(0, inThirdFrame)},
        {"cut-in-the-last-frame.pgn.zst", frames.substr(0, frames.size() - 5)},
        {"damaged-middle-frame.pgn.zst", damagedFrame},
        {"cut-by-pzstd.pgn.zst", pzstd.substr(0, pzstd.size() - 3)},
        {"cut.pgn.lz", lzip.substr(0, lzip.size() / 2)},
        {"damaged.pgn.lz", damaged(lzip, lzip.size() - 20)},  // the CRC of the text
        // A .lzma stream holds no check of its text, so only its cut end is sure to be seen.
        {"cut.pgn.lzma", lzma.substr(0, lzma.size() - 2)},
    };
    for (const auto& c : cases) {
        dir.write(c.name, c.bytes);
        ProcessOptions options;
        options.workingDir = dir.path().string();
        const ProcessResult result = runProcess(QUORVANE_BINARY, {c.name, "1", "out.pgn"}, options);
        EXPECT_EQ(result.exitStatus, 1) << c.name;
        const std::string prefix = std::string("info string PGN-Parser: file ") + c.name + " line ";
        // The line and column depend on how much text was decoded before the fault, so only the
        // parts of the message around them are compared.
        EXPECT_EQ(result.err.substr(0, prefix.size()), prefix) << result.err;
        EXPECT_TRUE(result.err.ends_with(": Error reading file\n")) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        // No progress line may appear: the fault has to surface while loading, before the
        // selection starts.
        EXPECT_EQ(result.out.find("Selecting"), std::string::npos);
        EXPECT_FALSE(fs::exists(dir.file("out.pgn"))) << c.name;
    }
}

// An archive that is not read is named and refused before any game: the whole standard
// error is the message, and an output that was there stays as it was.
TEST(CompressedInput, AnArchiveItDoesNotReadIsRefusedWithWhatItIs) {
    TempDir dir;
    const struct {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"issue.pgn.lz4", "\x04\x22\x4d\x18\x64\x40\xa7...",
         "Input file issue.pgn.lz4 is compressed with lz4, which is not read here: unpack it "
         "first\n"},
        {"photos.zip", zipArchive({{"a.jpg", "x"}, {"b.jpg", "y"}}),
         "Input file photos.zip is a zip archive with no .pgn file (its files: a.jpg, b.jpg)\n"},
        {"locked.zip",
         [] {
             std::string archive = zipArchive({{"games.pgn", makeGame("A00")}});
             archive[archive.rfind("PK\x01\x02") + 8] = 0x01;  // encrypted
             return archive;
         }(),
         "Input file locked.zip is a zip archive whose games.pgn is encrypted or compressed in a "
         "way not read here: unpack it first\n"},
    };
    const Outcome plain = [&] {
        dir.write("games.pgn", fixture());
        return run(dir, "games.pgn");
    }();
    for (const auto& c : cases) {
        dir.write(c.name, c.bytes);
        dir.write("all.pgn", "kept");
        ProcessOptions options;
        options.workingDir = dir.path().string();
        const ProcessResult result =
            runProcess(QUORVANE_BINARY, {c.name, "11", "all.pgn"}, options);
        EXPECT_EQ(result.exitStatus, 1) << c.name;
        EXPECT_EQ(result.err, c.message);
        EXPECT_EQ(result.out.find("Selecting"), std::string::npos) << result.out;
        EXPECT_EQ(readFile(dir.file("all.pgn")), "kept") << c.name;
        ProcessOptions piped = options;
        piped.input = c.bytes;
        std::string throughPipe = c.message;
        throughPipe.replace(throughPipe.find(c.name), std::string(c.name).size(), "-");
        EXPECT_EQ(runProcess(QUORVANE_BINARY, {"-", "11", "all.pgn"}, piped).err, throughPipe);
    }
    EXPECT_EQ(plain.process.exitStatus, 0);
}

// A tar archive of more than one bzip2 block, as tar cjf and pbzip2 write one: read block by
// block from a file, and still refused by its text, with every output left as it was.
// Read by its blocks, a tar archive in a bzip2 file of several (tar cjf past 900 kB, pbzip2)
// is still told by its decoded text, and read as its member's games: all of them asked for,
// the run is that of the member's text.
TEST(CompressedInput, ATarArchiveInABzip2FileOfSeveralBlocksIsReadAsItsGames) {
    const std::string text = testing::mixedCollection(9000);
    ASSERT_GT(text.size(), std::size_t{1000000}) << "more than one block of tar cjf";
    for (const testing::ToolForm& form : testing::tarInBzip2Blocks()) {
        const std::optional<std::string> bytes = form.write(text);
        if (!bytes) {
            std::cout << "[ SKIPPED  ] " << form.name << ": a tool is not installed\n";
            continue;
        }
        TempDir dir;
        dir.write("games.tar.bz2", *bytes);
        ProcessOptions options;
        options.workingDir = dir.path().string();
        const ProcessResult result =
            runProcess(QUORVANE_BINARY, {"games.tar.bz2", "9000", "all.pgn"}, options);
        EXPECT_EQ(result.exitStatus, 0) << form.name;
        EXPECT_EQ(result.err, "") << form.name;
        const std::string all = readFile(dir.file("all.pgn"));
        dir.write("games.pgn", text);
        const ProcessResult plain =
            runProcess(QUORVANE_BINARY, {"games.pgn", "9000", "all.pgn"}, options);
        EXPECT_EQ(result.out, plain.out) << form.name;
        EXPECT_TRUE(all == readFile(dir.file("all.pgn"))) << form.name;
    }
}

TEST(CompressedInput, ATemporaryFolderWithoutRoomStopsAPipedLoad) {
    TempDir dir;
    TempDir spoolFolder;
    // Names that do not repeat, so that the compressed input is larger than the limit.
    std::string text;
    std::uint64_t name = 12345;
    for (int i = 0; i < 3000; ++i) {
        // Unsigned arithmetic wraps at 64 bits, and the start value is fixed, so each run of the
        // test gets the same names and the same compressed size.
        name = name * 6364136223846793005ULL + 1442695040888963407ULL;
        text += makeGame("E00", "1-0", std::to_string(name) + std::to_string(name >> 7));
    }
    ProcessOptions options;
    options.input = zstdCompress(text);
    // Guards the set-up: the compressed input must be clearly larger than the limit of 50000 bytes
    // below, or the spool would fit and the run would not fail.
    ASSERT_GT(options.input->size(), 60000u);
    // A folder of its own for the spool, so that the check for leftovers is not disturbed by files
    // of other programs.
    options.environment = {"TMPDIR=" + spoolFolder.path().string()};
    options.fileSizeLimit = 50000;
    const Outcome full = run(dir, "-", options);
    EXPECT_EQ(full.process.exitStatus, 1);
    const std::string message =
        ": Error writing temporary file in " + spoolFolder.path().string() + "\n";
    EXPECT_TRUE(full.process.err.starts_with("info string PGN-Parser: file - line "))
        << full.process.err;
    EXPECT_TRUE(full.process.err.ends_with(message)) << full.process.err;
    EXPECT_FALSE(full.output);
    EXPECT_TRUE(fs::is_empty(spoolFolder.path())) << "nothing left in the temporary folder";

    options.environment = {"TMPDIR=" + dir.file("missing")};
    // Zero lifts the limit, so the missing folder is the only cause of the next failure. The last
    // run, with the same options, has to be able to write its output.
    options.fileSizeLimit = 0;
    const Outcome missing = run(dir, "-", options);
    EXPECT_EQ(missing.process.exitStatus, 1);
    EXPECT_EQ(missing.process.err,
              "info string PGN-Parser: file - line 1 char 0: Error writing "
              "temporary file in " +
                  dir.file("missing") + "\n");
    EXPECT_FALSE(missing.output);

    // The same bytes under the same unusable TMPDIR, now as a regular file. It can be read in
    // place, so no spool is needed and the run succeeds.
    dir.write("games.pgn.zst", *options.input);
    const Outcome file = run(dir, "games.pgn.zst", options);
    EXPECT_EQ(file.process.exitStatus, 0) << "a file needs no temporary folder";
    EXPECT_EQ(file.process.err, "");
}

// A string that never ends, a gigabyte of it from a few kilobytes of compressed data: the run
// runs out of memory on the reader's thread or the decoder's, and says so either way.
// A tag value of a gigabyte, and a frame whose 2 GiB window cannot be had.
TEST(CompressedInput, ALimitedAddressSpaceGivesTheMessageNotACrash) {
    if (testing::builtWithAddressSanitizer()) {
        GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
    }
    // Frames placed one after another decode to their joined contents, so 64 copies of this 16 MiB
    // frame give 1 GiB. Compressing the block once saves the test from holding a gigabyte itself.
    // The opening quote of the tag is never closed, so the value keeps growing.
    const std::string zeros(std::size_t{16} << 20, '\0');
    const std::string zerosFrame = zstdCompress(zeros);
    std::string longValue = zstdCompress("[Event \"");
    for (int i = 0; i < 64; ++i)
        longValue += zerosFrame;
    // pzstd's layout states no decoded size, so the decoder needs the whole window; the
    // window descriptor, after the skippable frame, the magic and the frame descriptor, is
    // set to 2^31 bytes.
    std::string wideWindow = zstdFramesAt(fixture(), {}, FrameLayout::Pzstd);
    // The index is 17: 8 bytes of skippable header, 4 of its content, 4 of magic and 1 of frame
    // descriptor. The upper five bits of the window descriptor hold the exponent above 10, so 2^31
    // needs 31 - 10 = 21, stored as 21 << 3 = 168.
    wideWindow[8 + 4 + 4 + 1] = static_cast<char>((kZstdWindowLogMax - 10) << 3);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {{"a long tag value", longValue}, {"a 2 GiB window", wideWindow}};
    for (const auto& c : cases) {
        // A new directory for each case, so the check that out.pgn is absent cannot be affected by
        // the case before.
        TempDir dir;
        dir.write("in.pgn.zst", c.bytes);
        testing::ProcessOptions options;
        options.workingDir = dir.path().string();
        options.beforeExec = [] {
            // 256 MiB, as both the soft and the hard limit, which the program keeps across exec.
            // That is well below the gigabyte of the tag value and the 2 GiB of the window, so
            // neither can be allocated.
            const rlimit limit{256 << 20, 256 << 20};
            ::setrlimit(RLIMIT_AS, &limit);
        };
        const testing::ProcessResult result =
            testing::Subprocess(QUORVANE_BINARY, {"in.pgn.zst", "3", "out.pgn"}, options).finish();
        // An allocation failure that nobody catches ends in abort, which shows up as a signal.
        // Zero here together with status 1 means that the program handled it and left by itself.
        EXPECT_EQ(result.signal, 0) << c.name;
        EXPECT_EQ(result.exitStatus, 1) << c.name;
        EXPECT_EQ(result.err, "Out of memory\n") << c.name;
        EXPECT_FALSE(fs::exists(dir.file("out.pgn"))) << c.name;
    }
}

// The same window where memory allows it decodes: what `zstd -d --long=31` decodes.
TEST(CompressedInput, AWindowOf2GiBIsDecoded) {
    TempDir dir;
    dir.write("games.pgn", fixture());
    const Outcome plain = run(dir, "games.pgn");
    std::string wideWindow = zstdFramesAt(fixture(), {}, FrameLayout::Pzstd);
    // Only the declared window grows; the blocks are untouched and still decode to the fixture.
    // The zstd library refuses windows above 2^27 bytes by default, so this passes only if the
    // decoder's limit is raised to match kZstdWindowLogMax.
    wideWindow[8 + 4 + 4 + 1] = static_cast<char>((kZstdWindowLogMax - 10) << 3);
    dir.write("games.pgn.zst", wideWindow);
    const Outcome zstd = run(dir, "games.pgn.zst");
    EXPECT_EQ(zstd.process.exitStatus, plain.process.exitStatus) << zstd.process.err;
    EXPECT_EQ(zstd.output, plain.output);
}

// The count is valid and the input readable, so the name of the output is the only ground for
// refusal. The bytes are compared afterwards because an output opened for writing before the check
// would already have emptied the input.
TEST(CompressedInput, TheCompressedFileIsNeverAnOutput) {
    TempDir dir;
    const std::string zstd = zstdCompress(fixture());
    dir.write("games.pgn.zst", zstd);
    ProcessOptions options;
    options.workingDir = dir.path().string();
    const ProcessResult result =
        runProcess(QUORVANE_BINARY, {"games.pgn.zst", "1", "games.pgn.zst"}, options);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "Output file games.pgn.zst is the input file\n");
    EXPECT_EQ(readFile(dir.file("games.pgn.zst")), zstd);
}

}  // namespace
}  // namespace quorvane
