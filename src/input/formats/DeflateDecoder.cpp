// Inflates deflate members with ISA-L, holding the end of their text back, and with zlib where
// ISA-L's verdict would differ from it.
#include "input/formats/DeflateDecoder.h"

#include <algorithm>
#include <cstring>
#include <new>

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

// Reads with at least this much room are inflated in place (isalStepInPlace).
constexpr std::size_t kDirectRoom = 4 * kHeldBack;

// ISA-L counts in 32 bits.
constexpr std::size_t kIsalStepMost = std::size_t{1} << 30;

}  // namespace

DeflateDecoder::DeflateDecoder(Wrapper wrapper, Inflater inflater, ByteSource* replay)
    : useIsal_(inflater == Inflater::Isal && replay != nullptr),
      isalWrapper_(wrapper == Wrapper::Gzip ? ISAL_GZIP : ISAL_DEFLATE),
      replaySource_(replay) {
    // 16 + the largest window: a gzip header and trailer around deflate data; a negative
    // window: raw deflate data.
    const int windowBits = wrapper == Wrapper::Gzip ? 16 + MAX_WBITS : -MAX_WBITS;
    if (inflateInit2(&zlib_, windowBits) != Z_OK) throw std::bad_alloc();
    isal_inflate_init(&isal_);
    startMember();
}

DeflateDecoder::~DeflateDecoder() {
    inflateEnd(&zlib_);
}

void DeflateDecoder::restartStream() {
    taken_ = 0;
    replay_.reset();
    startMember();
    forgetDecoded();
}

bool DeflateDecoder::decode(const char*& in, const char* inEnd, char*& out, char* outEnd) {
    for (;;) {
        if (replay_ && !replayInto(out, outEnd)) return false;
        if (replay_) return true;
        if (!decodeFrom(in, inEnd, out, outEnd, true)) return false;
        if (!replay_) return true;
    }
}

bool DeflateDecoder::giveRestOfCutMember(char*& out, char* outEnd) {
    if (onIsal_ && !isalEnded_ && (taken_ > memberStart_ || heldEnd_ > heldStart_))
        fallBackToZlib();
    const char* none = nullptr;
    if (!decode(none, none, out, outEnd)) return false;
    return out == outEnd || memberEnded_;
}

void DeflateDecoder::startMember() {
    memberStart_ = taken_;
    memberGiven_ = 0;
    discard_ = 0;
    memberEnded_ = false;
    failed_ = false;
    heldStart_ = heldEnd_ = 0;
    onIsal_ = useIsal_ && !replay_;
    isalEnded_ = false;
    if (onIsal_) {
        isal_inflate_reset(&isal_);
        isal_.crc_flag = static_cast<std::uint32_t>(isalWrapper_);
    } else {
        inflateReset(&zlib_);
    }
}

bool DeflateDecoder::inflateMember(const char*& in, const char* inEnd, char*& out, char* outEnd,
                                   bool fromInput) {
    return onIsal_ ? isalStep(in, inEnd, out, outEnd) : zlibStep(in, inEnd, out, outEnd, fromInput);
}

void DeflateDecoder::fallBackToZlib() {
    onIsal_ = false;
    inflateReset(&zlib_);
    discard_ = memberGiven_;
    heldStart_ = heldEnd_ = 0;
    replay_.emplace(*replaySource_, memberStart_, taken_);
}

bool DeflateDecoder::zlibStep(const char*& in, const char* inEnd, char*& out, char* outEnd,
                              bool fromInput) {
    char* const limit =
        discard_ > 0 ? out + std::min<std::uint64_t>(outEnd - out, discard_) : outEnd;
    const auto [status, taken, given] = inflateStep(zlib_, in, inEnd, out, limit);
    in += taken;
    if (fromInput) taken_ += taken;
    if (discard_ > 0) {
        discard_ -= given;
    } else {
        give(out, given);
    }
    // The member's trailer, where it has one, has been checked.
    if (status == Z_STREAM_END) {
        memberEnded_ = true;
        return true;
    }
    failed_ = status != Z_OK && status != Z_BUF_ERROR;
    // Z_BUF_ERROR only says that nothing could be done with what was given. With room
    // left, inflate has given all that the input it took holds.
    if (failed_ || status == Z_BUF_ERROR) return false;
    return !(in == inEnd || (taken == 0 && given == 0));
}

