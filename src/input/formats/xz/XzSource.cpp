// Decoding xz streams, lzip members and .lzma streams with liblzma.
#include "input/formats/xz/XzSource.h"

#include <lzma.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "input/formats/CompressedReplay.h"
#include "os/Threads.h"

namespace quorvane {

namespace {

// Stream padding comes in groups of this many zero bytes.
constexpr std::uint64_t kPaddingUnit = 4;

constexpr std::size_t kLzipMagicSize = sizeof kLzipMagic;

// What follows an lzip member, taken as it arrives in pieces of any size: the next member, or
// data that the format lets follow the last member, which is not read. As lzip itself does,
// data whose first bytes may be the header of a damaged or cut member is taken as damage, and
// so is data that holds a magic number anywhere (a member whose version byte was damaged ends
// early, and the member after it would be left out), so that no member is silently lost.
class LzipTrail {
  public:
    enum class Verdict { Undecided, NextMember, LeftUnread, Damage };

    // Takes what it needs of [in, inEnd): the next member's magic, or all of data left unread.
    Verdict take(const char*& in, const char* inEnd) {
        if (leaving_) return leave(in, inEnd);
        while (in != inEnd && firstSize_ < kLzipMagicSize)
            first_[firstSize_++] = *in++;
        if (firstSize_ < kLzipMagicSize) return Verdict::Undecided;
        if (std::equal(first_, first_ + kLzipMagicSize, kLzipMagic)) return Verdict::NextMember;
        if (looksLikeHeader()) return Verdict::Damage;
        leaving_ = true;
        remember(first_, firstSize_);
        return leave(in, inEnd);
    }

    // Whether the data may end here, after the bytes taken.
    bool mayEndHere() const { return leaving_ || !looksLikeHeader(); }

    void reset() {
        firstSize_ = 0;
        leaving_ = false;
        lastSize_ = 0;
    }

  private:
    static constexpr std::size_t kKept = kLzipMagicSize - 1;

    // A start of the magic, or half of it or more in place.
    bool looksLikeHeader() const {
        std::size_t matching = 0;
        for (std::size_t i = 0; i < firstSize_; ++i)
            matching += first_[i] == kLzipMagic[i] ? 1 : 0;
        const bool cutMagic =
            firstSize_ > 0 && firstSize_ < kLzipMagicSize && matching == firstSize_;
        return cutMagic || matching * 2 >= kLzipMagicSize;
    }

    Verdict leave(const char*& in, const char* inEnd) {
        const std::string_view piece(in, static_cast<std::size_t>(inEnd - in));
        const std::string_view magic(kLzipMagic, kLzipMagicSize);
        std::string across(last_, lastSize_);
        across.append(piece.substr(0, kKept));
        const bool holdsMagic =
            across.find(magic) != std::string::npos || piece.find(magic) != std::string::npos;
        remember(piece.data(), piece.size());
        in = inEnd;
        return holdsMagic ? Verdict::Damage : Verdict::LeftUnread;
    }

    // Keeps the last bytes left so far, where a magic number cut by a piece's end begins.
    void remember(const char* bytes, std::size_t size) {
        std::string kept(last_, lastSize_);
        kept.append(bytes, size);
        lastSize_ = std::min(kept.size(), kKept);
        std::copy(kept.end() - static_cast<std::ptrdiff_t>(lastSize_), kept.end(), last_);
    }

    char first_[kLzipMagicSize] = {};
    std::size_t firstSize_ = 0;
    bool leaving_ = false;
    char last_[kKept] = {};
    std::size_t lastSize_ = 0;
};

// What the threaded decoder may hold at once: five blocks as xz writes them at its default
// level, each with its 24 MiB of text, its compressed bytes and its 8 MiB dictionary (and so
// about what the load held before, plus those blocks). That keeps the reading of the text
// busy: a thread decodes a block several times slower than the reader reads it. Larger blocks
// are decoded on fewer threads, and a block larger than all of it front to back, as the
// one-thread decoder does.
constexpr std::uint64_t kXzThreadedMemory = std::uint64_t{192} << 20;

// liblzma's threaded decoder starts its threads itself, as it needs them, with every signal
// blocked; how many it may have is the load's share of the usable processors. It gives the
// text and the errors of the one-thread decoder, except where it cannot start a thread or
// find memory: then the stream is decoded again on one thread from its start, its compressed
// bytes read again at their offsets, and the text already given is passed over, so that a
// process short of threads goes on with fewer.
class XzDecoder final : public StreamDecoder {
  public:
    // `replay` is the compressed source read again after such a failure; without it, the
    // failure is a read error.
    XzDecoder(LzmaContainer container, unsigned threads, ByteSource* replay)
        : container_(container), threads_(threads), replaySource_(replay) {
        start();
    }
    ~XzDecoder() override { lzma_end(&stream_); }

