// FrameSource: the text of a compressed file of independent frames, read at any offset by
// several threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/OnceOnly.h"
#include "input/ByteSource.h"
#include "input/DecodedInput.h"
#include "input/FramedInput.h"
#include "input/RandomAccessInput.h"
#include "input/frames/FrameCodec.h"
#include "input/frames/FrameCursors.h"

namespace quorvane {

// How far past an offset kept around (FramedInput::keepAround) its frame's bytes are kept:
// enough for the part of a load before it to end its last game there (games are a few KiB;
// a longer one decodes that frame again), for a load's every cut, one at each frame.
inline constexpr std::size_t kKeptPastOffset = std::size_t{32} << 10;

// Frames are independent, so the text at any offset is decoded from the start of the frame
// that holds it. Where the codec reads single frames front to back (large Zstandard frames),
// a positional read goes on from where a read of that frame stopped (FrameCursors), holding a
// decoder's window rather than the frame. Otherwise it decodes that frame whole, straight
// into memory, and keeps it among the last few decoded (as many as threads read at once, and
// two more), so that the reads of one frame, from one thread or several, decode it once.
// Front-to-back reads go on from where the last one ended, and always get whole frames, also
// where cursors read them: a reader of the stream takes over where a frame fails, and must
// not have been given bytes of it past where that reader fails.
//
// The frames are a Zstandard file's (ZstdFrameCodec) or a bzip2 file's blocks
// (Bzip2BlockCodec).
//
// Where the frames lie in the text is known up front, or guessed (see frameSizes): a frame
// that does not decode to the size it was given proves the guess wrong, and settleSize then
// decodes every frame to learn their sizes, or, when one fails to decode, reads the file
// front to back from then on, as ZstdSource does, so that the failure is found where a reader
// of the stream finds it. Front-to-back reads hand over to such a reader by themselves.
class FrameSource final : public ByteSource,
                          public RandomAccessInput,
                          public FramedInput,
                          public DecodedInput {
  public:
    // `sizes` gives the size of each of the codec's frames once decoded, none over
    // kDecodedFrameMost; `threads` is how many will read at once.
    FrameSource(std::unique_ptr<ByteSource> compressed, std::unique_ptr<FrameCodec> codec,
                const FrameSizes& sizes, unsigned threads);
    // The sizes learnt by decoding every frame, on `threads` threads, at the first use that
    // needs them (a read, or the size asked for) rather than here: a load that watches the
    // reads of its input then sees that decoding as part of it. Frames that do not all decode
    // make it a source read front to back.
    FrameSource(std::unique_ptr<ByteSource> compressed, std::unique_ptr<FrameCodec> codec,
                unsigned threads);
    ~FrameSource() override;

    FrameSource(const FrameSource&) = delete;
    FrameSource& operator=(const FrameSource&) = delete;

    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override;
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override;
    // The compressed file's: the file whose change or reuse as an output matters.
    std::optional<FileIdentity> identity() const override { return compressed_->identity(); }
    std::string failureMessage() const override { return compressed_->failureMessage(); }
    const RandomAccessInput* randomAccess() const override { return this; }
    bool readsAgainCheaply() const override { return false; }
    bool readsAtInParallel() const override { return !streamStarted_.load(); }
    FramedInput* framed() override { return this; }
    std::optional<std::uint64_t> parallelReadSize() const override;
    std::vector<std::uint64_t> independentStarts() const override;
    bool sizeIsGuessed() const override {
        learnSizesOnce();
        return guessed_ && !streaming_;
    }
    bool sizeProvedWrong() const override { return provedWrong_.load(); }
    bool decodesBeforeItsSize() const override { return sizesPending_ && !sizesKnown_.load(); }
    void settleSize() override;
    void proveWhatWasRead() override;
    // A frame decoded whole has been checked before any of its bytes is given; the frames
    // cursors gave bytes of are decoded on to their ends, and a stream read on to the end of
    // its member.
    bool findsDamageBefore(std::uint64_t end) override;
    // Its frames' checks are not followed as the text is read.
    std::optional<std::uint64_t> checkedTextEnd() const override { return std::nullopt; }
    DecodedInput* decoded() override { return this; }
    void keepAround(const std::vector<std::uint64_t>& offsets) override;

  private:
    struct DecodedFrame;
    // The first bytes of a frame, up to kKeptPastOffset past an offset kept around.
    struct KeptStart {
        std::size_t frame = 0;
        std::size_t size = 0;
        std::shared_ptr<const std::vector<char>> bytes;  // once the frame has been decoded
    };
    bool readKeptStart(std::uint64_t offset, char* buffer, std::size_t capacity,
                       std::size_t& count);
    void fillKeptStarts(const DecodedFrame& decoded);

    void readFramesFrontToBack();
    bool readWholeWithCursors(std::size_t frame, char* out, std::size_t size);
    ReadResult readFrom(std::uint64_t offset, char* buffer, std::size_t capacity,
                        std::size_t& count, bool withCursor);
    ReadResult readWithCursor(std::size_t frame, std::uint64_t offset, char* buffer,
                              std::size_t capacity, std::size_t& count);
    std::size_t frameHolding(std::uint64_t offset) const;
    std::shared_ptr<const DecodedFrame> decodedFrame(std::size_t frame);
    void decode(DecodedFrame& decoded);
    void forgetOldFrames();
    void placeFrames(const std::vector<std::uint64_t>& sizes);
    bool readOnAsAStream();
    void startStream();
    void learnSizesOnce() const;
    void learnTextStartOnce();
    // Decodes every frame for its size; false when one fails, and the source is then read
    // front to back.
    bool learnSizes();
    ReadResult readStream(char* buffer, std::size_t capacity, std::size_t& count);

    std::unique_ptr<ByteSource> compressed_;
    std::unique_ptr<FrameCodec> codec_;
    // The decoded offset at which each frame starts, and the total size last.
    std::vector<std::uint64_t> frameStarts_;
    std::size_t framesKept_;
    unsigned threads_;
    bool guessed_;
    std::atomic<bool> provedWrong_{false};
    // Once the frames' sizes cannot be known: the whole text, decoded front to back.
    std::unique_ptr<ByteSource> streaming_;
    std::atomic<bool> streamStarted_{false};
    bool sizesPending_ = false;
    std::atomic<bool> sizesKnown_{false};
    mutable OnceOnly sizesLearnt_;
    std::unique_ptr<char[]> streamChunk_;
    std::size_t streamChunkSize_ = 0;
    std::size_t streamTaken_ = 0;
    std::uint64_t streamGiven_ = 0;
    std::optional<ReadResult> streamEnd_;
    std::mutex mutex_;
    std::condition_variable decoded_;
    // The frames decoded last, the latest first.
    std::list<std::shared_ptr<DecodedFrame>> kept_;
    std::vector<KeptStart> keptStarts_;
    // The text's first bytes, from the frame decoded for its size (FrameSizes::textStart).
    std::vector<char> textStart_;
    // Where the sizes are learnt at the first read, the text's first bytes and the first
    // frame's size, from that frame decoded alone for a positional read made before then (the
    // opener's look at the text). Only those reads are served from here: the load's decoding
    // of that frame is counted in its progress.
    std::vector<char> startBeforeSizes_;
    OnceOnly textStartLearnt_;
    std::optional<std::uint64_t> firstFrameSize_;
    // The memory of frames let go, for the next frames decoded: the bytes of a frame differ
    // little in size from those of the next, and memory given back and taken again costs
    // the system's time.
    struct SpareBytes {
        std::unique_ptr<char[]> bytes;
        std::size_t capacity = 0;
    };
    std::vector<SpareBytes> spareBytes_;
    std::unique_ptr<char[]> bytesFor(std::size_t size, std::size_t& capacity);
    std::unique_ptr<char[]> bytesOfAFrameReadThrough(std::size_t size, std::size_t& capacity);
    std::uint64_t position_ = 0;
    // How many frames front-to-back reads have passed, wholly before position_: they read none
    // of them again.
    std::atomic<std::size_t> framesPassed_ = 0;
    // Where frames are read front to back instead of whole.
    std::unique_ptr<FrameCursors> cursors_;
};

}  // namespace quorvane
