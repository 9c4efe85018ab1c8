// Opens an output, fills it and lets it take its name only when the copy is complete.
#include "output/OutputWriting.h"

#include "core/ShownText.h"
#include "output/OutputFile.h"

namespace quorvane {

namespace {

void reportWriteError(std::ostream& err, const std::string& outputFile) {
    err << "Error writing file " << shown(outputFile) << '\n' << std::flush;
}

}  // namespace

bool hasChangedSince(const ByteSource& input, const std::optional<FileIdentity>& whenRead) {
    if (!whenRead) return false;
    const std::optional<FileIdentity> now = input.identity();
    // An input whose identity can no longer be read counts as changed, so its output is not
    // committed.
    return !now || !now->isUnchangedFrom(*whenRead);
}

void reportOutputIsInput(std::ostream& err, const std::string& outputFile) {
    err << "Output file " << shown(outputFile) << " is the input file\n" << std::flush;
}

void reportInputChanged(std::ostream& err, const std::string& inputFile) {
    err << "Input file " << shown(inputFile) << " has changed since it was loaded\n" << std::flush;
}

bool writeCopiedOutput(const OutputStep& step, const std::function<CopyResult(OutputFile&)>& copy) {
    OutputFile file(step.outputFile);
    if (!file.isOpen()) {
        step.err << "Error opening file " << shown(step.outputFile) << '\n' << std::flush;
        return false;
    }

    // The result tells only how reading went; write errors are remembered in `file` and show at
    // the commit or in hasFailed.
    const CopyResult copied = copy(file);

    // Only a complete copy of the loaded input may take the output's name.
    if (copied == CopyResult::Copied && !step.inputHasChanged()) {
        if (file.commit()) return true;
        reportWriteError(step.err, step.outputFile);
        return false;
    }
    // Goes before the test of hasFailed: for an output written in place, abandoning flushes the
    // buffer and closes the file, and an error there must still count.
    file.abandon();
    if (file.hasFailed()) {
        reportWriteError(step.err, step.outputFile);
    } else if (copied == CopyResult::ReadError) {
        step.err << "Error reading file " << shown(step.inputFile) << '\n' << std::flush;
    } else {
        // Reached for InputEnded and also for a full copy whose input changed meanwhile, so an
        // input found too short is reported as changed.
        reportInputChanged(step.err, step.inputFile);
    }
    return false;
}

}  // namespace quorvane
