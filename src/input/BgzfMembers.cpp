// Where the members of a BGZF file lie, told from their headers without decoding them.
#include "input/BgzfMembers.h"

#include <array>

namespace quorvane {

namespace {

constexpr std::size_t kFixedHeader = 12;  // up to and with XLEN
constexpr unsigned char kExtraFlag = 0x04;
constexpr std::size_t kTrailer = 8;  // CRC32 and ISIZE
// A member's extra field is at most 64 KiB; BGZF's "BC" is found in the first few bytes.
constexpr std::size_t kExtraLook = 64;

unsigned littleEndian16(const unsigned char* bytes) {
    return static_cast<unsigned>(bytes[0] | bytes[1] << 8);
}

std::uint32_t littleEndian32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The whole size of the member at `offset`, from its "BC" subfield; nothing when its header is
// not a BGZF member's, or when the file ends there (`atEnd`).
std::optional<std::uint64_t> memberSize(ByteSource& compressed, std::uint64_t offset, bool& atEnd) {
    std::array<unsigned char, kFixedHeader + kExtraLook> header{};
    std::size_t got = 0;
    while (got < kFixedHeader) {
        std::size_t count = 0;
        const ReadResult result = compressed.readAt(
            offset + got, reinterpret_cast<char*>(header.data()) + got, header.size() - got, count);
        atEnd = result == ReadResult::End && got == 0;
        if (result != ReadResult::Data) return std::nullopt;
        got += count;
    }
    if (header[0] != 0x1f || header[1] != 0x8b || header[2] != 8 || !(header[3] & kExtraFlag)) {
        return std::nullopt;
    }
    const std::size_t extraEnd = kFixedHeader + littleEndian16(&header[10]);
    for (std::size_t at = kFixedHeader; at + 4 <= std::min(extraEnd, got);) {
        const unsigned length = littleEndian16(&header[at + 2]);
        if (header[at] == 'B' && header[at + 1] == 'C' && length == 2 && at + 6 <= got) {
            return std::uint64_t{littleEndian16(&header[at + 4])} + 1;
        }
        at += 4 + length;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<BgzfMember>> findBgzfMembers(ByteSource& compressed) {
    std::vector<BgzfMember> members;
    std::uint64_t offset = 0;
    for (;;) {
        bool atEnd = false;
        const std::optional<std::uint64_t> size = memberSize(compressed, offset, atEnd);
        if (atEnd) break;
        if (!size || *size < kFixedHeader + kTrailer) return std::nullopt;
        std::array<unsigned char, 4> isize{};
        if (!readExactlyAt(compressed, offset + *size - 4, reinterpret_cast<char*>(isize.data()),
                           isize.size())) {
            return std::nullopt;
        }
        members.push_back({offset, *size, littleEndian32(isize.data())});
        offset += *size;
    }
    if (members.empty()) return std::nullopt;
    return members;
}

}  // namespace quorvane
