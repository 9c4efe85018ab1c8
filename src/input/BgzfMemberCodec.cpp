// BgzfMemberCodec: the members of a BGZF file, decoded each on its own.
#include "input/BgzfMemberCodec.h"

#include <zlib.h>

#include <limits>
#include <new>

#include "input/GzipSource.h"
#include "input/OffsetSource.h"

namespace quorvane {

namespace {

// The largest member read this way: zlib counts in unsigned int.
constexpr std::uint64_t kMemberMost = std::numeric_limits<unsigned int>::max();

// Inflates one whole member into [out, out + capacity): true when it ends, all of it taken, and
// what it gave fits.
bool inflateMember(const std::vector<char>& member, char* out, std::size_t capacity,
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
