// The zip input kind's archive: its central directory, the entries that hold the text, and
// their stored bytes end to end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "input/ByteSource.h"
#include "input/RandomAccessInput.h"

namespace quorvane {

// One entry of a zip archive as its central directory and local header describe it.
struct ZipEntry {
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t headerOffset = 0;
    // Where the stored bytes begin: after the local header, its name and its extra field.
    std::uint64_t dataOffset = 0;
};

// The compression methods read here, as zip numbers them.
inline constexpr std::uint16_t kZipStored = 0;
inline constexpr std::uint16_t kZipDeflated = 8;

// The stored (compressed) bytes of the entries of a zip archive that hold its text, one
// entry after the other, as one source: what unzip -p prints, before it is inflated. The
// text is in the entries whose names end in ".pgn" (in any case), in the order of the
// central directory, or in the only file of an archive that holds one file. The central
// directory is at the end of the archive, so an input read once (a pipe) is read whole into
// its spool before anything is decoded. Archives of more than 4 GiB or 65,535 entries
// (zip64) are read too.
class ZipArchive final : public ByteSource, public RandomAccessInput {
  public:
    struct Opening {
        // The entries' stored bytes, or nothing when the archive cannot be read as text.
        std::unique_ptr<ZipArchive> archive;
        // Why the archive could not be read, as the reader's diagnostic says it.
        std::string failure;
        // Or why it is no text to read here, as a message says it after the archive's name.
        std::string refusal;
    };

    static Opening open(std::unique_ptr<ByteSource> file);

    // The entries whose stored bytes this source gives, in that order.
    const std::vector<ZipEntry>& entries() const { return entries_; }

    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override;
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override;
    std::optional<FileIdentity> identity() const override { return file_->identity(); }
    std::string failureMessage() const override { return file_->failureMessage(); }
    const RandomAccessInput* randomAccess() const override { return this; }
    bool readsAtInParallel() const override { return quorvane::readsAtInParallel(*file_); }

  private:
    ZipArchive(std::unique_ptr<ByteSource> file, std::vector<ZipEntry> entries);

    std::unique_ptr<ByteSource> file_;
    std::vector<ZipEntry> entries_;
    // Where each entry's stored bytes begin in this source; one more for the end.
    std::vector<std::uint64_t> starts_;
    std::uint64_t position_ = 0;
};

// How an archive that holds other files than the one to read is described: the names of its
// files, the first few of them when there are many.
std::string describeEntries(const std::vector<ZipEntry>& files);

}  // namespace quorvane
