// Decodes gzip members with ISA-L, and with zlib where ISA-L's verdict would differ from it.
#include "input/formats/gzip/GzipSource.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include "input/formats/CompressedReplay.h"
#include "input/formats/InflateStep.h"

namespace quorvane {

namespace {

// How much of the text ISA-L has decoded is held back until it has decoded that much more, or
// the member's check has passed. On damaged data ISA-L may decode a few symbols past the point
// where zlib stops; what it gave there is never handed out, and the member is decoded again
// by zlib, so that the text and where it stops are zlib's.
// A few hundred bytes were the most seen; the text of a member is held back by far more.
constexpr std::size_t kHeldBack = std::size_t{64} << 10;
constexpr std::size_t kHeldRoom = 5 * kHeldBack;

// The gzip header's flags byte, and the bits of it that no gzip writes: zlib refuses a member
// that sets them, ISA-L does not look.
constexpr std::uint64_t kFlagsOffset = 3;
constexpr unsigned char kReservedFlags = 0xe0;

// ISA-L counts in 32 bits.
constexpr std::size_t kIsalStepMost = std::size_t{1} << 30;

class GzipDecoder final : public StreamDecoder {
  public:
    // `replay` is the compressed source, read again from a member's start where zlib decodes
    // it after ISA-L; without it (or with `useIsal` false) zlib decodes every member.
    GzipDecoder(bool useIsal, ByteSource* replay)
        : useIsal_(useIsal && replay != nullptr), replaySource_(replay) {
        // 16 + the largest window: a gzip header and trailer around deflate data.
        if (inflateInit2(&zlib_, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
        isal_inflate_init(&isal_);
        startMember();
    }
    ~GzipDecoder() override { inflateEnd(&zlib_); }

    GzipDecoder(const GzipDecoder&) = delete;
    GzipDecoder& operator=(const GzipDecoder&) = delete;

    void restart() override {
        taken_ = 0;
        replay_.reset();
        startMember();
        memberEnded_ = false;
        padded_ = false;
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

    bool atStreamBoundary() const override { return memberEnded_; }

    bool giveRestOfCutMember(char*& out, char* outEnd) override {
        if (onIsal_ && !isalEnded_ && (taken_ > memberStart_ || heldEnd_ > heldStart_)) startZlib();
        const char* none = nullptr;
        if (!decode(none, none, out, outEnd)) return false;
        return out == outEnd || memberEnded_;
    }

  private:
    // `fromInput` is false for bytes read again, which were counted when first taken.
    bool decodeFrom(const char*& in, const char* inEnd, char*& out, char* outEnd, bool fromInput) {
        for (;;) {
            if (memberEnded_) {
                // Zero bytes after the last member are padding, as gzip takes them; anything
                // else after padding is as corrupt as any other trailing garbage.
                if (padded_ || (in != inEnd && *in == '\0'))
                    return skipPadding(in, inEnd, fromInput);
                // Another member follows only if there are bytes to begin it.
                if (in == inEnd) return true;
                startMember();
            }
            if (out == outEnd) return true;
            const bool more = onIsal_ ? isalStep(in, inEnd, out, outEnd)
                                      : zlibStep(in, inEnd, out, outEnd, fromInput);
            if (!more) return !failed_;
            if (replay_) return true;
        }
    }

    // False when the caller is to return: `failed_` says whether the data is corrupt.
    bool zlibStep(const char*& in, const char* inEnd, char*& out, char* outEnd, bool fromInput) {
        char* const limit =
            discard_ > 0 ? out + std::min<std::uint64_t>(outEnd - out, discard_) : outEnd;
        const auto [status, taken, given] = inflateStep(zlib_, in, inEnd, out, limit);
        in += taken;
        if (fromInput) taken_ += taken;
        if (discard_ > 0) {
            discard_ -= given;
        } else {
            out += given;
            memberGiven_ += given;
            gave(given);
        }
        // The member's trailer (its CRC and size) has been checked.
        if (status == Z_STREAM_END) {
            memberEnded_ = true;
            endedWhole();
            return true;
        }
        failed_ = status != Z_OK && status != Z_BUF_ERROR;
        // Z_BUF_ERROR only says that nothing could be done with what was given. With room
        // left, inflate has given all that the input it took holds.
        if (failed_ || status == Z_BUF_ERROR) return false;
        return !(in == inEnd || (taken == 0 && given == 0));
    }

    bool isalStep(const char*& in, const char* inEnd, char*& out, char* outEnd) {
        giveHeld(out, outEnd);
        if (isalEnded_) {
            // The member's trailer has been checked; it has ended once its text is all given.
            memberEnded_ = heldStart_ == heldEnd_;
            if (memberEnded_) endedWhole();
            return memberEnded_;
        }
        if (out == outEnd) return false;
        if (setsReservedFlags(in, inEnd)) {
            startZlib();
            return true;
        }
        makeRoom();
        const auto inSize =
            static_cast<std::uint32_t>(std::min<std::size_t>(inEnd - in, kIsalStepMost));
        const auto room = static_cast<std::uint32_t>(kHeldRoom - heldEnd_);
        isal_.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(in));
        isal_.avail_in = inSize;
        isal_.next_out = reinterpret_cast<std::uint8_t*>(held_.get() + heldEnd_);
        isal_.avail_out = room;
        const int status = isal_inflate(&isal_);
        const std::size_t taken = inSize - isal_.avail_in;
        const std::size_t given = room - isal_.avail_out;
        in += taken;
        taken_ += taken;
        heldEnd_ += given;
        if (status < 0) {
            startZlib();
            return true;
        }
        if (isal_.block_state == ISAL_BLOCK_FINISH) {
            isalEnded_ = true;
            return true;
        }
        if (in == inEnd || (taken == 0 && given == 0)) {
            giveHeld(out, outEnd);
            return false;
        }
        return true;
    }

    // The bytes a member begins with reach ISA-L only after its flags byte was looked at.
    bool setsReservedFlags(const char* in, const char* inEnd) const {
        const std::uint64_t at = taken_ - memberStart_;
        if (at > kFlagsOffset) return false;
        const std::uint64_t ahead = kFlagsOffset - at;
        if (ahead >= static_cast<std::uint64_t>(inEnd - in)) return false;
        return (static_cast<unsigned char>(in[ahead]) & kReservedFlags) != 0;
    }

    // Hands out the text held beyond what is held back, or all of it once the member's check
    // has passed.
    void giveHeld(char*& out, char* outEnd) {
        const std::size_t held = heldEnd_ - heldStart_;
        const std::size_t free = isalEnded_ ? held : (held > kHeldBack ? held - kHeldBack : 0);
        const std::size_t size = std::min<std::size_t>(free, outEnd - out);
        if (size == 0) return;
        std::memcpy(out, held_.get() + heldStart_, size);
        out += size;
        heldStart_ += size;
        memberGiven_ += size;
        gave(size);
    }

    void makeRoom() {
        if (!held_) held_ = std::make_unique_for_overwrite<char[]>(kHeldRoom);
        if (kHeldRoom - heldEnd_ >= 2 * kHeldBack || heldStart_ == 0) return;
        std::memmove(held_.get(), held_.get() + heldStart_, heldEnd_ - heldStart_);
        heldEnd_ -= heldStart_;
        heldStart_ = 0;
    }

    void startMember() {
        memberStart_ = taken_;
        memberGiven_ = 0;
        discard_ = 0;
        memberEnded_ = false;
        failed_ = false;
        heldStart_ = heldEnd_ = 0;
        // A member that begins in bytes read again is zlib's too.
        onIsal_ = useIsal_ && !replay_;
        isalEnded_ = false;
        if (onIsal_) {
            isal_inflate_reset(&isal_);
            isal_.crc_flag = ISAL_GZIP;
        } else {
            inflateReset(&zlib_);
        }
    }

    // zlib decodes the member from its start, past the text already given.
    void startZlib() {
        onIsal_ = false;
        inflateReset(&zlib_);
        discard_ = memberGiven_;
        heldStart_ = heldEnd_ = 0;
        replay_.emplace(*replaySource_, memberStart_, taken_);
    }

    bool replayInto(char*& out, char* outEnd) {
        return CompressedReplay::continueIn(
            replay_, out, outEnd, discard_,
            [this](const char*& in, const char* inEnd, char*& to, char* toEnd) {
                return decodeFrom(in, inEnd, to, toEnd, false);
            });
    }

    bool skipPadding(const char*& in, const char* inEnd, bool fromInput) {
        padded_ = true;
        const char* const first = in;
        while (in != inEnd && *in == '\0')
            ++in;
        if (fromInput) taken_ += static_cast<std::uint64_t>(in - first);
        return in == inEnd;
    }

    bool useIsal_;
    ByteSource* replaySource_;
    z_stream zlib_{};
    inflate_state isal_{};
    bool onIsal_ = false;
    bool isalEnded_ = false;
    bool memberEnded_ = false;
    bool failed_ = false;
    // Zero bytes have followed the last member: only more of them may come.
    bool padded_ = false;
    // Compressed bytes taken from the input, and where the member being decoded begins.
    std::uint64_t taken_ = 0;
    std::uint64_t memberStart_ = 0;
    // Text handed out of that member, and text still to pass over while zlib decodes it again.
    std::uint64_t memberGiven_ = 0;
    std::uint64_t discard_ = 0;
    std::unique_ptr<char[]> held_;
    std::size_t heldStart_ = 0;
    std::size_t heldEnd_ = 0;
    std::optional<CompressedReplay> replay_;
};

}  // namespace

GzipSource::GzipSource(std::unique_ptr<ByteSource> compressed, GzipInflater inflater)
    : GzipSource(*compressed, std::move(compressed), inflater) {}

GzipSource::GzipSource(ByteSource& replay, std::unique_ptr<ByteSource>&& compressed,
                       GzipInflater inflater)
    : DecompressingSource(std::move(compressed),
                          std::make_unique<GzipDecoder>(inflater == GzipInflater::Isal, &replay),
                          std::make_unique<GzipDecoder>(inflater == GzipInflater::Isal, &replay)) {}

}  // namespace quorvane
