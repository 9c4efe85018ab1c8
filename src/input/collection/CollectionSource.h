// CollectionSource: the files of a collection as one input that the outputs copy games from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "input/ByteSource.h"
#include "input/RandomAccessInput.h"
#include "input/collection/CollectionListing.h"

namespace quorvane {

// One file of a collection as loaded: where its text lies among the collection's offsets, and
// the file as it stood when it was opened for the load.
struct CollectionPart {
    std::string path;
    // The collection's offset of the file's first byte of text.
    std::uint64_t base = 0;
    // One past the last offset a copy may ask of it.
    std::uint64_t end = 0;
    std::optional<FileIdentity> opened;
};

// Gap left after a file's last game before the next file's text: a game's range may end one
// past its file's text (a last line without its line feed), and ranges of two files never
// touch, so that no copy merges them into one read across files.
inline constexpr std::uint64_t kCollectionGap = 2;

// Offsets are the collection's: each file's own offsets moved on by its part's base, the
// files in the listing's order. A positional read opens the file it falls in (and closes the
// one open before), as openInput opens any input, so that one file at a time is open however
// many there are; a file whose identity is not what it was at the load is not read (Error),
// and the collection then counts as changed. Never read front to back: the load reads each
// file on its own.
class CollectionSource final : public ByteSource, public RandomAccessInput {
  public:
    CollectionSource(std::string folder, CollectionListing listing, std::string spoolFolder);
    ~CollectionSource() override;

    // The parts are added in order, as each file is loaded.
    void addPart(CollectionPart part);
    const std::vector<CollectionPart>& parts() const { return parts_; }
    const std::string& folder() const { return folder_; }
    // Where a file read again for the copies keeps its decoded text.
    const std::string& spoolFolder() const { return spoolFolder_; }
    // The names of the files, in the order they are read.
    const std::vector<std::string>& names() const { return listing_.names; }

    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override;
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override;
    // The folder's, as one file whose state is that of all the collection: it counts as
    // changed once a file is added to the listing or taken from it, or a loaded file changed.
    std::optional<FileIdentity> identity() const override;
    std::optional<FileIdentity> openedIdentity() const override { return folderIdentity_; }
    std::string failureMessage() const override;
    const RandomAccessInput* randomAccess() const override { return this; }
    // A file may be compressed: the copies are best made together, in one pass.
    bool readsAgainCheaply() const override { return false; }
    // Whether `file` is one of the collection's files.
    bool holdsFile(const FileIdentity& file) const;

  private:
    bool openPart(std::size_t index);
    bool isUnchanged() const;

    std::string folder_;
    CollectionListing listing_;
    std::string spoolFolder_;
    std::optional<FileIdentity> folderIdentity_;
    std::vector<CollectionPart> parts_;
    // Held by reads and by the look at why one failed: a read may change the file open.
    mutable std::mutex reading_;
    std::optional<std::size_t> openIndex_;
    std::unique_ptr<ByteSource> open_;
    std::string failure_;
};

}  // namespace quorvane
