// FramedInput: what a source of independent frames lets the readers that split it steer.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quorvane {

// The frame behaviour of a source whose text is decoded from independent frames (FrameSource),
// which ByteSource::framed gives where a source has it. Loads that split their work among
// threads, and copies that read ahead, hold it and ask it what a plain source never has to
// answer.
class FramedInput {
  public:
    // The size of its text, known before it is read (a file's identity would give that of the
    // compressed bytes).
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

  protected:
    ~FramedInput() = default;
};

}  // namespace quorvane
