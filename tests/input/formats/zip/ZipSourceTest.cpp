// The zip source inflating with ISA-L against the same source inflating with zlib: the text,
// and where a damaged or cut entry stops it, are zlib's, over entries stored and deflated,
// damaged deflate data, stored sizes said shorter or longer than the data, and a file cut
// while it is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "input/ChunkBuffer.h"
#include "input/MemorySource.h"
#include "input/formats/zip/ZipArchive.h"
#include "input/formats/zip/ZipSource.h"
#include "support/Compression.h"
#include "support/SourceText.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

using testing::StoredRange;
using testing::ZipFile;

// Real games, enough of them for many deflate blocks.
const std::string& gamesText() {
    static const std::string text = [] {
        const std::string games =
            testing::readFile(QUORVANE_EXAMPLES_DIR "/final-masters-2011.pgn");
        std::string repeated;
        for (int round = 0; repeated.size() < 400000; ++round)
            repeated += games + "{ round " + std::to_string(round) + " }\n";
        return repeated;
    }();
    return text;
}

// A deflated entry between a stored one and a short deflated one: the entry ISA-L inflates
// is the second.
struct Archive {
    std::string bytes;
    std::vector<StoredRange> stored;
    std::string text;
};

const Archive& archive() {
    static const Archive made = [] {
        Archive a;
        const std::vector<ZipFile> files = {
            {"a.pgn", gamesText().substr(0, 5000), false},
            {"b.pgn", gamesText(), true},
            {"c.pgn", gamesText().substr(0, 3000), true},
        };
        a.bytes = testing::zipArchive(files, {}, &a.stored);
        for (const ZipFile& file : files)
            a.text += file.text;
        return a;
    }();
    return made;
}

struct Decoded {
    std::string text;
    ReadResult last = ReadResult::Data;
    bool opened = false;
    bool operator==(const Decoded&) const = default;
};

void PrintTo(const Decoded& decoded, std::ostream* out) {
    if (!decoded.opened) {
        *out << "not opened";
        return;
    }
    *out << decoded.text.size() << " bytes, then "
         << (decoded.last == ReadResult::End ? "the end" : "an error");
}

// The bytes of an archive whose file holds `visible` of them once it is opened, as a file cut
// while it is read.
class CutOnceOpened final : public ByteSource {
  public:
    CutOnceOpened(std::string_view bytes, std::size_t visible) : bytes_(bytes), visible_(visible) {}
    void cut() { bytes_ = bytes_.substr(0, std::min(visible_, bytes_.size())); }
    ReadResult read(char*, std::size_t, std::size_t& count) override {
        count = 0;
        return ReadResult::Error;  // the archive reads at offsets only
    }
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override {
        count = 0;
        if (offset >= bytes_.size()) return ReadResult::End;
        count = std::min<std::size_t>(capacity, bytes_.size() - offset);
        std::copy_n(bytes_.data() + offset, count, buffer);
        return ReadResult::Data;
    }
    std::optional<FileIdentity> identity() const override { return std::nullopt; }

  private:
    std::string_view bytes_;
    std::size_t visible_;
};

Decoded decodeWith(Inflater inflater, const std::string& bytes, std::size_t capacity,
                   std::size_t visible = SIZE_MAX) {
    auto file = std::make_unique<CutOnceOpened>(bytes, visible);
    CutOnceOpened* const cuttable = file.get();
    ZipArchive::Opening zip = ZipArchive::open(std::move(file));
    Decoded decoded;
    if (!zip.archive) return decoded;
    decoded.opened = true;
    cuttable->cut();
    const std::vector<ZipEntry> entries = zip.archive->entries();
    ZipSource source(std::move(zip.archive), entries, inflater);
    decoded.text = testing::readAll(source, capacity, decoded.last);
    return decoded;
}

