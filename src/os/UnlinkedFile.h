// Files with no name, for bytes the program puts aside while it runs.
#pragma once

#include <string>

namespace quorvane {

// A file with no name in `folder` (O_TMPFILE where the file system has it, else a named file
// unlinked at once), open for reading and writing; negative when none could be made.
int openUnlinkedFile(const std::string& folder);

// Where such files go: $TMPDIR when it is set and not empty, else /tmp.
std::string temporaryFolder();

}  // namespace quorvane
