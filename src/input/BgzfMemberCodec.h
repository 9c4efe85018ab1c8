// BgzfMemberCodec: the members of a BGZF file, decoded each on its own.
#pragma once

#include <memory>
#include <vector>

#include "input/BgzfMembers.h"
#include "input/FrameCodec.h"

namespace quorvane {

// A gzip member depends on nothing before it: each BGZF member is inflated alone, and must
// end, its CRC checked, exactly where the next begins. ISA-L inflates it; a member that ISA-L
// does not pass whole (damaged, cut, or with header flags zlib refuses) is left to zlib.
class BgzfMemberCodec final : public FrameCodec {
  public:
    explicit BgzfMemberCodec(std::vector<BgzfMember> members) : members_(std::move(members)) {}

    const std::vector<BgzfMember>& members() const { return members_; }

    std::size_t frameCount() const override { return members_.size(); }
    bool decodeFrame(ByteSource& compressed, std::size_t frame, char* out, std::size_t capacity,
                     std::size_t& decoded) override;
    std::optional<std::uint64_t> countDecodedBytes(ByteSource& compressed, std::size_t frame,
                                                   std::vector<char>& scratch) override;
    std::unique_ptr<ByteSource> streamReader(ByteSource& compressed) const override;

  private:
    std::vector<BgzfMember> members_;
};

}  // namespace quorvane
