// CompressedReplay: a stretch of an input's compressed bytes read again at their offsets and
// decoded a second time, where a fast decoder hands a member or stream over to a plain one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "input/ByteSource.h"

namespace quorvane {

class CompressedReplay {
  public:
    enum class Outcome { OutputFull, Finished, Failed };

    // The bytes [from, to) of `source`, read a chunk at a time.
    CompressedReplay(ByteSource& source, std::uint64_t from, std::uint64_t to);

    // Decodes the bytes read again into [out, outEnd) with `decode(in, inEnd, out, outEnd)`,
    // which passes over the first `discard` bytes of text it gives (text handed out before).
    // Failed where a read or the decoding fails, or nothing moves at all.
    template <typename Decode>
    Outcome decodeInto(char*& out, char* outEnd, const std::uint64_t& discard, Decode&& decode) {
        while (out != outEnd) {
            if (in_ == inEnd_) {
                if (next_ == end_) return Outcome::Finished;
                if (!readPiece()) return Outcome::Failed;
            }
            const char* const inBefore = in_;
            const char* const outBefore = out;
            const std::uint64_t discardBefore = discard;
            if (!decode(in_, inEnd_, out, outEnd)) return Outcome::Failed;
            if (in_ == inBefore && out == outBefore && discard == discardBefore)
                return Outcome::Failed;
        }
        return Outcome::OutputFull;
    }

    // decodeInto over the replay a decoder holds while one is under way: false when it failed,
    // and the replay is let go once all of it is decoded.
    template <typename Decode>
    static bool continueIn(std::optional<CompressedReplay>& replay, char*& out, char* outEnd,
                           const std::uint64_t& discard, Decode&& decode) {
        const Outcome outcome = replay->decodeInto(out, outEnd, discard, decode);
        if (outcome == Outcome::Finished) replay.reset();
        return outcome != Outcome::Failed;
    }

  private:
    bool readPiece();

    ByteSource& source_;
    std::uint64_t next_;
    std::uint64_t end_;
    std::unique_ptr<char[]> buffer_;
    const char* in_ = nullptr;
    const char* inEnd_ = nullptr;
};

}  // namespace quorvane