bool DeflateDecoder::isalStep(const char*& in, const char* inEnd, char*& out, char* outEnd) {
    giveHeld(out, outEnd);
    if (isalEnded_) {
        // The member's checks have passed; it has ended once its text is all given.
        memberEnded_ = heldStart_ == heldEnd_;
        return memberEnded_;
    }
    if (out == outEnd) return false;
    if (static_cast<std::size_t>(outEnd - out) >= kDirectRoom && heldEnd_ - heldStart_ <= kHeldBack)
        return isalStepInPlace(in, inEnd, out, outEnd);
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
        fallBackToZlib();
        return true;
    }
    if (isal_.block_state == ISAL_BLOCK_FINISH) {
        if (!giveBackUnread(in, taken) ||
            !isalEndIsSound({held_.get() + heldStart_, heldEnd_ - heldStart_})) {
            fallBackToZlib();
            return true;
        }
        isalEnded_ = true;
        return true;
    }
    if (in == inEnd || (taken == 0 && given == 0)) {
        giveHeld(out, outEnd);
        return false;
    }
    return true;
}

// ISA-L inflates straight into the reader's room, after the text held back, and only the end
// of what it gave is copied aside to be held back again: in large reads the text is not
// copied through the held room.
bool DeflateDecoder::isalStepInPlace(const char*& in, const char* inEnd, char*& out, char* outEnd) {
    const std::size_t held = heldEnd_ - heldStart_;
    if (held > 0) std::memcpy(out, held_.get() + heldStart_, held);
    heldStart_ = heldEnd_ = 0;
    const auto inSize =
        static_cast<std::uint32_t>(std::min<std::size_t>(inEnd - in, kIsalStepMost));
    const auto room = static_cast<std::uint32_t>(
        std::min<std::size_t>(static_cast<std::size_t>(outEnd - out) - held, kIsalStepMost));
    isal_.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(in));
    isal_.avail_in = inSize;
    isal_.next_out = reinterpret_cast<std::uint8_t*>(out + held);
    isal_.avail_out = room;
    const int status = isal_inflate(&isal_);
    const std::size_t taken = inSize - isal_.avail_in;
    const std::size_t produced = room - isal_.avail_out;
    in += taken;
    taken_ += taken;
    // The member's text not handed out yet, in the reader's room from `out` on.
    const std::size_t pending = held + produced;
    if (status < 0) {
        fallBackToZlib();
        return true;
    }
    if (isal_.block_state == ISAL_BLOCK_FINISH) {
        if (!giveBackUnread(in, taken) || !isalEndIsSound({out, pending})) {
            fallBackToZlib();
            return true;
        }
        isalEnded_ = true;
        give(out, pending);
        return true;
    }
    const std::size_t kept = std::min(pending, kHeldBack);
    if (!held_) held_ = std::make_unique_for_overwrite<char[]>(kHeldRoom);
    std::memcpy(held_.get(), out + pending - kept, kept);
    heldEnd_ = kept;
    give(out, pending - kept);
    return !(in == inEnd || (taken == 0 && produced == 0));
}

// ISA-L reads on past the end of raw deflate data into its bit buffer; the whole bytes it
// holds there unread are given back, so that what follows is taken as zlib takes it. False
// where that cannot be told from this step alone.
bool DeflateDecoder::giveBackUnread(const char*& in, std::size_t taken) {
    if (isal_.tmp_in_size > 0 || isal_.read_in_length < 0) return false;
    const auto unread = static_cast<std::size_t>(isal_.read_in_length / 8);
    if (unread > taken) return false;
    in -= unread;
    taken_ -= unread;
    isal_.read_in_length %= 8;
    return true;
}

// Hands out the text held beyond what is held back, or all of it once the member's checks
// have passed.
void DeflateDecoder::giveHeld(char*& out, char* outEnd) {
    const std::size_t held = heldEnd_ - heldStart_;
    const std::size_t free = isalEnded_ ? held : (held > kHeldBack ? held - kHeldBack : 0);
    const std::size_t size = std::min<std::size_t>(free, outEnd - out);
    if (size == 0) return;
    std::memcpy(out, held_.get() + heldStart_, size);
    heldStart_ += size;
    give(out, size);
}

void DeflateDecoder::give(char*& out, std::size_t size) {
    onGiven(out, size);
    out += size;
    memberGiven_ += size;
    gave(size);
}

void DeflateDecoder::makeRoom() {
    if (!held_) held_ = std::make_unique_for_overwrite<char[]>(kHeldRoom);
    if (kHeldRoom - heldEnd_ >= 2 * kHeldBack || heldStart_ == 0) return;
    std::memmove(held_.get(), held_.get() + heldStart_, heldEnd_ - heldStart_);
    heldEnd_ -= heldStart_;
    heldStart_ = 0;
}

bool DeflateDecoder::replayInto(char*& out, char* outEnd) {
    return CompressedReplay::continueIn(
        replay_, out, outEnd, discard_,
        [this](const char*& in, const char* inEnd, char*& to, char* toEnd) {
            return decodeFrom(in, inEnd, to, toEnd, false);
        });
}

}  // namespace quorvane
