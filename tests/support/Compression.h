// Compressed texts as the command-line tools write them, made in the test process: gzip
// members, Zstandard frames, bzip2 and xz streams and zip archives.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::testing {

// `text` cut into pieces of the sizes in `pieces` and one more piece for the rest, each piece
// compressed as a gzip member or Zstandard frame of its own, one after the other. The frames carry
// checksums, as the command-line tools write them.
std::string gzipCompress(std::string_view text, const std::vector<std::size_t>& pieces = {});
std::string zstdCompress(std::string_view text, const std::vector<std::size_t>& pieces = {});

// The same, each piece a bzip2 stream (as pbzip2 writes them) or an xz stream (as `cat` joins
// .xz files) of its own. Each xz stream carries a CRC-64, as xz writes them (at preset 1, the
// quickest to make).
std::string bzip2Compress(std::string_view text, const std::vector<std::size_t>& pieces = {});
// bzip2Compress with blocks of `blockSize` hundred kB (1 to 9; bzip2Compress writes 9) of text
// each, so that a text over that is more than one block.
std::string bzip2CompressInBlocks(std::string_view text, const std::vector<std::size_t>& pieces,
                                  int blockSize);
std::string xzCompress(std::string_view text, const std::vector<std::size_t>& pieces = {});
// One xz stream of a block per piece, each block holding its sizes in its header, as the
// threaded xz writes them, where `sized` says so (past its end, they do), and not where it
// does not, as the one-thread xz writes them.
std::string xzBlocksCompress(std::string_view text, const std::vector<std::size_t>& pieces,
                             const std::vector<bool>& sized = {});
// The same, each piece an lzip member (as `cat` joins .lz files), its text coded by liblzma as
// lzip codes it.
std::string lzipCompress(std::string_view text, const std::vector<std::size_t>& pieces = {});

// `text` as bgzip writes it: gzip members of at most kBgzfMemberText bytes of text, each
// holding its size in its header, with a member at each piece's end and an empty member last.
inline constexpr std::size_t kBgzfMemberText = 65280;
std::string bgzfCompress(std::string_view text, const std::vector<std::size_t>& pieces = {});

// The sizes of the pieces that end at `cuts` (increasing), as the functions above take them.
std::vector<std::size_t> piecesEndingAt(const std::vector<std::size_t>& cuts);

// A Zstandard skippable frame holding `size` bytes of nothing in particular.
std::string zstdSkippableFrame(std::size_t size);

// One file of a zip archive.
struct ZipFile {
    std::string name;
    std::string text;
    bool deflated = true;
};

// How the archive is laid out, beyond its files.
struct ZipLayout {
    // Sizes and CRC after each entry's data (bit 3), as zip writes to a pipe.
    bool dataDescriptors = false;
    // Zip64 sizes, offsets and end records, as zip writes for entries of 4 GiB or more.
    bool zip64 = false;
};

// Where the stored bytes of one entry lie in the archive.
struct StoredRange {
    std::size_t offset;
    std::size_t size;
};

// A zip archive of `files` in this order, as zip writes one; `stored`, when given, gets where
// each entry's stored bytes lie.
std::string zipArchive(const std::vector<ZipFile>& files, ZipLayout layout = {},
                       std::vector<StoredRange>* stored = nullptr);

// `text` cut as the other formats cut it, each piece a deflated entry named "part-<n>.pgn".
std::string zipCompress(std::string_view text, const std::vector<std::size_t>& pieces = {});

// How a chain of Zstandard frames is laid out.
enum class FrameLayout {
    // Frames that give their decoded size, one after the other, as `zstd` writes them
    // (and as concatenated `zstd` outputs are).
    Sized,
    // Each frame without its decoded size, after a skippable frame holding its compressed
    // size: pzstd's layout.
    Pzstd,
    // Sized frames with skippable frames of other sizes before, between and after them.
    SkippableBetween,
};

// `text` cut at the given offsets (increasing) into frames laid out as `layout` says.
std::string zstdFramesAt(std::string_view text, const std::vector<std::size_t>& cuts,
                         FrameLayout layout);

}  // namespace quorvane::testing
