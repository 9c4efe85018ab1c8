// Inflating the entries of a zip archive with zlib, and checking each against its directory.
#include "input/ZipSource.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "input/InflateStep.h"

namespace quorvane {

namespace {

// Decodes the entries' stored bytes end to end, never taking more of them for an entry than
// the central directory gives it.
class ZipDecoder final : public StreamDecoder {
  public:
    explicit ZipDecoder(std::vector<ZipEntry> entries) : entries_(std::move(entries)) {
        // Raw deflate data: zip keeps its own headers and checks.
        if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
        startEntry(0);
    }
    ~ZipDecoder() override { inflateEnd(&stream_); }

    ZipDecoder(const ZipDecoder&) = delete;
    ZipDecoder& operator=(const ZipDecoder&) = delete;

    void restart() override {
        startEntry(0);
        forgetDecoded();
    }

    bool decode(const char*& in, const char* inEnd, char*& out, char* outEnd) override {
        while (current_ < entries_.size()) {
            if (entryEnded_) {
                if (!entryIsWhole()) return false;
                endedWhole();
                startEntry(current_ + 1);
                continue;
            }
            if (out == outEnd) return true;
            const char* const entryEnd = in + std::min<std::uint64_t>(inEnd - in, storedLeft_);
            const char* const before = in;
            const bool sound = entries_[current_].method == kZipStored
                                   ? copyStored(in, entryEnd, out, outEnd)
                                   : inflateSome(in, entryEnd, out, outEnd);
            storedLeft_ -= static_cast<std::uint64_t>(in - before);
            if (!sound) return false;
            if (entryEnded_) continue;
            if (out == outEnd) return true;
            // With room left, the entry wants more of its stored bytes; when it has had them
            // all, they end before its deflate data does.
            return storedLeft_ > 0 && in == inEnd;
        }
        return in == inEnd;
    }

    bool atStreamBoundary() const override { return current_ == entries_.size(); }

  private:
    void startEntry(std::size_t index) {
        current_ = index;
        entryEnded_ = false;
        produced_ = 0;
        crc_ = crc32(0, nullptr, 0);
        storedLeft_ = index < entries_.size() ? entries_[index].compressedSize : 0;
        inflateReset(&stream_);
        // An empty stored entry has ended before it begins.
        if (index < entries_.size() && entries_[index].method == kZipStored)
            entryEnded_ = storedLeft_ == 0;
    }

    bool entryIsWhole() const {
        const ZipEntry& entry = entries_[current_];
        return storedLeft_ == 0 && produced_ == entry.size && crc_ == entry.crc;
    }

    bool copyStored(const char*& in, const char* inEnd, char*& out, char* outEnd) {
        const auto size = std::min<std::size_t>(inEnd - in, outEnd - out);
        if (size > 0) std::memcpy(out, in, size);
        given(out, size);
        in += size;
        out += size;
        entryEnded_ = storedLeft_ == size;
        return true;
    }

    bool inflateSome(const char*& in, const char* inEnd, char*& out, char* outEnd) {
        for (;;) {
            const auto [status, taken, outGiven] = inflateStep(stream_, in, inEnd, out, outEnd);
            given(out, outGiven);
            in += taken;
            out += outGiven;
            if (status == Z_STREAM_END) {
                entryEnded_ = true;
                return true;
            }
            if (status == Z_BUF_ERROR) return true;
            if (status != Z_OK) return false;
            if (in == inEnd || out == outEnd || (taken == 0 && outGiven == 0)) return true;
        }
    }

    void given(const char* bytes, std::size_t size) {
        gave(size);
        produced_ += size;
        crc_ = crc32_z(crc_, reinterpret_cast<const Bytef*>(bytes), size);
    }

    std::vector<ZipEntry> entries_;
    z_stream stream_{};
    std::size_t current_ = 0;
    bool entryEnded_ = false;
    std::uint64_t storedLeft_ = 0;
    std::uint64_t produced_ = 0;
    uLong crc_ = 0;
};

}  // namespace

ZipSource::ZipSource(std::unique_ptr<ByteSource> stored, const std::vector<ZipEntry>& entries)
    : DecompressingSource(std::move(stored), std::make_unique<ZipDecoder>(entries),
                          std::make_unique<ZipDecoder>(entries)) {}

}  // namespace quorvane
