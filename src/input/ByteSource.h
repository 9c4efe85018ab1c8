// ByteSource: the interface every input's bytes are read through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ReadResult.h"
#include "os/FileIdentity.h"

namespace quorvane {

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

    // For an input of several files (a folder's collection): whether `file` is one of them,
    // so that no output is written over it.
    virtual bool holdsFile(const FileIdentity& /*file*/) const { return false; }

    // False for a source that redoes work to read earlier bytes again (it decompresses):
    // copies from it are better made together, in one pass.
    virtual bool readsAgainCheaply() const { return true; }

    // Whether several threads may call readAt at once, each for its own part: what lets a
    // large file be loaded in parallel. A file's positional reads allow that.
    virtual bool readsAtInParallel() const { return false; }

    // For a source that reads at any offset in parallel and is not a plain file (a file's
    // identity has its size): the size of its text, known before it is read.
    virtual std::optional<std::uint64_t> parallelReadSize() const { return std::nullopt; }

    // Whether that size, and where the text lies, rests on a guess that reads can prove wrong
    // (the decoded sizes of a compressed file's frames, taken to be those of the first);
    // `sizeProvedWrong` once a read has, after which positional reads of what it moved fail.
    // `settleSize` then finds the truth, or failing that makes the source one read front to
    // back, so that a load can start again. Called while no other thread reads.
    virtual bool sizeIsGuessed() const { return false; }
    // Whether the first read, or the first look at parallelReadSize, will first decode the
    // whole input to learn where its text lies (a bzip2 file's blocks): a load that shows its
    // progress watches from before that.
    virtual bool decodesBeforeItsSize() const { return false; }
    virtual bool sizeProvedWrong() const { return false; }
    virtual void settleSize() {}
    // For a source whose positional reads give a frame's bytes before the rest of the frame has
    // decoded (FrameSource): decodes the rest of every frame a read stopped inside, so that
    // sizeProvedWrong also tells whether those bytes were sound. A load that stopped at a
    // diagnostic may have read such a frame only up to it. Called while no other thread reads.
    virtual void proveWhatWasRead() {}

    // Offsets from which a positional read costs no work on the bytes before them (the starts
    // of a compressed file's independent frames), increasing; empty when reading anywhere
    // costs the same. Readers that split their work among threads cut it there.
    virtual std::vector<std::uint64_t> independentStarts() const { return {}; }

    // Offsets that two readers will each read across, at different times: where a parallel
    // load cuts its parts, the end of one part and the start of the next. A source that
    // decodes whole frames keeps the bytes from the start of each offset's frame to a little
    // past it, so that the frame is not decoded again for the second reader. Called while no
    // other thread reads; an empty list lets them go.
    virtual void keepAround(const std::vector<std::uint64_t>& /*offsets*/) {}

    // For an input read only once whose bytes arrive over time (a pipe): whether
    // startTakingIn can read it to its end on a thread of its own. Its readers then wait for
    // the bytes they ask for instead of reading the input themselves, so that several of them
    // can each take their own part while it arrives.
    virtual bool takesItselfIn() const { return false; }
    // Starts that; false where it cannot (no thread can be started, or not such a source).
    virtual bool startTakingIn() { return false; }
    // How many bytes of the input have been taken in so far.
    virtual std::uint64_t bytesTakenIn() const { return 0; }
    // While interrupted, a read that would wait for bytes not taken in yet gives Error at
    // once (the input goes on being taken in): what lets readers that are no longer needed
    // stop on an input that has gone silent.
    virtual void interruptWaits(bool /*interrupted*/) {}

    // For an input whose reader stopped before its end, at a diagnostic: whether the data
    // that decodes to the text before byte `end` of what front-to-back reads gave (all of it
    // for kAllTextRead), or to what positional reads gave, is damaged or cannot be read.
    // Compressed data is checked only at the end of each member, frame or block (its CRC),
    // so what the reader took for text may have been garbled: the member, frame or block that
    // holds the last of those bytes is decoded on to its end to tell, and a source that does so
    // gives Error to later front-to-back reads. False for text that is not decoded, and
    // wherever nothing is found wrong.
    virtual bool findsDamageBefore(std::uint64_t /*end*/) { return false; }
    // For text decoded from compressed data: how much of what front-to-back reads have
    // decoded lies in members, frames or streams that have passed their checks. May be asked
    // while another thread reads. Nothing for text that is not decoded.
    virtual std::optional<std::uint64_t> checkedTextEnd() const { return std::nullopt; }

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

// The `end` of ByteSource::findsDamageBefore for all that front-to-back reads gave.
inline constexpr std::uint64_t kAllTextRead = UINT64_MAX;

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
