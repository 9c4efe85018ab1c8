// Loads of compressed inputs whose data is damaged, as the tools write them and a byte then
// changed: the damage is a read error wherever the reader stopped, also in text it garbled,
// while the diagnostics of sound compressed text stay those of the plain file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sampler/GamePool.h"
#include "support/Compression.h"
#include "support/FedPipe.h"
#include "support/RandomPgnText.h"
#include "support/Subprocess.h"
#include "support/TestFiles.h"
#include "support/ToolForms.h"

namespace quorvane {
namespace {

using testing::TempDir;

// Where in a compressed file its damage goes: [begin, end) of its bytes.
struct DamagedRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// A form as the tools write it, and where in it a byte is changed.
struct DamagedForm {
    const char* name;
    std::function<std::optional<std::string>(std::string_view text)> write;
    std::function<DamagedRange(const std::string& bytes)> range;
};

std::optional<std::string> byTool(std::string_view text, const std::string& tool,
                                  std::vector<std::string> options) {
    return testing::compressed(text, tool, std::move(options));
}

// Each half of `text` written by `tool` on its own, the two joined as `cat` joins files.
std::optional<std::string> inTwo(std::string_view text, const std::string& tool,
                                 const std::vector<std::string>& options) {
    const std::optional<std::string> first = byTool(text.substr(0, text.size() / 2), tool, options);
    const std::optional<std::string> second = byTool(text.substr(text.size() / 2), tool, options);
    if (!first || !second) return std::nullopt;
    return *first + *second;
}

// A zip archive of the two halves of `text`, as a.pgn and b.pgn, deflated.
std::optional<std::string> zippedInTwo(std::string_view text) {
    const std::optional<std::string> zip = testing::toolPath("zip");
    if (!zip) return std::nullopt;
    TempDir dir;
    dir.write("a.pgn", text.substr(0, text.size() / 2));
    dir.write("b.pgn", text.substr(text.size() / 2));
    const testing::ProcessResult made =
        testing::runProcess(*zip, {"-q", "-X", "out.zip", "a.pgn", "b.pgn"}, dir.path().string());
    if (made.exitStatus != 0) return std::nullopt;
    return testing::readFile(dir.file("out.zip"));
}

// The middle three fifths of the file.
DamagedRange midFile(const std::string& bytes) {
    return {bytes.size() / 5, bytes.size() * 4 / 5};
}

// From a little past the start of the second of two members or frames, whose first bytes
// are `magic`, to a little before the file's end.
std::function<DamagedRange(const std::string&)> inSecond(std::string magic) {
    return [magic](const std::string& bytes) {
        const std::size_t second = bytes.find(magic, magic.size());
        if (second == std::string::npos) return DamagedRange{};
        return DamagedRange{second + (bytes.size() - second) / 5,
                            second + (bytes.size() - second) * 4 / 5};
    };
}

// The stored bytes of the second entry of a zip archive: from after its local header's name
// to the central directory.
DamagedRange inSecondEntry(const std::string& bytes) {
    const std::size_t second = bytes.find("PK\x03\x04", 4);
    const std::size_t directory = bytes.find("PK\x01\x02");
    if (second == std::string::npos || directory == std::string::npos) return {};
    const std::size_t data = second + 30 + 5;  // the header and "b.pgn"
    return {data + (directory - data) / 5, data + (directory - data) * 4 / 5};
}

const std::vector<DamagedForm>& damagedForms() {
    static const std::vector<DamagedForm> forms = {
        {"gzip", [](std::string_view t) { return byTool(t, "gzip", {"-c"}); }, midFile},
        {"bgzip", [](std::string_view t) { return byTool(t, "bgzip", {"-c"}); }, midFile},
        {"bzip2", [](std::string_view t) { return byTool(t, "bzip2", {"-c"}); }, midFile},
        // Several blocks, read block by block.
        {"bzip2 -1",
         [](std::string_view t) {
             return byTool(t, "bzip2", {"-c", "-1"});
         },
         midFile},
        {"xz", [](std::string_view t) { return byTool(t, "xz", {"-c"}); }, midFile},
        {"lzip", [](std::string_view t) { return byTool(t, "lzip", {"-c"}); }, midFile},
        {"zip",
         [](std::string_view t) -> std::optional<std::string> {
             const std::optional<std::string> zip = testing::toolPath("zip");
             if (!zip) return std::nullopt;
             TempDir dir;
             dir.write("games.pgn", t);
             const testing::ProcessResult made = testing::runProcess(
                 *zip, {"-q", "-X", "out.zip", "games.pgn"}, dir.path().string());
             if (made.exitStatus != 0) return std::nullopt;
             return testing::readFile(dir.file("out.zip"));
         },
         midFile},
        {"gzip, the second of two members",
         [](std::string_view t) { return inTwo(t, "gzip", {"-c"}); }, inSecond("\x1f\x8b")},
        {"zstd, the second of two frames",
         [](std::string_view t) {
             return inTwo(t, "zstd", {"-q", "-c"});
         },
         inSecond("\x28\xb5\x2f\xfd")},
        {"pbzip2, a stream after the first",
         [](std::string_view t) {
             return byTool(t, "pbzip2", {"-c", "-b1", "-p2"});
         },
         inSecond("BZh")},
        {"zip, the second of two entries", zippedInTwo, inSecondEntry},
    };
    return forms;
}

// Real-looking games of 330 kB, so that pbzip2 and bzip2 -1 write several blocks.
const std::string& sampleText() {
    static const std::string text = testing::goodGames(31, 1200);
    return text;
}

// How many places of each form's range are damaged, one at a time.
constexpr int kPlaces = 4;

std::string damagedAt(std::string bytes, const DamagedRange& range, int place) {
    const std::size_t at = range.begin + (range.end - range.begin) * place / (kPlaces - 1);
    bytes[std::min(at, range.end - 1)] ^= 0x10;
    return bytes;
}

struct Loaded {
    bool ok = false;
    std::string err;
};

// The reader's read error for `path`, at any position, and nothing else.
bool isReadError(const std::string& err, const std::string& path) {
    const std::string start = "info string PGN-Parser: file " + path + " line ";
    const std::string end = ": Error reading file\n";
    return err.starts_with(start) && err.ends_with(end) && err.find('\n') == err.size() - 1 &&
           err.size() > start.size() + end.size();
}

Loaded load(const std::string& path) {
    std::ostringstream out;
    std::ostringstream err;
    GamePool pool([] { return std::int64_t{1}; }, out, err);
    const bool ok = pool.load(path);
    return {ok, err.str()};
}

// Wherever the damage is, the load stops with the read error and nothing else, at a
// position of the text: some of these places garble the text that the reader takes before
// the decoder finds the damage at the member's, frame's or block's end.
TEST(DamagedInput, DamageIsAReadErrorAlsoWhereItGarbledTheText) {
    ASSERT_GT(sampleText().size(), std::size_t{300000});
    for (const DamagedForm& form : damagedForms()) {
        const std::optional<std::string> bytes = form.write(sampleText());
        if (!bytes) {
            std::cout << "[ SKIPPED  ] " << form.name << ": its tool is not installed\n";
            continue;
        }
        const DamagedRange range = form.range(*bytes);
        ASSERT_LT(range.begin, range.end) << form.name;
        TempDir dir;
        for (int place = 0; place < kPlaces; ++place) {
            const std::string path = dir.write("damaged", damagedAt(*bytes, range, place));
            const Loaded loaded = load(path);
            EXPECT_FALSE(loaded.ok) << form.name << ", place " << place;
            EXPECT_TRUE(isReadError(loaded.err, path))
                << form.name << ", place " << place << ": " << loaded.err;
        }
    }
}

// Through a FIFO the text is read ahead of the reader and copied to a spool: the damage is
// still found where the reader stopped.
TEST(DamagedInput, DamageInAPipedInputIsAReadErrorToo) {
    for (const DamagedForm& form : damagedForms()) {
        const std::string name = form.name;
        if (name != "gzip" && name != "bzip2" && name != "zip") continue;
        const std::optional<std::string> bytes = form.write(sampleText());
        if (!bytes) continue;
        TempDir dir;
        const std::string fifo = dir.file("fifo");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        for (int place = 0; place < kPlaces; ++place) {
            const std::string damaged = damagedAt(*bytes, form.range(*bytes), place);
            std::thread writer([&] {
                const int descriptor = ::open(fifo.c_str(), O_WRONLY);
                if (descriptor < 0) return;
                for (std::size_t at = 0; at < damaged.size();) {
                    const ssize_t wrote =
                        ::write(descriptor, damaged.data() + at, damaged.size() - at);
                    if (wrote <= 0) break;
                    at += static_cast<std::size_t>(wrote);
                }
                ::close(descriptor);
            });
            const Loaded loaded = load(fifo);
            writer.join();
            EXPECT_FALSE(loaded.ok) << form.name << ", place " << place;
            EXPECT_TRUE(isReadError(loaded.err, fifo))
                << form.name << ", place " << place << ": " << loaded.err;
        }
    }
}

// A producer that sends a whole member and then goes silent, keeping the pipe open: what the
// reader stopped in is checked without waiting for more of the pipe, sound or damaged.
TEST(DamagedInput, ASilentPipeIsNotWaitedForOnceTheMemberIsChecked) {
    std::string text = "[Event \"broken\"]\n[White \"w\"]\n1. e4 *\n\n";
    for (int i = 0; i < 5; ++i)
        text += sampleText();
    const std::string sound = testing::gzipCompress(text);
    std::string damaged = sound;
    damaged[damaged.size() / 2] ^= 0x10;
    const struct {
        const char* name;
        const std::string& bytes;
        std::string message;
    } cases[] = {
        {"sound", sound, "'Black' missing (in game above current line)"},
        {"damaged", damaged, "Error reading file"},
    };
    for (const auto& c : cases) {
        testing::FedPipe pipe(c.bytes, 65536, testing::FedPipe::AfterTheBytes::StaySilent);
        const int descriptor = pipe.release();
        const std::string name = "/dev/fd/" + std::to_string(descriptor);
        std::future<Loaded> loading = std::async(std::launch::async, [&] { return load(name); });
        const bool returned =
            loading.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        pipe.endSilence();
        const Loaded loaded = loading.get();
        ::close(descriptor);
        EXPECT_TRUE(returned) << c.name << ": the load waited for the pipe to close";
        EXPECT_FALSE(loaded.ok) << c.name;
        EXPECT_EQ(loaded.err,
                  "info string PGN-Parser: file " + name + " line 4 char 0: " + c.message + "\n")
            << c.name;
    }
}

// Sound compressed text with a game the reader refuses: the diagnostic is the plain file's,
// with the file's name, in every form the tools write.
TEST(DamagedInput, ARefusedGameInSoundDataIsReportedAsInThePlainFile) {
    std::string text = sampleText();
    const std::size_t middle = text.find("\n[Event ", text.size() / 2) + 1;
    text.insert(middle, "[Event \"broken\"]\n[White \"w\"]\n1. e4 *\n\n");
    TempDir dir;
    const Loaded plain = load(dir.write("games.pgn", text));
    ASSERT_FALSE(plain.ok);
    ASSERT_NE(plain.err.find(" line "), std::string::npos) << plain.err;
    const std::string diagnostic = plain.err.substr(plain.err.find(" line "));
    for (const testing::ToolForm& form : testing::toolForms()) {
        const std::optional<std::string> bytes = form.write(text);
        if (!bytes) continue;
        const Loaded loaded = load(dir.write("compressed", *bytes));
        EXPECT_FALSE(loaded.ok) << form.name;
        EXPECT_EQ(loaded.err, "info string PGN-Parser: file " + dir.file("compressed") + diagnostic)
            << form.name;
    }
}

}  // namespace
}  // namespace quorvane