    XzDecoder(const XzDecoder&) = delete;
    XzDecoder& operator=(const XzDecoder&) = delete;

    void restart() override {
        start();
        padding_ = 0;
        trail_.reset();
        taken_ = 0;
        streamStart_ = 0;
        streamGiven_ = 0;
        discard_ = 0;
        replay_.reset();
        forgetDecoded();
    }

    bool decode(const char*& in, const char* inEnd, char*& out, char* outEnd) override {
        for (;;) {
            if (replay_ && !replayInto(out, outEnd)) return false;
            if (replay_) return true;
            if (!decodeFrom(in, inEnd, out, outEnd, true)) return false;
            if (!replay_) return true;
        }
    }

    bool atStreamBoundary() const override {
        if (container_ == LzmaContainer::Lzip && streamEnded_) return trail_.mayEndHere();
        return streamEnded_ && padding_ % kPaddingUnit == 0;
    }

  private:
    struct Step {
        lzma_ret status;
        std::size_t taken;
        std::size_t given;
    };

    // `fromInput` is false for bytes read again, which were counted when first taken. Called
    // with no new input, the threaded decoder waits for its threads' text: it is called until
    // it has none left to give.
    bool decodeFrom(const char*& in, const char* inEnd, char*& out, char* outEnd, bool fromInput) {
        const bool draining = in == inEnd;
        bool waitedOnce = false;
        for (;;) {
            if (streamEnded_) {
                const char* const before = in;
                const bool fine = continueAfterStream(in, inEnd);
                if (fromInput) count(before, in);
                if (!fine) return false;
                if (in == inEnd) return true;
            }
            if (out == outEnd) return true;
            const Step step = code(in, inEnd, out, outEnd);
            if (fromInput) taken_ += step.taken;
            // An xz stream's checks and index, an lzip member's CRC and sizes have been
            // checked; a .lzma stream has none, but has ended as its header says.
            if (step.status == LZMA_STREAM_END) {
                streamEnded_ = true;
                padding_ = 0;
                endedWhole();
                continue;
            }
            // LZMA_BUF_ERROR only says that nothing could be done with what was given.
            if (step.status == LZMA_BUF_ERROR) return true;
            if (step.status == LZMA_MEM_ERROR && threaded_ && replaySource_ != nullptr) {
                startReplay();
                return true;
            }
            if (step.status != LZMA_OK) return false;
            const bool moved = step.taken != 0 || step.given != 0;
            if (threaded_ && draining) {
                if (moved) continue;
                if (waitedOnce) return true;
                waitedOnce = true;
                continue;
            }
            if (in == inEnd || !moved) return true;
        }
    }

    // One call of the coder; the first `discard_` bytes it gives are passed over.
    Step code(const char*& in, const char* inEnd, char*& out, char* outEnd) {
        const auto room = static_cast<std::size_t>(outEnd - out);
        const std::size_t allowed =
            discard_ > 0 ? static_cast<std::size_t>(std::min<std::uint64_t>(room, discard_)) : room;
        stream_.next_in = reinterpret_cast<const std::uint8_t*>(in);
        stream_.avail_in = static_cast<std::size_t>(inEnd - in);
        stream_.next_out = reinterpret_cast<std::uint8_t*>(out);
        stream_.avail_out = allowed;
        const lzma_ret status = lzma_code(&stream_, LZMA_RUN);
        const Step step{status, static_cast<std::size_t>(inEnd - in) - stream_.avail_in,
                        allowed - stream_.avail_out};
        in += step.taken;
        if (discard_ > 0) {
            discard_ -= step.given;
        } else {
            out += step.given;
            streamGiven_ += step.given;
            gave(step.given);
        }
        return step;
    }

    void count(const char* from, const char* to) {
        taken_ += static_cast<std::uint64_t>(to - from);
        // A next stream begins where the bytes after the last one end.
        if (!streamEnded_) {
            streamStart_ = taken_;
            streamGiven_ = 0;
        }
    }

    void startReplay() {
        threads_ = 1;
        discard_ = streamGiven_;
        start();
        replay_.emplace(*replaySource_, streamStart_, taken_);
    }

    // The stream decoded again up to where the threaded decoder stopped, into `out` past the
    // text it gave.
    bool replayInto(char*& out, char* outEnd) {
        return CompressedReplay::continueIn(
            replay_, out, outEnd, discard_,
            [this](const char*& in, const char* inEnd, char*& to, char* toEnd) {
                return decodeFrom(in, inEnd, to, toEnd, false);
            });
    }

