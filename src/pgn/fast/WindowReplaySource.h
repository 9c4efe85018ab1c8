// WindowReplaySource: a scan window's bytes handed to the exact reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "input/ByteSource.h"
#include "input/RandomAccessInput.h"
#include "pgn/fast/ScanWindow.h"

namespace quorvane {

// Hands the exact reader the bytes of a scan window from one offset on, reading more into the
// window as it goes, so that the fast scan can go on from wherever the exact reader stops.
//
// That works for any source, including ones that cannot go back: the window keeps the last
// `keep` bytes handed out, and a reader whose chunks hold at most keep - 2 bytes never
// stands further back than that (its lookahead byte and the one before it included).
class WindowReplaySource final : public ByteSource, public RandomAccessInput {
  public:
    WindowReplaySource(ScanWindow& window, std::uint64_t from, std::size_t keep,
                       std::function<void()> afterRefill)
        : window_(window), position_(from), keep_(keep), afterRefill_(std::move(afterRefill)) {}

    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override;
    // The reader only reads front to back.
    ReadResult readAt(std::uint64_t, char*, std::size_t, std::size_t& count) override {
        count = 0;
        return ReadResult::Error;
    }
    std::optional<FileIdentity> identity() const override { return std::nullopt; }
    std::string failureMessage() const override { return window_.source().failureMessage(); }
    const RandomAccessInput* randomAccess() const override { return this; }
    bool readsAgainCheaply() const override {
        return quorvane::readsAgainCheaply(window_.source());
    }

  private:
    ScanWindow& window_;
    std::uint64_t position_;
    std::size_t keep_;
    std::function<void()> afterRefill_;
};

}  // namespace quorvane
