// The output step both programs share once an output may be written, and its messages.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "input/ByteSource.h"
#include "output/CopyResult.h"

namespace quorvane {

class OutputFile;

// Whether `input` is no longer the file that was read when it stood as `whenRead`: another
// size or modification time, or no file to look at any more. A source with no file behind it
// (nothing seen) cannot change.
bool hasChangedSince(const ByteSource& input, const std::optional<FileIdentity>& whenRead);

// The messages of the checks made before an output is opened.
void reportOutputIsInput(std::ostream& err, const std::string& outputFile);
void reportInputChanged(std::ostream& err, const std::string& inputFile);

// The output step both programs share once an output may be written: opens `outputFile`,
// fills it with `copy`, and lets it take its name only when the copy is complete and
// `inputHasChanged` still says no. Any other outcome leaves what stood under the name as it
// was and prints the one message that says why: the output could not be opened or written,
// the input could not be read, or it has changed since it was loaded.
struct OutputStep {
    const std::string& outputFile;
    const std::string& inputFile;
    std::function<bool()> inputHasChanged;
    std::ostream& err;
};
bool writeCopiedOutput(const OutputStep& step, const std::function<CopyResult(OutputFile&)>& copy);

}  // namespace quorvane
