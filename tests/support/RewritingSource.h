// RewritingSource: a file that is rewritten in place while it is being read.
#pragma once

#include <string>

#include "input/FileSource.h"

namespace quorvane::testing {

// The file `path` opened as the programs open it, rewritten in place (the same inode, the
// same size, other bytes: `replacement`) right after the first read that delivered bytes,
// so that the rewrite is over long before the load ends. Every look at the file goes to the
// open file itself.
class RewritingSource final : public ByteSource {
  public:
    RewritingSource(const std::string& path, std::string replacement)
        : path_(path), replacement_(std::move(replacement)), file_(path) {}

    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override;
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override;
    std::optional<FileIdentity> identity() const override { return file_.identity(); }
    std::optional<FileIdentity> openedIdentity() const override { return file_.openedIdentity(); }

  private:
    void rewriteOnce();

    std::string path_;
    std::string replacement_;
    FileSource file_;
    bool rewritten_ = false;
};

}  // namespace quorvane::testing
