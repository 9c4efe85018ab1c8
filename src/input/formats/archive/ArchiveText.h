// ArchiveText: the text of a 7z, rar or tar archive, its members read through libarchive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "input/ByteSource.h"
#include "input/RandomAccessInput.h"

namespace quorvane {

class LibArchive;

// Where one member's text begins in an archive's text, and the member's name in the archive.
struct ArchiveMember {
    std::string name;
    std::uint64_t start = 0;
};

// How an archive's stored bytes are laid out for libarchive.
enum class ArchiveLayout {
    // A 7z, rar or zip archive as a file: read at any offset (7z keeps its directory at the end).
    Seekable,
    // A tar archive, plain or already decoded from its compression: read front to back.
    Streamed,
};

// The text of an archive as one source: its members whose names end in ".pgn" (in any case)
// one after the other in archive order, or its only member when it holds one file and none
// ends so, as a folder of them would be read. Folders, links and other entries that are no
// regular file are passed over. Front-to-back reads decode each member once; positional reads
// start a second pass over the archive, moving forward and starting over when asked for an
// earlier byte. An encrypted member, or one libarchive cannot decode, is refused by name: at
// the opening when it is the first member read, else as a read error whose message names it.
class ArchiveText final : public ByteSource, public RandomAccessInput {
  public:
    struct Opening {
        std::unique_ptr<ArchiveText> text;
        // Why the archive could not be read, as the reader's diagnostic says it.
        std::string failure;
        // Or why it holds no text to read here, as a message says it after the archive's name.
        std::string refusal;
    };

    // `kind` names the archive in messages ("7z", "rar", "tar", "zip").
    static Opening open(std::unique_ptr<ByteSource> stored, ArchiveLayout layout, std::string kind);
    ~ArchiveText() override;

    ArchiveText(const ArchiveText&) = delete;
    ArchiveText& operator=(const ArchiveText&) = delete;

    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override;
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override;
    std::optional<FileIdentity> identity() const override { return stored_->identity(); }
    std::optional<FileIdentity> openedIdentity() const override {
        return stored_->openedIdentity();
    }
    std::string failureMessage() const override;
    const RandomAccessInput* randomAccess() const override { return this; }
    bool readsAgainCheaply() const override { return false; }

    // The members whose text the front-to-back reads have reached so far, in that order.
    const std::vector<ArchiveMember>& membersReached() const { return members_; }

  private:
    class Pass;

    ArchiveText(std::shared_ptr<const LibArchive> library, std::unique_ptr<ByteSource> stored,
                ArchiveLayout layout, std::string kind, bool onlyMember);

    std::shared_ptr<const LibArchive> library_;
    std::unique_ptr<ByteSource> stored_;
    ArchiveLayout layout_;
    std::string kind_;
    // Whether the text is the archive's one member rather than its .pgn members.
    bool onlyMember_;
    std::unique_ptr<Pass> front_;
    std::unique_ptr<Pass> positional_;
    std::vector<ArchiveMember> members_;
    std::string failure_;
};

}  // namespace quorvane
