// DecodedInput: the check of text decoded from compressed data, for a load that stopped early.
#pragma once

#include <cstdint>
#include <optional>

namespace quorvane {

// The decoded-text behaviour of a source (DecompressingSource, FrameSource, and a read-ahead
// of either), which ByteSource::decoded gives where a source has it. Compressed data is
// checked only at the end of each member, frame or block (its CRC), so what a reader that
// stopped took for text may have been garbled: the program that stopped holds this to tell.
class DecodedInput {
  public:
    // For an input whose reader stopped before its end, at a diagnostic: whether the data
    // that decodes to the text before byte `end` of what front-to-back reads gave (all of it
    // for kAllTextRead), or to what positional reads gave, is damaged or cannot be read. The
    // member, frame or block that holds the last of those bytes is decoded on to its end to
    // tell, and a source that does so gives Error to later front-to-back reads. False
    // wherever nothing is found wrong.
    virtual bool findsDamageBefore(std::uint64_t end) = 0;
    // How much of what front-to-back reads have decoded lies in members, frames or streams
    // that have passed their checks; nothing where that is not followed. May be asked while
    // another thread reads.
    virtual std::optional<std::uint64_t> checkedTextEnd() const = 0;

  protected:
    ~DecodedInput() = default;
};

// The `end` of DecodedInput::findsDamageBefore for all that front-to-back reads gave.
inline constexpr std::uint64_t kAllTextRead = UINT64_MAX;

}  // namespace quorvane
