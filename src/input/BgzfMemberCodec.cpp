// Inflating BGZF members one at a time: with ISA-L, and with zlib where ISA-L does not pass one
// whole.
#include "input/BgzfMemberCodec.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

#include "input/GzipSource.h"
#include "input/OffsetSource.h"

namespace quorvane {

namespace {

// The largest member read this way: zlib counts in unsigned int.
constexpr std::uint64_t kMemberMost = std::numeric_limits<unsigned int>::max();

// The gzip header's flags byte, and the bits of it that zlib refuses and ISA-L does not look at.
constexpr std::size_t kFlagsOffset = 3;
constexpr unsigned char kReservedFlags = 0xe0;

// What ISA-L gives where the whole member inflates, its check passes and all of it is taken:
// the text, as any inflater gives it. Anything else is left to zlib, whose verdict stands.
bool inflateMemberWithIsal(const std::vector<char>& member, char* out, std::size_t capacity,
                           std::size_t& decoded) {
    if (member.size() <= kFlagsOffset ||
        (static_cast<unsigned char>(member[kFlagsOffset]) & kReservedFlags) != 0)
        return false;
    inflate_state state;
    isal_inflate_init(&state);
    state.crc_flag = ISAL_GZIP;
    state.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(member.data()));
    state.avail_in = static_cast<std::uint32_t>(member.size());
    state.next_out = reinterpret_cast<std::uint8_t*>(out);
    state.avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(capacity, kMemberMost));
    const int status = isal_inflate(&state);
    decoded = state.total_out;
    return status == ISAL_DECOMP_OK && state.block_state == ISAL_BLOCK_FINISH &&
           state.avail_in == 0;
}

// Inflates one whole member into [out, out + capacity): true when it ends, all of it taken, and
// what it gave fits.
bool inflateMemberWithZlib(const std::vector<char>& member, char* out, std::size_t capacity,
                           std::size_t& decoded) {
    z_stream stream{};
    // 16 + the largest window: a gzip header and trailer around deflate data.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data()));
    stream.avail_in = static_cast<uInt>(member.size());
    stream.next_out = reinterpret_cast<Bytef*>(out);
    stream.avail_out = static_cast<uInt>(std::min<std::size_t>(capacity, kMemberMost));
    const int status = inflate(&stream, Z_FINISH);
    decoded = stream.total_out;
    const bool ended = status == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return ended;
}

bool inflateMember(const std::vector<char>& member, char* out, std::size_t capacity,
                   std::size_t& decoded) {
    return inflateMemberWithIsal(member, out, capacity, decoded) ||
           inflateMemberWithZlib(member, out, capacity, decoded);
}

bool readMember(ByteSource& compressed, const BgzfMember& member, std::vector<char>& bytes) {
    if (member.size > kMemberMost) return false;
    bytes.resize(static_cast<std::size_t>(member.size));
    return readExactlyAt(compressed, member.offset, bytes.data(), bytes.size());
}

}  // namespace

bool BgzfMemberCodec::decodeFrame(ByteSource& compressed, std::size_t frame, char* out,
                                  std::size_t capacity, std::size_t& decoded) {
    std::vector<char> bytes;
    return readMember(compressed, members_[frame], bytes) &&
           inflateMember(bytes, out, capacity, decoded);
}

// A member's size is in its trailer, checked here by decoding it.
std::optional<std::uint64_t> BgzfMemberCodec::countDecodedBytes(ByteSource& compressed,
                                                                std::size_t frame,
                                                                std::vector<char>& scratch) {
    const std::uint64_t size = members_[frame].decodedSize;
    if (size > kDecodedFrameMost) return std::nullopt;
    // One byte more than the trailer says, so that a member that decodes to more is seen.
    scratch.resize(static_cast<std::size_t>(size) + 1);
    std::size_t decoded = 0;
    if (!decodeFrame(compressed, frame, scratch.data(), scratch.size(), decoded) ||
        decoded != size) {
        return std::nullopt;
    }
    return size;
}

std::unique_ptr<ByteSource> BgzfMemberCodec::streamReader(ByteSource& compressed) const {
    return std::make_unique<GzipSource>(std::make_unique<OffsetSource>(compressed, 0));
}

}  // namespace quorvane
