// RewritingSource: a file that is rewritten in place while it is being read.
#pragma once

#include <cstddef>
#include <limits>
#include <string>

#include "input/FileSource.h"

namespace quorvane::testing {

// The file `path` opened as the programs open it, rewritten in place (the same inode, other
// bytes: `replacement`, written over the old ones and the file then cut to its length) right
// after the first read that delivered bytes, so that the rewrite is over long before the load
// ends. A replacement of the file's length rewrites it at one size, a shorter one that begins
// with its bytes truncates it, a longer one appends to it. No read gives more than
// `pieceSize` bytes, so that a small file is still being read after the rewrite. Every look at
// the file goes to the open file itself.
class RewritingSource final : public ByteSource {
  public:
    RewritingSource(const std::string& path, std::string replacement,
                    std::size_t pieceSize = std::numeric_limits<std::size_t>::max())
        : path_(path), replacement_(std::move(replacement)), pieceSize_(pieceSize), file_(path) {}

    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override;
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override;
    std::optional<FileIdentity> identity() const override { return file_.identity(); }
    std::optional<FileIdentity> openedIdentity() const override { return file_.openedIdentity(); }

  private:
    void rewriteOnce();

    std::string path_;
    std::string replacement_;
    std::size_t pieceSize_;
    FileSource file_;
    bool rewritten_ = false;
};

}  // namespace quorvane::testing
