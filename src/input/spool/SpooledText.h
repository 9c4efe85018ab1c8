// SpooledText: the text of a compressed stream, copied to a temporary file as it is first
// read, so that later reads need not decode the stream again.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "input/ForwardingSource.h"
#include "input/RandomAccessInput.h"

namespace quorvane {

// How much text a write to the temporary file takes at most.
inline constexpr std::size_t kSpooledTextChunk = std::size_t{1} << 20;
// How many chunks may wait to be written, besides the one being written.
inline constexpr std::size_t kSpooledChunksBehind = 4;

// A compressed stream (one Zstandard frame, gzip, xz, bzip2 that is not read by blocks, a zip
// entry) can only be decoded from its start, so the copies of chosen games would decode it
// all again. As its front-to-back reads take its text, this source writes that text to a
// temporary file with no name, on a thread of its own; once the reads reach the end,
// positional reads are served by that file, as a plain file's are, on several threads.
//
// The text may take no more than half the room the temporary folder had free at the start.
// Until the end is reached, and wherever the copy cannot be made (no temporary file, not
// enough room, a failed write, no thread), every read goes to the stream as before: the copy
// only spares work, and never changes a byte read.
class SpooledText final : public ForwardingSource, public RandomAccessInput {
  public:
    // `most`, when smaller than the room the folder allows, is the most text the copy takes.
    SpooledText(std::unique_ptr<ByteSource> text, const std::string& temporaryFolder,
                std::uint64_t most = UINT64_MAX);
    ~SpooledText() override;

    SpooledText(const SpooledText&) = delete;
    SpooledText& operator=(const SpooledText&) = delete;

    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override;
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override;
    // Once spooled, as a plain file's; until then, the stream's.
    const RandomAccessInput* randomAccess() const override { return this; }
    bool readsAgainCheaply() const override;
    bool readsAtInParallel() const override;

    // Whether positional reads are now served by the copy.
    bool isSpooled() const { return copy_ != nullptr; }

  private:
    void take(const char* bytes, std::size_t size);
    void hand();
    void writeBehind();
    void finish();
    void giveUp();
    void stopWriter();

    std::unique_ptr<ByteSource> owned_;
    int file_ = -1;
    std::uint64_t room_ = 0;
    std::uint64_t textRead_ = 0;
    bool ended_ = false;
    std::vector<char> gathering_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<char>> toWrite_;
    std::vector<std::vector<char>> spare_;
    std::uint64_t written_ = 0;
    std::atomic<bool> failed_ = false;
    bool stopping_ = false;
    std::thread writer_;

    std::unique_ptr<ByteSource> copy_;
};

}  // namespace quorvane
