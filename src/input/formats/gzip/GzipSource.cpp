// Decodes gzip members with ISA-L, and with zlib where ISA-L's verdict would differ from it.
#include "input/formats/gzip/GzipSource.h"

#include <cstdint>

namespace quorvane {

namespace {

// The gzip header's flags byte, and the bits of it that no gzip writes: zlib refuses a member
// that sets them, ISA-L does not look.
constexpr std::uint64_t kFlagsOffset = 3;
constexpr unsigned char kReservedFlags = 0xe0;

class GzipDecoder final : public DeflateDecoder {
  public:
    GzipDecoder(Inflater inflater, ByteSource* replay)
        : DeflateDecoder(Wrapper::Gzip, inflater, replay) {}

    void restart() override {
        restartStream();
        padded_ = false;
    }

    bool atStreamBoundary() const override { return memberEnded(); }

  private:
    bool decodeFrom(const char*& in, const char* inEnd, char*& out, char* outEnd,
                    bool fromInput) override {
        for (;;) {
            if (memberEnded()) {
                // Zero bytes after the last member are padding, as gzip takes them; anything
                // else after padding is as corrupt as any other trailing garbage.
                if (padded_ || (in != inEnd && *in == '\0'))
                    return skipPadding(in, inEnd, fromInput);
                // Another member follows only if there are bytes to begin it.
                if (in == inEnd) return true;
                startMember();
            }
            if (out == outEnd) return true;
            if (onIsal() && setsReservedFlags(in, inEnd)) {
                fallBackToZlib();
                return true;
            }
            if (!inflateMember(in, inEnd, out, outEnd, fromInput)) return !failed();
            // The member's trailer has been checked.
            if (memberEnded()) endedWhole();
            if (replaying()) return true;
        }
    }

    // The bytes a member begins with reach ISA-L only after its flags byte was looked at.
    bool setsReservedFlags(const char* in, const char* inEnd) const {
        const std::uint64_t at = memberTaken();
        if (at > kFlagsOffset) return false;
        const std::uint64_t ahead = kFlagsOffset - at;
        if (ahead >= static_cast<std::uint64_t>(inEnd - in)) return false;
        return (static_cast<unsigned char>(in[ahead]) & kReservedFlags) != 0;
    }

    bool skipPadding(const char*& in, const char* inEnd, bool fromInput) {
        padded_ = true;
        const char* const first = in;
        while (in != inEnd && *in == '\0')
            ++in;
        if (fromInput) countTaken(static_cast<std::uint64_t>(in - first));
        return in == inEnd;
    }

    // Zero bytes have followed the last member: only more of them may come.
    bool padded_ = false;
};

}  // namespace

GzipSource::GzipSource(std::unique_ptr<ByteSource> compressed, Inflater inflater)
    : GzipSource(*compressed, std::move(compressed), inflater) {}

GzipSource::GzipSource(ByteSource& replay, std::unique_ptr<ByteSource>&& compressed,
                       Inflater inflater)
    : DecompressingSource(std::move(compressed), std::make_unique<GzipDecoder>(inflater, &replay),
                          std::make_unique<GzipDecoder>(inflater, &replay)) {}

}  // namespace quorvane
