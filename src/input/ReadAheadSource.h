// ReadAheadSource: a slow source read a few chunks ahead on a thread of its own.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

#include "input/ChunkBuffer.h"
#include "input/DecodedInput.h"
#include "input/ForwardingSource.h"
#include "input/RandomAccessInput.h"

namespace quorvane {

// How many chunks a read-ahead thread may hold ready.
inline constexpr std::size_t kReadAheadDepth = 4;

// Front-to-back reads of a slow source (a decompressor) done ahead on a thread of their own,
// a few chunks in advance, so that producing the bytes and reading them overlap. What a read
// throws is thrown by the `read` that would have returned its bytes. Positional
// reads, the identity and the failure message go straight to the source on the caller's
// thread: the source must allow them while a front-to-back read is under way.
class ReadAheadSource final : public ForwardingSource,
                              public RandomAccessInput,
                              public DecodedInput {
  public:
    explicit ReadAheadSource(std::unique_ptr<ByteSource> inner, std::size_t chunkSize = kChunkSize,
                             std::size_t depth = kReadAheadDepth);
    ~ReadAheadSource() override;

    ReadAheadSource(const ReadAheadSource&) = delete;
    ReadAheadSource& operator=(const ReadAheadSource&) = delete;

    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override;
    const RandomAccessInput* randomAccess() const override { return this; }
    bool readsAgainCheaply() const override { return quorvane::readsAgainCheaply(inner()); }
    // Its own thread reads the source front to back meanwhile: not for parts read at once.
    bool readsAtInParallel() const override { return false; }
    // Of the bytes handed out, not of those read ahead. The thread reads on, its chunks let
    // go, until the source has checked those bytes or stopped; a thread left waiting on a
    // silent pipe after that is left to end by itself.
    bool findsDamageBefore(std::uint64_t end) override;
    std::optional<std::uint64_t> checkedTextEnd() const override;
    // Also over text that is not decoded: the look stops the reading ahead, as the source's
    // own would stop its reads.
    DecodedInput* decoded() override { return this; }

  protected:
    // Until its own thread has started reading, the source may take itself in instead.
    bool passesTakingIn() const override { return !started_; }

  private:
    struct Chunk {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        ReadResult result = ReadResult::Data;
        // What the read threw (running out of memory), thrown again on the reader's thread.
        std::exception_ptr thrown;
    };
    struct Shared;

    static void readAhead(const std::shared_ptr<Shared>& shared);
    void start();
    bool readsOnUntilChecked(std::uint64_t end);
    void stopReadingAhead();
    bool takeNextChunk();

    std::shared_ptr<Shared> shared_;
    std::thread worker_;
    Chunk current_;
    std::size_t taken_ = 0;
    std::uint64_t handedOut_ = 0;
    std::optional<ReadResult> finished_;
    bool started_ = false;
    bool readsHere_ = false;
};

}  // namespace quorvane
