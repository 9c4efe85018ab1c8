// KeptFrameText: the text a load decodes from independent frames, kept in temporary files so
// that the copies of the chosen games read it rather than decode the frames again.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "input/ForwardingSource.h"
#include "input/FramedInput.h"
#include "input/RandomAccessInput.h"

namespace quorvane {

// The text is laid out in stripes of this size, taken by the temporary files in turn.
inline constexpr std::size_t kKeptTextStripe = std::size_t{256} << 10;
// How many temporary files, each written by a thread of its own: one thread writing one file
// of a gigabyte takes about three times as long as four writing a file each, and threads that
// write one file wait for its lock.
inline constexpr std::size_t kKeptTextWriters = 4;
// How many pieces (a stripe's bytes at most) may wait for each writer, or be copied to wait.
inline constexpr std::size_t kKeptPiecesBehind = 2;
// The descriptors left free while the temporary files are made: those the outputs need first.
inline constexpr std::size_t kDescriptorsLeftByKeptText = 8;

// A source of independent frames (FrameSource) is read by a load's parts at once, each decoding
// its own frames, and the copies of the chosen games decode them all again. Wrapped in this
// source, the bytes its reads give are also written to temporary files with no name, a stripe
// to each file in turn, by writer threads, one to a file. A read does not wait for a writer:
// where enough pieces wait for it, the reading thread writes the piece to that file itself.
//
// Once the load is done (the first time, after some text was read, that the copies ask how the
// source reads: readsAgainCheaply, readsAtInParallel), the writers finish, and from then on
// reads of the text kept are served by those files, as a plain file's are, and reads of any
// other text by the frames, decoded again as before. With the whole text kept, the source
// reads again cheaply and in parallel.
//
// The text may take no more than the room for kept text (roomForKeptText) of the temporary
// folder at the start, nor `most`. Wherever the copy cannot be made (no file, not enough room,
// a failed write, no thread, a read that fails or throws, frames whose sizes are found anew),
// it is given up and every read goes to the frames: the copy only spares work, and never
// changes a byte read.
class KeptFrameText final : public ForwardingSource, public RandomAccessInput, public FramedInput {
  public:
    KeptFrameText(std::unique_ptr<ByteSource> frames, const std::string& temporaryFolder,
                  std::uint64_t most = UINT64_MAX, std::size_t writers = kKeptTextWriters);
    ~KeptFrameText() override;

    KeptFrameText(const KeptFrameText&) = delete;
    KeptFrameText& operator=(const KeptFrameText&) = delete;

    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override;
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override;
    const RandomAccessInput* randomAccess() const override { return this; }
    bool readsAgainCheaply() const override;
    bool readsAtInParallel() const override;
    FramedInput* framed() override { return frames_ != nullptr ? this : nullptr; }

    std::optional<std::uint64_t> parallelReadSize() const override;
    bool sizeIsGuessed() const override;
    bool decodesBeforeItsSize() const override;
    bool sizeProvedWrong() const override;
    // Where the text lies is found anew: what was kept may lie elsewhere, so it is let go.
    void settleSize() override;
    void proveWhatWasRead() override;
    std::vector<std::uint64_t> independentStarts() const override;
    void keepAround(const std::vector<std::uint64_t>& offsets) override;

    // Finishes the copy as the first ask after the load does; then, the bytes kept, in
    // ranges [start, end) by start (none where the copy was given up), and whether they are
    // the whole text.
    std::map<std::uint64_t, std::uint64_t> keptRanges();
    bool keepsWholeText();

  private:
    struct Piece {
        std::uint64_t offset = 0;
        std::vector<char> bytes;
    };
    // One temporary file and the thread that writes the pieces handed to it.
    struct Writer {
        int file = -1;
        std::mutex mutex;
        // What the writer waits for.
        std::condition_variable handed;
        std::deque<Piece> waiting;
        std::vector<std::vector<char>> spare;
        // Pieces taken to be filled, not yet waiting.
        std::size_t filling = 0;
        bool stopping = false;
        std::thread thread;
    };

    void openWriters(const std::string& temporaryFolder, std::size_t writers);
    void take(std::uint64_t offset, const char* bytes, std::size_t size);
    bool hand(std::uint64_t offset, const char* bytes, std::size_t size);
    void writeBehind(Writer& writer);
    std::uint64_t placeInFile(std::uint64_t offset) const;
    void cover(std::uint64_t start, std::uint64_t end);
    std::optional<std::uint64_t> keptEnd(std::uint64_t offset) const;
    void giveUp();
    void stopWriters();
    void closeFiles();
    // Finishes the copy once some text was read; true once it is finished.
    bool settle();
    bool wholeTextKept() const;
    ReadResult readKept(std::uint64_t offset, std::uint64_t end, char* buffer, std::size_t capacity,
                        std::size_t& count) const;
    ReadResult passOn(ReadResult result, std::uint64_t offset, const char* buffer,
                      std::size_t count);

    std::unique_ptr<ByteSource> owned_;
    FramedInput* frames_;
    std::uint64_t room_ = 0;
    std::uint64_t position_ = 0;
    std::vector<std::unique_ptr<Writer>> writers_;
    std::atomic<bool> failed_ = false;
    std::atomic<std::uint64_t> endSeen_ = UINT64_MAX;

    // The text handed to the writers, in ranges [start, end) by start, merged.
    mutable std::mutex coverMutex_;
    std::map<std::uint64_t, std::uint64_t> covered_;

    // Whether the copy is finished, and whether it holds the whole text, decided once.
    mutable std::mutex settleMutex_;
    std::atomic<bool> settled_ = false;
    bool whole_ = false;
};

}  // namespace quorvane
