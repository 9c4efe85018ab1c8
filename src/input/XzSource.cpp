// Decoding xz streams, lzip members and .lzma streams with liblzma.
#include "input/XzSource.h"

#include <lzma.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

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

class XzDecoder final : public StreamDecoder {
  public:
    explicit XzDecoder(LzmaContainer container) : container_(container) { start(); }
    ~XzDecoder() override { lzma_end(&stream_); }

    XzDecoder(const XzDecoder&) = delete;
    XzDecoder& operator=(const XzDecoder&) = delete;

    void restart() override {
        start();
        padding_ = 0;
        trail_.reset();
        forgetDecoded();
    }

    bool decode(const char*& in, const char* inEnd, char*& out, char* outEnd) override {
        for (;;) {
            if (streamEnded_) {
                if (!continueAfterStream(in, inEnd)) return false;
                if (in == inEnd) return true;
            }
            if (out == outEnd) return true;
            stream_.next_in = reinterpret_cast<const std::uint8_t*>(in);
            stream_.avail_in = static_cast<std::size_t>(inEnd - in);
            stream_.next_out = reinterpret_cast<std::uint8_t*>(out);
            stream_.avail_out = static_cast<std::size_t>(outEnd - out);
            const lzma_ret status = lzma_code(&stream_, LZMA_RUN);
            const std::size_t taken = static_cast<std::size_t>(inEnd - in) - stream_.avail_in;
            const std::size_t given = static_cast<std::size_t>(outEnd - out) - stream_.avail_out;
            in += taken;
            out += given;
            gave(given);
            // An xz stream's checks and index, an lzip member's CRC and sizes have been
            // checked; a .lzma stream has none, but has ended as its header says.
            if (status == LZMA_STREAM_END) {
                streamEnded_ = true;
                padding_ = 0;
                endedWhole();
                continue;
            }
            // LZMA_BUF_ERROR only says that nothing could be done with what was given.
            if (status == LZMA_BUF_ERROR) return true;
            if (status != LZMA_OK) return false;
            if (in == inEnd || (taken == 0 && given == 0)) return true;
        }
    }

    bool atStreamBoundary() const override {
        if (container_ == LzmaContainer::Lzip && streamEnded_) return trail_.mayEndHere();
        return streamEnded_ && padding_ % kPaddingUnit == 0;
    }

  private:
    void start() {
        // Reinitialising a stream keeps its allocations.
        if (initialise() != LZMA_OK) throw std::bad_alloc();
        streamEnded_ = false;
    }

    lzma_ret initialise() {
        switch (container_) {
            case LzmaContainer::Lzip:
                // One member: what follows it is looked at here (continueAfterMember).
                return lzma_lzip_decoder(&stream_, UINT64_MAX, 0);
            case LzmaContainer::LzmaAlone:
                return lzma_alone_decoder(&stream_, UINT64_MAX);
            default:
                return lzma_stream_decoder(&stream_, UINT64_MAX, 0);
        }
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
    lzma_stream stream_ = LZMA_STREAM_INIT;
    bool streamEnded_ = false;
    std::uint64_t padding_ = 0;
    LzipTrail trail_;
};

}  // namespace

XzSource::XzSource(std::unique_ptr<ByteSource> compressed, LzmaContainer container)
    : DecompressingSource(std::move(compressed), std::make_unique<XzDecoder>(container),
                          std::make_unique<XzDecoder>(container)) {}

}  // namespace quorvane
