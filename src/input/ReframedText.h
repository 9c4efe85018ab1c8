// ReframedText: the text of a compressed stream, framed anew as it is first read, so that
// later reads need not decode the stream again.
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
#include "input/ZstdFrames.h"

namespace quorvane {

// How much text each new frame holds.
inline constexpr std::size_t kReframedFrameSize = std::size_t{256} << 10;
// The most threads that compress the new frames.
inline constexpr unsigned kReframingThreads = 4;
// The Zstandard level of the new frames: one of the fast ones, which still halves the text.
inline constexpr int kReframingLevel = -3;
// Compressing the text again takes more work than decoding it a second time would, and pays
// only where it runs beside the decoding and the reading of the games: with this many usable
// processors or more.
inline constexpr unsigned kReframingProcessorsLeast = 4;

// A compressed stream (one Zstandard frame, gzip, xz, bzip2 that is not read by blocks, a zip
// entry) can only be decoded from its start, so the copies of chosen games would decode it
// all again. As its front-to-back reads take its text, this source compresses that text again
// on threads of its own, into independent Zstandard frames in a temporary file with no name;
// once the reads reach the end, positional reads are served by those frames (a FrameSource),
// on several threads, decoding only the frames that hold what they read. The temporary file
// takes about what the compressed input does.
//
// Until the end is reached, and wherever the frames cannot be made (no temporary file, a
// full folder, no thread, no memory), every read goes to the stream as before: the frames
// only spare work, and never change a byte read.
class ReframedText final : public ForwardingSource {
  public:
    ReframedText(std::unique_ptr<ByteSource> text, const std::string& temporaryFolder,
                 std::size_t frameSize = kReframedFrameSize);
    ~ReframedText() override;

    ReframedText(const ReframedText&) = delete;
    ReframedText& operator=(const ReframedText&) = delete;

    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override;
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override;
    bool readsAgainCheaply() const override;
    bool readsAtInParallel() const override;
    std::optional<std::uint64_t> parallelReadSize() const override;
    std::vector<std::uint64_t> independentStarts() const override;
    void keepAround(const std::vector<std::uint64_t>& offsets) override;

    // Whether positional reads are now served by the new frames.
    bool isReframed() const { return framed_ != nullptr; }

  private:
    struct Piece {
        std::uint64_t sequence = 0;
        std::vector<char> text;
    };

    void startCompressors();
    void hand(std::vector<char> text);
    void compressPieces();
    bool writeInTurn(std::uint64_t sequence, const char* bytes, std::size_t size,
                     std::size_t textSize);
    void finish();
    void stopCompressors();
    void giveUp();

    std::unique_ptr<ByteSource> owned_;
    std::size_t frameSize_;
    int file_ = -1;
    // The text read since the last piece was handed over.
    std::vector<char> gathering_;
    std::uint64_t textRead_ = 0;
    bool ended_ = false;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Piece> waiting_;
    std::vector<std::vector<char>> spareTexts_;
    std::uint64_t handed_ = 0;
    std::uint64_t written_ = 0;  // pieces written, in order
    std::uint64_t fileSize_ = 0;
    std::vector<ZstdFrame> frames_;
    std::atomic<bool> failed_ = false;
    bool stopping_ = false;
    std::vector<std::thread> compressors_;

    std::unique_ptr<ByteSource> framed_;
};

}  // namespace quorvane
