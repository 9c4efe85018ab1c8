// OutputGate: what every output of both programs passes: the checks, the opening, the copy, the
// commit.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "input/ByteSource.h"
#include "output/CopyResult.h"
#include "output/OutputFile.h"

namespace quorvane {

class CollectionSource;

// Stands between the loaded input and the files a run writes: an output is never the input
// (in any spelling), never a file the run wrote before, and never written once the input has
// changed since it was loaded; each refusal and failure prints its one message.
class OutputGate {
  public:
    explicit OutputGate(std::ostream& err) : err_(err) {}

    // The input outputs are copied from, under the name messages give it; nothing after a
    // load that could not open it. Forgets the outputs written for an earlier input. The
    // state the input was in when it was opened counts as loaded: a change made while it is
    // read is a change since it was loaded, however early it was over. For the files of a
    // folder read as one input, `folder` is that input: each of its files counts as the input.
    void setInput(const std::string& inputFile, ByteSource* input,
                  const CollectionSource* folder = nullptr);

    // The checks made before an output is opened, with the message of the first that fails.
    bool mayWrite(const std::string& outputFile);
    // mayWrite, then the output opened, filled by `copy` and committed only when the copy is
    // complete and the input unchanged; every other outcome leaves what stood under the name.
    bool write(const std::string& outputFile, const std::function<CopyResult(OutputFile&)>& copy);
    // The end of `write` for an output whose copy was already made in its temporary file:
    // committed when its name still leads where it led and the input is unchanged. False
    // (with no message) leaves it to be written in its turn.
    bool commitWritten(OutputFile& file, const std::string& outputFile, BackgroundCloser& closer);

    // Whether `outputFile` now names the loaded input.
    bool isTheInput(const std::string& outputFile) const;
    bool inputHasChanged() const;
    // At the end of the load, which stopped on an error when `stoppedOnError` (a reader's
    // diagnostic, a read error): whether its games may be used. Not when the input has changed
    // since it was opened, which is reported whatever stopped the load, since the games found
    // and the error itself may come from bytes that are gone; nor after an error, which
    // `reportError` then prints.
    bool acceptsLoad(bool stoppedOnError, const std::function<void()>& reportError);

  private:
    bool isTheInput(const std::optional<FileIdentity>& output) const;
    bool isEarlierOutput(const std::optional<FileIdentity>& output) const;
    void rememberOutput(const std::string& outputFile);

    std::ostream& err_;
    std::string inputFile_;
    ByteSource* input_ = nullptr;
    const CollectionSource* folder_ = nullptr;
    std::optional<FileIdentity> loaded_;
    // The regular files written so far in the run, to refuse writing one of them twice.
    std::vector<FileIdentity> writtenOutputs_;
};

}  // namespace quorvane
