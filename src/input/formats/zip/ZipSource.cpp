// Inflating the entries of a zip archive, and checking each against its directory.
#include "input/formats/zip/ZipSource.h"

#include <isa-l/crc.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "input/formats/DeflateDecoder.h"

namespace quorvane {

namespace {

// Decodes the entries' stored bytes end to end, never taking more of them for an entry than
// the central directory gives it.
class ZipDecoder final : public DeflateDecoder {
  public:
    ZipDecoder(std::vector<ZipEntry> entries, Inflater inflater, ByteSource* replay)
        : DeflateDecoder(Wrapper::Raw, inflater, replay), entries_(std::move(entries)) {
        startEntry(0);
    }

    void restart() override {
        restartStream();
        startEntry(0);
    }

    bool atStreamBoundary() const override { return current_ == entries_.size(); }

  private:
    bool decodeFrom(const char*& in, const char* inEnd, char*& out, char* outEnd,
                    bool fromInput) override {
        while (current_ < entries_.size()) {
            if (entryEnded()) {
                // Bytes read again after the end of an entry's deflate data are stored bytes
                // of it that the data does not use.
                if ((!fromInput && in != inEnd) || !entryIsWhole()) return false;
                endedWhole();
                startEntry(current_ + 1);
                continue;
            }
            if (out == outEnd) return true;
            const char* const entryEnd =
                fromInput ? in + std::min<std::uint64_t>(inEnd - in, storedLeft()) : inEnd;
            const bool sound = isStored() ? copyStored(in, entryEnd, out, outEnd, fromInput)
                                          : inflateEntry(in, entryEnd, out, outEnd, fromInput);
            if (!sound) return false;
            if (replaying()) return true;
            if (entryEnded()) continue;
            if (out == outEnd) return true;
            // With room left, the entry wants more of its stored bytes; when it has had them
            // all, they end before its deflate data does.
            return !fromInput || (storedLeft() > 0 && in == inEnd);
        }
        return in == inEnd;
    }

    // Inflates until the entry ends, the output is full, zlib takes the entry over or more of
    // its bytes are wanted; false where they are corrupt.
    bool inflateEntry(const char*& in, const char* inEnd, char*& out, char* outEnd,
                      bool fromInput) {
        for (;;) {
            const char* const inBefore = in;
            const char* const outBefore = out;
            const std::uint64_t discardBefore = discarding();
            const bool more = inflateMember(in, inEnd, out, outEnd, fromInput);
            if (failed()) return false;
            if (memberEnded() || replaying() || out == outEnd) return true;
            if (more) continue;
            if (!fromInput || storedLeft() > 0) return true;
            if (in != inBefore || out != outBefore || discarding() != discardBefore) continue;
            // All of the entry's bytes are taken and its deflate data goes on: zlib says how
            // much text they hold.
            if (!onIsal()) return true;
            fallBackToZlib();
            return true;
        }
    }

    bool copyStored(const char*& in, const char* inEnd, char*& out, char* outEnd, bool fromInput) {
        if (!fromInput) return in == inEnd;
        const auto size = std::min<std::size_t>(inEnd - in, outEnd - out);
        if (size > 0) std::memcpy(out, in, size);
        onGiven(out, size);
        gave(size);
        countTaken(size);
        in += size;
        out += size;
        return true;
    }

    void onGiven(const char* text, std::size_t size) override {
        produced_ += size;
        crc_ = crc32_gzip_refl(crc_, reinterpret_cast<const unsigned char*>(text), size);
    }

    bool isalEndIsSound(std::string_view held) const override {
        const ZipEntry& entry = entries_[current_];
        const std::uint32_t crc =
            crc32_gzip_refl(crc_, reinterpret_cast<const unsigned char*>(held.data()), held.size());
        return storedLeft() == 0 && produced_ + held.size() == entry.size && crc == entry.crc;
    }

    void startEntry(std::size_t index) {
        current_ = index;
        produced_ = 0;
        crc_ = 0;
        entryEnd_ = taken() + (index < entries_.size() ? entries_[index].compressedSize : 0);
        startMember();
    }

    bool isStored() const { return entries_[current_].method == kZipStored; }
    // A stored entry has ended once its bytes are all taken.
    bool entryEnded() const { return isStored() ? storedLeft() == 0 : memberEnded(); }
    std::uint64_t storedLeft() const { return entryEnd_ - taken(); }

    bool entryIsWhole() const {
        const ZipEntry& entry = entries_[current_];
        return storedLeft() == 0 && produced_ == entry.size && crc_ == entry.crc;
    }

    std::vector<ZipEntry> entries_;
    std::size_t current_ = 0;
    // Where the entry's stored bytes end, in the bytes taken.
    std::uint64_t entryEnd_ = 0;
    std::uint64_t produced_ = 0;
    std::uint32_t crc_ = 0;
};

}  // namespace

ZipSource::ZipSource(std::unique_ptr<ByteSource> stored, const std::vector<ZipEntry>& entries,
                     Inflater inflater)
    : ZipSource(*stored, std::move(stored), entries, inflater) {}

ZipSource::ZipSource(ByteSource& replay, std::unique_ptr<ByteSource>&& stored,
                     const std::vector<ZipEntry>& entries, Inflater inflater)
    : DecompressingSource(std::move(stored),
                          std::make_unique<ZipDecoder>(entries, inflater, &replay),
                          std::make_unique<ZipDecoder>(entries, inflater, &replay)) {}

}  // namespace quorvane
