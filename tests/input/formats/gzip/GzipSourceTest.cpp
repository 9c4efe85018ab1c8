// The gzip source inflating with ISA-L against the same source inflating with zlib: the text,
// and where a cut or damaged file stops it, are zlib's, over members, padding, damaged headers,
// deflate data and trailers, and cuts anywhere.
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
#include "input/formats/gzip/GzipSource.h"
#include "support/Compression.h"
#include "support/SourceText.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

using testing::gzipCompress;

// Real games, enough of them for many deflate blocks.
const std::string& gamesText() {
    static const std::string text = [] {
        const std::string games =
            testing::readFile(QUORVANE_EXAMPLES_DIR "/final-masters-2011.pgn");
        std::string repeated;
        for (int round = 0; repeated.size() < 600000; ++round)
            repeated += games + "{ round " + std::to_string(round) + " }\n";
        return repeated;
    }();
    return text;
}

struct Layout {
    const char* name;
    std::string (*write)();
};

const Layout kLayouts[] = {
    {"OneMember", [] { return gzipCompress(gamesText()); }},
    {"MembersOfEverySize",
     [] {
         return gzipCompress(gamesText(), {1, 0, 70000, 5000, 300000});
     }},
    {"PaddedWithZeros", [] { return gzipCompress(gamesText()) + std::string(1000, '\0'); }},
};

void PrintTo(const Layout& layout, std::ostream* out) {
    *out << layout.name;
}

using testing::Decoded;

// Compressed bytes that arrive in short pieces, as from a slow pipe: ISA-L's text before the
// damage and the damage itself come in different calls.
class ShortReads final : public ByteSource {
  public:
    explicit ShortReads(std::string_view bytes) : bytes_(bytes) {}
    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override {
        return bytes_.read(buffer, std::min<std::size_t>(capacity, kPiece), count);
    }
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override {
        return bytes_.readAt(offset, buffer, capacity, count);
    }
    std::optional<FileIdentity> identity() const override { return std::nullopt; }

  private:
    static constexpr std::size_t kPiece = 37;
    MemorySource bytes_;
};

Decoded decodeWith(Inflater inflater, const std::string& bytes, std::size_t capacity = 65536) {
    GzipSource source(std::make_unique<ShortReads>(bytes), inflater);
    Decoded decoded;
    decoded.text = testing::readAll(source, capacity, decoded.last);
    return decoded;
}

void expectZlibs(const std::string& bytes, const std::string& what, std::size_t capacity = 65536) {
    EXPECT_EQ(decodeWith(Inflater::Isal, bytes, capacity),
              decodeWith(Inflater::Zlib, bytes, capacity))
        << what;
}

// Reads of two sizes, taken in turn: ISA-L inflates short ones into the room where it holds
// text back, long ones in place.
std::size_t readsOf(std::size_t turn) {
    return turn % 2 == 0 ? std::size_t{65536} : kChunkSize;
}

class GzipSourceInflaters : public ::testing::TestWithParam<Layout> {};

TEST_P(GzipSourceInflaters, AWholeFileGivesItsText) {
    const std::string bytes = GetParam().write();
    for (const std::size_t capacity : {std::size_t{1000}, std::size_t{65536}, kChunkSize}) {
        const Decoded decoded = decodeWith(Inflater::Isal, bytes, capacity);
        EXPECT_EQ(decoded.last, ReadResult::End);
        EXPECT_TRUE(decoded.text == gamesText()) << "reads of " << capacity;
    }
}

TEST_P(GzipSourceInflaters, ACutFileStopsWhereZlibStops) {
    const std::string bytes = GetParam().write();
    for (std::size_t i = 1; i < 60; ++i)
        expectZlibs(bytes.substr(0, bytes.size() * i / 60 + i), "cut", readsOf(i));
    for (std::size_t back = 1; back <= 12; ++back)
        expectZlibs(bytes.substr(0, bytes.size() - back), "cut " + std::to_string(back) + " short",
                    readsOf(back));
}

// Every bit of the header and trailer, every byte of the first block's code tables (where ISA-L
// decodes on a little past the point where zlib finds the damage), and bytes of the rest.
TEST_P(GzipSourceInflaters, ADamagedFileStopsWhereZlibStops) {
    const std::string bytes = GetParam().write();
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < 80; ++i)
        places.push_back(i);
    for (std::size_t i = 1; i < 40; ++i)
        places.push_back(bytes.size() * i / 40 + i);
    const std::size_t end = gzipCompress(gamesText()).size();
    for (std::size_t back = 1; back <= 8; ++back)
        places.push_back(end - back);
    for (const std::size_t place : places) {
        for (int bit = 0; bit < 8; bit += place < 10 || place >= end - 8 ? 1 : 3) {
            std::string damaged = bytes;
            damaged[place] = static_cast<char>(damaged[place] ^ (1 << bit));
            expectZlibs(damaged, "byte " + std::to_string(place) + " bit " + std::to_string(bit),
                        readsOf(place + bit));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, GzipSourceInflaters, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane
