// SpoolSource: an input that cannot be read twice, copied to an unlinked file as it is read.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "input/ByteSource.h"

namespace quorvane {

// How many reads may wait to be written to the temporary file, besides the one being written.
inline constexpr std::size_t kSpoolChunksBehind = 4;

// An input that can be read only once (a pipe, a FIFO, a terminal), kept readable again: every
// byte read from it is also written to an unlinked temporary file, from which positional
// reads are served. The temporary file disappears with the source. A pipe's buffer is
// enlarged (enlargePipeBuffer). The writes to the temporary file are made by a thread of
// their own, a few chunks behind the reads, so that reading the input and writing it down
// overlap; where no thread can be started they are made by the reading thread. A write that
// fails makes a later read fail, and the input's end is only told once every byte is written.
//
// Taken in (startTakingIn), the input is read to its end by a thread of its own, and every
// read, front to back or positional, is served from the temporary file, waiting for the
// bytes it asks for: several readers can then each take their own part while it arrives.
class SpoolSource final : public ByteSource {
  public:
    // Takes over `descriptor`; the temporary file is made in `temporaryFolder`.
    SpoolSource(int descriptor, std::string temporaryFolder);
    ~SpoolSource() override;

    SpoolSource(const SpoolSource&) = delete;
    SpoolSource& operator=(const SpoolSource&) = delete;

    // False when the temporary file could not be made.
    bool isOpen() const { return spool_ >= 0; }
    // The message for a temporary file that cannot be made or written.
    const std::string& spoolFailure() const { return spoolFailure_; }

    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override;
    // Positions not read yet are first read from the input (front-to-back reads still see
    // them), so that the start of the input can be looked at before it is read.
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override;
    // The input's device and inode, so that it is not taken as an output too; the size is
    // that of what has been read, and the copies never see the input change.
    std::optional<FileIdentity> identity() const override;
    std::string failureMessage() const override;

    bool takesItselfIn() const override { return isOpen(); }
    bool startTakingIn() override;
    std::uint64_t bytesTakenIn() const override { return received_.load(); }
    void interruptWaits(bool interrupted) override;

  private:
    struct Chunk {
        std::unique_ptr<char[]> bytes;
        std::size_t capacity = 0;
        std::size_t size = 0;
    };

    ReadResult readInput(char* buffer, std::size_t capacity, std::size_t& count);
    bool append(const char* data, std::size_t size);
    void writeBehind();
    // Waits until the bytes before `end` are in the temporary file; false when a write failed.
    bool waitUntilSpooled(std::uint64_t end);
    ReadResult readSpool(std::uint64_t offset, char* buffer, std::size_t capacity,
                         std::size_t& count) const;
    // The reading thread of an input taken in, and what its readers wait for.
    void takeIn();
    bool waitForInput();
    void inputStopped();
    void closeWakePipe();
    ReadResult readTakenIn(std::uint64_t offset, char* buffer, std::size_t capacity,
                           std::size_t& count);

    int input_;
    int spool_ = -1;
    std::optional<FileIdentity> inputIdentity_;
    std::string spoolFailure_;
    // Front-to-back reads and the rare positional read ahead of them take the input in turn;
    // positional reads of what is spooled need no lock, nor does the identity, so a read
    // waiting on a silent pipe holds up nothing else.
    std::mutex inputMutex_;
    // Bytes taken from the input, and those of them in the temporary file.
    std::atomic<std::uint64_t> received_ = 0;
    std::atomic<std::uint64_t> spooled_ = 0;
    std::mutex writeMutex_;
    std::condition_variable written_;
    std::deque<Chunk> toWrite_;
    std::vector<Chunk> spareChunks_;
    std::thread writer_;
    bool writerTried_ = false;
    bool stopWriting_ = false;
    std::uint64_t delivered_ = 0;
    std::atomic<bool> inputEnded_ = false;
    std::atomic<bool> inputFailed_ = false;
    std::atomic<bool> spoolFailed_ = false;
    // Taking in: the thread, a pipe whose write end wakes it from its wait for the input
    // when the source goes (closed by the thread once the input stops), and the flags its
    // readers wait on.
    std::thread takerIn_;
    std::mutex wakeMutex_;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::atomic<bool> takingIn_ = false;
    std::atomic<bool> stopTakingIn_ = false;
    std::atomic<bool> waitsInterrupted_ = false;
    // Set before inputFailed_, and read only once that is seen.
    std::exception_ptr takeInThrown_;
};

}  // namespace quorvane