    void start() {
        // Reinitialising a stream keeps its allocations.
        if (initialise() != LZMA_OK) throw std::bad_alloc();
        streamEnded_ = false;
    }

    lzma_ret initialise() {
        threaded_ = false;
        switch (container_) {
            case LzmaContainer::Lzip:
                // One member: what follows it is looked at here (continueAfterMember).
                return lzma_lzip_decoder(&stream_, UINT64_MAX, 0);
            case LzmaContainer::LzmaAlone:
                return lzma_alone_decoder(&stream_, UINT64_MAX);
            default:
                // A threaded decoder that cannot be made leaves the one-thread decoder.
                threaded_ = threads_ > 1 && initialiseThreaded() == LZMA_OK;
                return threaded_ ? LZMA_OK : lzma_stream_decoder(&stream_, UINT64_MAX, 0);
        }
    }

    lzma_ret initialiseThreaded() {
        lzma_mt options{};
        options.threads = threads_;
        options.memlimit_threading = kXzThreadedMemory;
        options.memlimit_stop = UINT64_MAX;
        return lzma_stream_decoder_mt(&stream_, &options);
    }

    // What follows the end of a stream: false when it makes the data corrupt. Leaves `in` at
    // the start of a next xz stream to decode, or at `inEnd` when nothing is left to decode.
    bool continueAfterStream(const char*& in, const char* inEnd) {
        switch (container_) {
            case LzmaContainer::Lzip:
                return continueAfterMember(in, inEnd);
            case LzmaContainer::LzmaAlone:
                return in == inEnd;
            default:
                skipPadding(in, inEnd);
                if (in == inEnd) return true;
                // A stream begins only after whole groups of padding.
                if (padding_ % kPaddingUnit != 0) return false;
                start();
                return true;
        }
    }

    // After an lzip member: the next member, data left unread, or damage (false).
    bool continueAfterMember(const char*& in, const char* inEnd) {
        switch (trail_.take(in, inEnd)) {
            case LzipTrail::Verdict::NextMember:
                return startNextMember();
            case LzipTrail::Verdict::Damage:
                return false;
            default:
                return true;
        }
    }

    // Starts the next member with the magic already taken from the input.
    bool startNextMember() {
        start();
        trail_.reset();
        stream_.next_in = reinterpret_cast<const std::uint8_t*>(kLzipMagic);
        stream_.avail_in = kLzipMagicSize;
        stream_.next_out = nullptr;
        stream_.avail_out = 0;
        return lzma_code(&stream_, LZMA_RUN) == LZMA_OK && stream_.avail_in == 0;
    }

    void skipPadding(const char*& in, const char* inEnd) {
        while (in != inEnd && *in == '\0') {
            ++in;
            ++padding_;
        }
    }

    LzmaContainer container_;
    unsigned threads_;
    ByteSource* replaySource_;
    lzma_stream stream_ = LZMA_STREAM_INIT;
    bool threaded_ = false;
    bool streamEnded_ = false;
    std::uint64_t padding_ = 0;
    LzipTrail trail_;
    // Compressed bytes taken from the input, and where the stream being decoded begins.
    std::uint64_t taken_ = 0;
    std::uint64_t streamStart_ = 0;
    // Text given since that stream began, and text still to pass over while decoding it again.
    std::uint64_t streamGiven_ = 0;
    std::uint64_t discard_ = 0;
    std::optional<CompressedReplay> replay_;
};

}  // namespace

namespace {

unsigned frontThreads(LzmaContainer container, unsigned threads) {
    if (container != LzmaContainer::Xz) return 1;
    return threads == kXzThreadsOfTheLoad ? threadsFor(kMaximumLoadThreads) : threads;
}

}  // namespace

// The positional decoder, which serves the copies only where the text could not be kept,
// stays on one thread: the load's threads are not held twice.
XzSource::XzSource(std::unique_ptr<ByteSource> compressed, LzmaContainer container,
                   unsigned threads)
    : XzSource(*compressed, std::move(compressed), container, threads) {}

XzSource::XzSource(ByteSource& replay, std::unique_ptr<ByteSource>&& compressed,
                   LzmaContainer container, unsigned threads)
    : DecompressingSource(
          std::move(compressed),
          std::make_unique<XzDecoder>(container, frontThreads(container, threads), &replay),
          std::make_unique<XzDecoder>(container, 1, nullptr)) {}

}  // namespace quorvane
