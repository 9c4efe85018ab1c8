// DeflateDecoder: deflate data inflated by ISA-L, and by zlib where ISA-L's verdict would differ.
#pragma once

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "input/ByteSource.h"
#include "input/formats/CompressedReplay.h"
#include "input/formats/DecompressingSource.h"

namespace quorvane {

// Which inflater decodes the members: ISA-L (with zlib behind it), or zlib alone, the exact
// path the tests compare it with.
enum class Inflater { Isal, Zlib };

// A stream of deflate members (gzip members, or the raw deflate data of zip entries), each
// inflated by ISA-L. zlib decodes a member again from its start where ISA-L's verdict would
// differ from zlib's: where ISA-L finds it damaged or cut short, or the format's own check of
// ISA-L's text fails. The last 64 KiB of ISA-L's text are held back until the member's end has
// passed its checks, so that the text handed out, and where it stops, are zlib's. A member
// that begins in bytes read again is zlib's too.
//
// The format says what lies between members in `decodeFrom`, which calls `inflateMember`.
class DeflateDecoder : public StreamDecoder {
  public:
    // How the members are wrapped: in a gzip header and trailer, or not at all.
    enum class Wrapper { Gzip, Raw };

    ~DeflateDecoder() override;
    DeflateDecoder(const DeflateDecoder&) = delete;
    DeflateDecoder& operator=(const DeflateDecoder&) = delete;

    bool decode(const char*& in, const char* inEnd, char*& out, char* outEnd) final;
    bool giveRestOfCutMember(char*& out, char* outEnd) final;

  protected:
    // `replay` is the compressed source, read again from a member's start where zlib decodes
    // it after ISA-L; without it (or with zlib chosen) zlib decodes every member.
    DeflateDecoder(Wrapper wrapper, Inflater inflater, ByteSource* replay);

    // Decodes from [in, inEnd) as `decode` does. `fromInput` is false for bytes read again,
    // which were counted when first taken.
    virtual bool decodeFrom(const char*& in, const char* inEnd, char*& out, char* outEnd,
                            bool fromInput) = 0;
    // Told of every piece of text handed out.
    virtual void onGiven(const char* /*text*/, std::size_t /*size*/) {}
    // Whether the member ISA-L has just decoded to its end passes the format's checks, with
    // `held` the end of its text, not handed out yet. zlib decodes it again where it does not.
    virtual bool isalEndIsSound(std::string_view /*held*/) const { return true; }

    // Forgets everything, ready for the stream's first byte again.
    void restartStream();
    // A member begins at the next byte taken.
    void startMember();
    // Inflates some of the member. False when the caller is to return: `failed()` says
    // whether the data is corrupt. Where the member has ended, the format's own checks are
    // still to come, and it says when the text is sound (`endedWhole`).
    bool inflateMember(const char*& in, const char* inEnd, char*& out, char* outEnd,
                       bool fromInput);
    // zlib decodes the member from its start, past the text already given.
    void fallBackToZlib();
    // Bytes of the input taken outside a member's deflate data.
    void countTaken(std::uint64_t count) { taken_ += count; }

    bool memberEnded() const { return memberEnded_; }
    bool failed() const { return failed_; }
    bool onIsal() const { return onIsal_; }
    bool replaying() const { return replay_.has_value(); }
    // Compressed bytes taken from the input, in all and of the member being decoded.
    std::uint64_t taken() const { return taken_; }
    std::uint64_t memberTaken() const { return taken_ - memberStart_; }
    // Text of the member still to pass over while zlib decodes it again.
    std::uint64_t discarding() const { return discard_; }

  private:
    bool zlibStep(const char*& in, const char* inEnd, char*& out, char* outEnd, bool fromInput);
    bool isalStep(const char*& in, const char* inEnd, char*& out, char* outEnd);
    bool isalStepInPlace(const char*& in, const char* inEnd, char*& out, char* outEnd);
    bool giveBackUnread(const char*& in, std::size_t taken);
    void giveHeld(char*& out, char* outEnd);
    void give(char*& out, std::size_t size);
    void makeRoom();
    bool replayInto(char*& out, char* outEnd);

    bool useIsal_;
    int isalWrapper_;
    ByteSource* replaySource_;
    z_stream zlib_{};
    inflate_state isal_{};
    bool onIsal_ = false;
    bool isalEnded_ = false;
    bool memberEnded_ = false;
    bool failed_ = false;
    std::uint64_t taken_ = 0;
    std::uint64_t memberStart_ = 0;
    // Text handed out of the member, and text still to pass over while zlib decodes it again.
    std::uint64_t memberGiven_ = 0;
    std::uint64_t discard_ = 0;
    std::unique_ptr<char[]> held_;
    std::size_t heldStart_ = 0;
    std::size_t heldEnd_ = 0;
    std::optional<CompressedReplay> replay_;
};

}  // namespace quorvane