void expectZlibs(const std::string& bytes, const std::string& what, std::size_t capacity = 65536,
                 std::size_t visible = SIZE_MAX) {
    EXPECT_EQ(decodeWith(Inflater::Isal, bytes, capacity, visible),
              decodeWith(Inflater::Zlib, bytes, capacity, visible))
        << what;
}

// Reads of two sizes, taken in turn: ISA-L inflates short ones into the room where it holds
// text back, long ones in place.
std::size_t readsOf(std::size_t turn) {
    return turn % 2 == 0 ? std::size_t{65536} : kChunkSize;
}

void setU32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

TEST(ZipSourceInflaters, AWholeArchiveGivesItsText) {
    for (const std::size_t capacity : {std::size_t{1000}, std::size_t{65536}, kChunkSize}) {
        const Decoded decoded = decodeWith(Inflater::Isal, archive().bytes, capacity);
        EXPECT_EQ(decoded.last, ReadResult::End);
        EXPECT_TRUE(decoded.text == archive().text) << "reads of " << capacity;
    }
}

// Every byte of the deflated entry's first block's code tables (where ISA-L decodes on a little
// past the point where zlib finds the damage), bytes of the rest, its last bytes, and the
// short entry after it.
TEST(ZipSourceInflaters, ADamagedEntryStopsWhereZlibStops) {
    const StoredRange deflated = archive().stored[1];
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < 80; ++i)
        places.push_back(deflated.offset + i);
    for (std::size_t i = 1; i < 30; ++i)
        places.push_back(deflated.offset + deflated.size * i / 30 + i);
    for (std::size_t back = 1; back <= 6; ++back)
        places.push_back(deflated.offset + deflated.size - back);
    places.push_back(archive().stored[2].offset + 3);
    for (const std::size_t place : places) {
        for (int bit = 0; bit < 8; bit += 3) {
            std::string damaged = archive().bytes;
            damaged[place] = static_cast<char>(damaged[place] ^ (1 << bit));
            expectZlibs(damaged, "byte " + std::to_string(place) + " bit " + std::to_string(bit),
                        readsOf(place + bit));
        }
    }
}

// The directory gives the deflated entry fewer stored bytes than its deflate data takes, or
// more (the data ends before them); and the file is cut in the entry once it is opened.
TEST(ZipSourceInflaters, ACutEntryStopsWhereZlibStops) {
    const StoredRange deflated = archive().stored[1];
    const std::size_t directory = archive().bytes.find("PK\x01\x02");
    const std::size_t second = archive().bytes.find("PK\x01\x02", directory + 1);
    ASSERT_NE(second, std::string::npos);
    constexpr std::size_t kCompressedSize = 20;
    for (std::size_t i = 1; i < 40; ++i) {
        std::string cut = archive().bytes;
        setU32(cut, second + kCompressedSize,
               static_cast<std::uint32_t>(deflated.size * i / 40 + i));
        expectZlibs(cut, "said to be " + std::to_string(i) + "/40", readsOf(i));
    }
    for (const std::uint32_t back : {1u, 2u, 5u, 8u}) {
        std::string cut = archive().bytes;
        setU32(cut, second + kCompressedSize, static_cast<std::uint32_t>(deflated.size - back));
        expectZlibs(cut, "said to be " + std::to_string(back) + " short", readsOf(back));
    }
    for (const std::uint32_t more : {1u, 100u}) {
        std::string longer = archive().bytes;
        setU32(longer, second + kCompressedSize, static_cast<std::uint32_t>(deflated.size + more));
        expectZlibs(longer, "said to be " + std::to_string(more) + " longer", readsOf(more));
    }
    for (std::size_t i = 1; i < 20; ++i) {
        const std::size_t visible = deflated.offset + deflated.size * i / 20 + i;
        for (const std::size_t capacity : {std::size_t{1000}, kChunkSize})
            expectZlibs(archive().bytes, "cut at " + std::to_string(visible), capacity, visible);
    }
}

}  // namespace
}  // namespace quorvane
