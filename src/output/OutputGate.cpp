// The checks and steps every output passes, and their messages.
#include "output/OutputGate.h"

#include <algorithm>

#include "core/ShownText.h"
#include "input/collection/CollectionSource.h"
#include "output/OutputWriting.h"

namespace quorvane {

void OutputGate::setInput(const std::string& inputFile, ByteSource* input,
                          const CollectionSource* folder) {
    inputFile_ = inputFile;
    input_ = input;
    folder_ = folder;
    loaded_ = input != nullptr ? input->openedIdentity() : std::nullopt;
    writtenOutputs_.clear();
}

bool OutputGate::mayWrite(const std::string& outputFile) {
    // Only after a load that failed to open its input is there nothing to copy from.
    if (input_ == nullptr) {
        err_ << "Error opening file " << shown(inputFile_) << '\n' << std::flush;
        return false;
    }
    // Checked before anything is created: writing the output must never touch the input.
    const std::optional<FileIdentity> output = identityOf(outputFile);
    if (isTheInput(output)) {
        reportOutputIsInput(err_, outputFile);
        return false;
    }
    // Writing it again would silently replace a sample of this run.
    if (isEarlierOutput(output)) {
        err_ << "Output file " << shown(outputFile) << " is already an output of this run\n"
             << std::flush;
        return false;
    }
    if (inputHasChanged()) {
        reportInputChanged(err_, inputFile_);
        return false;
    }
    return true;
}

bool OutputGate::write(const std::string& outputFile,
                       const std::function<CopyResult(OutputFile&)>& copy) {
    if (!mayWrite(outputFile)) return false;
    const OutputStep step{outputFile, inputFile_, [this] { return inputHasChanged(); }, err_};
    if (!writeCopiedOutput(step, copy)) return false;
    rememberOutput(outputFile);
    return true;
}

bool OutputGate::commitWritten(OutputFile& file, const std::string& outputFile,
                               BackgroundCloser& closer) {
    if (!file.findsTargetAsItWas() || inputHasChanged() || !file.commit(&closer)) return false;
    rememberOutput(outputFile);
    return true;
}

bool OutputGate::isTheInput(const std::string& outputFile) const {
    return isTheInput(identityOf(outputFile));
}

// A collection's files are each its input.
bool OutputGate::isTheInput(const std::optional<FileIdentity>& output) const {
    return areSameFile(output, loaded_) ||
           (output && folder_ != nullptr && folder_->holdsFile(*output));
}

bool OutputGate::inputHasChanged() const {
    return input_ != nullptr && hasChangedSince(*input_, loaded_);
}

bool OutputGate::acceptsLoad(bool stoppedOnError, const std::function<void()>& reportError) {
    if (inputHasChanged()) {
        reportInputChanged(err_, inputFile_);
        return false;
    }
    if (stoppedOnError) reportError();
    return !stoppedOnError;
}

bool OutputGate::isEarlierOutput(const std::optional<FileIdentity>& output) const {
    return output &&
           std::any_of(writtenOutputs_.begin(), writtenOutputs_.end(),
                       [&](const FileIdentity& earlier) { return earlier.isSameFileAs(*output); });
}

void OutputGate::rememberOutput(const std::string& outputFile) {
    const std::optional<FileIdentity> written = identityOf(outputFile);
    if (written && written->isRegularFile) writtenOutputs_.push_back(*written);
}

}  // namespace quorvane
