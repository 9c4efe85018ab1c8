// Makes files with no name in a folder.
#include "os/UnlinkedFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "os/SystemCalls.h"

namespace quorvane {

int openUnlinkedFile(const std::string& folder) {
    const int descriptor = openRetrying(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor >= 0) return descriptor;
    // mkostemp overwrites the six X's in this string with the name it creates, so the unlink below
    // removes that very file; the descriptor keeps its bytes reachable until closed.
    std::string pattern = folder + "/quorvane-XXXXXX";
    const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (named < 0) return -1;
    ::unlink(pattern.c_str());
    return named;
}

std::string temporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? std::string(folder) : std::string("/tmp");
}

}  // namespace quorvane
