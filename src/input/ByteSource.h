// ByteSource: the interface every input's bytes are read through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/ReadResult.h"
#include "os/FileIdentity.h"

namespace quorvane {

class ArrivingInput;
class DecodedInput;
class FramedInput;
class RandomAccessInput;

// The bytes of one input. The reader takes them front to back with `read`; the copy of
// chosen games takes byte ranges with `readAt`, from the same open file.
class ByteSource {
  public:
    virtual ~ByteSource() = default;

    // Reads the next bytes, up to `capacity`, into `buffer`; `count` is set to the number read.
    // Data means count > 0; End and Error mean exactly that (interrupted reads are retried).
    virtual ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) = 0;

    // As `read`, but from byte `offset` of the input, without moving the front-to-back
    // position. A source that cannot go back gives Error.
    virtual ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                              std::size_t& count) = 0;

    // The file as it stands now, or nothing for a source with no file behind it.
    virtual std::optional<FileIdentity> identity() const = 0;
    // The file as it stood when it was opened, before the first byte was read: the state the
    // loaded games come from, against which every later look finds a change. A source that
    // wraps another gives the other's; one whose file cannot change under it, its identity.
    virtual std::optional<FileIdentity> openedIdentity() const { return identity(); }

    // What its positional reads cost (RandomAccessInput), or nothing for a plain source: what
    // loads that split their work, and copies that pick how to serve outputs, ask. A source
    // that wraps another gives the other's unless it changes that.
    virtual const RandomAccessInput* randomAccess() const { return nullptr; }

    // The frame behaviour of a source decoded from independent frames (FramedInput), or
    // nothing: what loads that split their work, and copies that read ahead, ask of such a
    // source. A source that wraps another gives the other's.
    virtual FramedInput* framed() { return nullptr; }

    // The pipe behaviour of an input read only once whose bytes arrive over time
    // (ArrivingInput), or nothing: where a load may have it take itself in. A source that
    // wraps another gives the other's only where it does not mind (ForwardingSource).
    virtual ArrivingInput* arriving() { return nullptr; }

    // The check of text decoded from compressed data (DecodedInput), or nothing for text
    // that is not decoded: what a program whose load stopped at a diagnostic asks. A source
    // that wraps another gives the other's.
    virtual DecodedInput* decoded() { return nullptr; }

    // What made the last read give Error, when that was more than a failed read of the input
    // itself (a full temporary folder, say); empty otherwise, and the reader says it could
    // not read the file.
    virtual std::string failureMessage() const { return {}; }

  protected:
    // read() for a source that reads at any offset: the bytes at `position`, which then moves
    // on by what was given.
    ReadResult readAtAndMoveOn(std::uint64_t& position, char* buffer, std::size_t capacity,
                               std::size_t& count) {
        const ReadResult result = readAt(position, buffer, capacity, count);
        position += count;
        return result;
    }
};

// What the reader says of an input it could not read, where no failureMessage says more.
inline constexpr const char* kReadFailure = "Error reading file";

// Exactly `size` bytes of `source` from `offset` into `buffer`: false when they cannot all be
// read (a failed read, or the input ends first).
inline bool readExactlyAt(ByteSource& source, std::uint64_t offset, char* buffer,
                          std::size_t size) {
    for (std::size_t filled = 0; filled < size;) {
        std::size_t count = 0;
        if (source.readAt(offset + filled, buffer + filled, size - filled, count) !=
            ReadResult::Data) {
            return false;
        }
        filled += count;
    }
    return true;
}

}  // namespace quorvane
