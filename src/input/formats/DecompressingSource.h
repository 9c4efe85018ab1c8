// DecompressingSource: the decoded bytes of a compressed input; positional reads decode again.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "input/ByteSource.h"
#include "input/DecodedInput.h"
#include "input/RandomAccessInput.h"

namespace quorvane {

// One pass of a decompressor over a compressed stream, in pieces as they come.
class StreamDecoder {
  public:
    virtual ~StreamDecoder() = default;

    // Forgets everything decoded, ready for the stream's first byte again.
    virtual void restart() = 0;
    // Decodes from [in, inEnd) into [out, outEnd), moving `in` and `out` past what it took
    // and gave. Stops when the output is full or the input has given all it can; false
    // when the data is corrupt.
    virtual bool decode(const char*& in, const char* inEnd, char*& out, char* outEnd) = 0;
    // True when what was decoded so far ends exactly with a whole member or frame: the
    // stream may end here.
    virtual bool atStreamBoundary() const = 0;
    // The input has ended short of a stream boundary: gives into [out, outEnd) what a decoder
    // that holds text back gives of the cut member, as far as it can. True when the output is
    // full and more may follow; false when all was given.
    virtual bool giveRestOfCutMember(char*& /*out*/, char* /*outEnd*/) { return false; }

    // How much of the text decoded since the start lies in members, frames or streams that
    // have ended and passed their checks: the text before there is sound. May be asked while
    // another thread decodes.
    std::uint64_t checkedTextEnd() const { return checkedTextEnd_.load(std::memory_order_relaxed); }

  protected:
    // What decode calls as it gives `count` bytes of text, where a member, frame or stream
    // has ended whole, and at a restart.
    void gave(std::size_t count) { decoded_ += count; }
    void endedWhole() { checkedTextEnd_.store(decoded_, std::memory_order_relaxed); }
    void forgetDecoded() {
        decoded_ = 0;
        checkedTextEnd_.store(0, std::memory_order_relaxed);
    }

  private:
    std::uint64_t decoded_ = 0;
    std::atomic<std::uint64_t> checkedTextEnd_ = 0;
};

// The decompressed bytes of a compressed source. Offsets, sizes and ranges are those of the
// decompressed text. Front-to-back reads decode straight into the reader's buffer, from the
// compressed source's own front-to-back reads. Positional reads keep a second decoder that
// moves forward through the compressed source with `readAt`, so that a copy taking ranges
// in increasing order decodes the input once; going back starts that decoder over. A
// corrupt or truncated stream is a read error once the bytes decoded before it are handed
// out.
class DecompressingSource : public ByteSource, public RandomAccessInput, public DecodedInput {
  public:
    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override;
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override;
    // The compressed file's: the file whose change or reuse as an output matters.
    std::optional<FileIdentity> identity() const override { return compressed_->identity(); }
    std::optional<FileIdentity> openedIdentity() const override {
        return compressed_->openedIdentity();
    }
    std::string failureMessage() const override { return compressed_->failureMessage(); }
    const RandomAccessInput* randomAccess() const override { return this; }
    bool readsAgainCheaply() const override { return false; }
    DecodedInput* decoded() override { return this; }
    // Decodes the front-to-back reads' stream on to the end of the member that holds byte
    // end - 1 (or the last byte they gave).
    bool findsDamageBefore(std::uint64_t end) override;
    std::optional<std::uint64_t> checkedTextEnd() const override { return front_.checkedTextEnd(); }
    // The text's first `size` bytes or fewer (where it ends, or fails to decode, before), as
    // positional reads give them, into `buffer`; the count. A look at the start that decodes
    // no whole chunk: the positional reads start over afterwards.
    std::size_t decodeStart(char* buffer, std::size_t size);

  protected:
    DecompressingSource(std::unique_ptr<ByteSource> compressed,
                        std::unique_ptr<StreamDecoder> frontDecoder,
                        std::unique_ptr<StreamDecoder> positionalDecoder);

  private:
    // A decoder with the compressed bytes it has taken in and not yet decoded.
    class Cursor {
      public:
        Cursor(ByteSource& compressed, std::unique_ptr<StreamDecoder> decoder, bool positional);

        // Stops early, with what it has, once the text before `checkedTo` has been checked.
        ReadResult decode(char* buffer, std::size_t capacity, std::size_t& count,
                          std::uint64_t checkedTo = UINT64_MAX);
        void restart();
        // Decodes on, into nothing kept, until the text before `end` lies in checked members;
        // false when the stream fails first. Nothing can be decoded after it.
        bool checkTextBefore(std::uint64_t end);
        // Decompressed bytes handed out so far.
        std::uint64_t position() const { return position_; }
        std::uint64_t checkedTextEnd() const { return decoder_->checkedTextEnd(); }

      private:
        void takeCompressedBytes();

        ByteSource& compressed_;
        std::unique_ptr<StreamDecoder> decoder_;
        bool positional_;
        std::unique_ptr<char[]> input_;
        const char* next_ = nullptr;
        const char* end_ = nullptr;
        std::uint64_t compressedOffset_ = 0;
        std::uint64_t position_ = 0;
        bool inputEnded_ = false;
        bool readFailed_ = false;
        bool failed_ = false;
    };

    ReadResult fillWindowAt(std::uint64_t offset);

    std::unique_ptr<ByteSource> compressed_;
    Cursor front_;
    Cursor positional_;
    // The positional decoder's last chunk, from which ranges that begin inside it are served.
    std::unique_ptr<char[]> window_;
    std::uint64_t windowStart_ = 0;
    std::size_t windowSize_ = 0;
};

}  // namespace quorvane
