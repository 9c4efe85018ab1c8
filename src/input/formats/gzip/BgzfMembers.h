// Where the members of a BGZF file lie, told from their headers without decoding them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "input/ByteSource.h"

namespace quorvane {

// One gzip member of a BGZF file, as it lies in the file.
struct BgzfMember {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    // The decoded size its trailer gives (ISIZE: the size modulo 2^32, which for a BGZF
    // member of at most 64 KiB is the size).
    std::uint64_t decodedSize = 0;
};

// Every member of `compressed` when it is a BGZF file (as bgzip writes them): gzip members each
// of which holds its own size in the extra field "BC" of its header, one after the other from
// the first byte to the last. Nothing for any other gzip file (its members' sizes cannot be
// found without decoding them), a member cut short, or a failed read: the decoder of the
// stream then reads it.
std::optional<std::vector<BgzfMember>> findBgzfMembers(ByteSource& compressed);

}  // namespace quorvane
