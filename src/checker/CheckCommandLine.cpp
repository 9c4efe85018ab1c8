// Runs quorvane-check: its usage, the check of the input, the summary and the clean output.
#include "checker/CheckCommandLine.h"

#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "checker/CheckReport.h"
#include "checker/CollectionCheck.h"
#include "checker/FolderCheck.h"
#include "checker/MoveCheck.h"
#include "copy/GameCopy.h"
#include "core/QuotedName.h"
#include "core/ShownText.h"
#include "input/FileSource.h"
#include "input/collection/CollectionListing.h"
#include "input/open/InputOpener.h"
#include "output/OutputFile.h"
#include "output/OutputGate.h"
#include "output/OutputWriting.h"

namespace quorvane {

namespace {

constexpr const char* kUsage =
    "usage: quorvane-check [--moves] [--eco] <input pgn file> [<output pgn file>]";

// The exit statuses, for scripts: with an output, 0 means it was written; without one, 0
// means every game was accepted and no game was cut off by the end of the input, which the
// sampler would pass over in silence.
constexpr int kDone = 0;
constexpr int kGamesRefused = 1;
constexpr int kWrongCommandLine = 2;
constexpr int kFailed = 3;  // the input could not be read, or the output not written

// The sampler's output gate, with its checks and messages, for one run of ranges: the copy
// goes to a temporary file that takes the output's name only once it is complete.
// With edits there is one run.
bool writeAcceptedGames(ByteSource& input, OutputGate& gate, const EcoGroups& accepted,
                        const std::vector<RangeEdit>& edits, const std::string& outputFile) {
    if (!edits.empty()) {
        return gate.write(outputFile, [&](OutputFile& file) {
            return copyEditedRanges(input, std::span(accepted[0].begin(), accepted[0].end()), edits,
                                    file);
        });
    }
    std::vector<std::span<const GameSpan>> runs;
    for (const auto& run : accepted)
        runs.emplace_back(run.begin(), run.end());
    return gate.write(outputFile,
                      [&](OutputFile& file) { return copyGameRanges(input, runs, file); });
}

struct CheckArguments {
    CheckOptions options;
    std::string inputFile;
    std::optional<std::string> outputFile;
};

// [--moves] [--eco] [--] <input> [<output>]: options in any order before the input. "-" is
// the standard input, no option.
std::optional<CheckArguments> readArguments(int argc, const char* const* argv) {
    CheckArguments arguments;
    int next = 1;
    for (; next < argc; ++next) {
        const std::string_view argument = argv[next];
        if (argument == "--") {
            ++next;
            break;
        }
        if (argument.size() < 2 || argument.front() != '-') break;
        if (argument == "--moves") {
            arguments.options.moves = true;
        } else if (argument == "--eco") {
            arguments.options.eco = true;
        } else {
            return std::nullopt;
        }
    }
    const int positional = argc - next;
    if (positional != 1 && positional != 2) return std::nullopt;
    arguments.inputFile = stripQuotes(argv[next]);
    if (positional == 2) arguments.outputFile = stripQuotes(argv[next + 1]);
    return arguments;
}

int runCheck(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    const std::optional<CheckArguments> arguments = readArguments(argc, argv);
    if (!arguments) {
        err << kUsage << '\n' << std::flush;
        return kWrongCommandLine;
    }
    const std::string& inputFile = arguments->inputFile;
    const std::optional<std::string>& outputFile = arguments->outputFile;

    if (isFolder(inputFile))
        return checkFolder(inputFile, outputFile, out, err, arguments->options);
    // As quorvane opens it: compressed, piped and standard input ("-") too.
    OpenedInput opened = openInput(inputFile, temporaryFolder(), openedForCheck(outputFile));
    if (!opened.source) {
        reportUnopenedInput(err, inputFile, opened);
        return kFailed;
    }
    return checkOpenedInput(*opened.source, inputFile, outputFile, out, err, arguments->options);
}

// The lines quorvane-check prints as the check goes. A refusal's reason may hold control bytes
// from the input; on a terminal they show escaped, as in every message. Games left out are
// told only when there is an output to leave them out of.
class ReportLines final : public CheckListener {
  public:
    ReportLines(std::ostream& out, bool tellsLeftOut) : out_(out), tellsLeftOut_(tellsLeftOut) {}

    void refused(const RefusedGame& game) const override {
        out_ << shown(refusalLine(game)) << '\n';
    }
    void leftOut(const LeftOutGame& game) const override {
        if (tellsLeftOut_) out_ << leftOutLine(game) << '\n';
    }
    void skipped(const SkippedLines& lines) const override { out_ << skippedLine(lines) << '\n'; }
    void unfinished(const UnfinishedGame& game) const override {
        out_ << unfinishedLine(game) << '\n';
    }
    void classified(std::int64_t line, const GameVerdict& verdict) const override {
        out_ << shown(classifiedLine(line, verdict)) << '\n';
    }
    void unnamed(const GameVerdict& verdict) const override {
        out_ << shown(unnamedLine(verdict)) << '\n';
    }
    void movesSkipped(const GameVerdict& verdict) const override {
        out_ << shown(movesSkippedLine(verdict)) << '\n';
    }

  private:
    std::ostream& out_;
    bool tellsLeftOut_;
};

}  // namespace

int checkOpenedInput(ByteSource& input, const std::string& inputFile,
                     const std::optional<std::string>& outputFile, std::ostream& out,
                     std::ostream& err, const CheckOptions& options,
                     const std::function<bool()>& unchanged) {
    OutputGate gate(err);
    gate.setInput(inputFile, &input);
    // Refused before the reading, which may take long, and again before the writing.
    if (outputFile && gate.isTheInput(*outputFile)) {
        reportOutputIsInput(err, *outputFile);
        return kFailed;
    }

    EcoGroups accepted;
    const ReportLines listener(out, outputFile.has_value());
    MoveCheckResult checked;
    if (options.playsMoves()) {
        checked = checkCollectionWithMoves(input, inputFile, listener, options, accepted);
    } else {
        checked.summary = checkCollectionQuickly(input, inputFile, listener, accepted);
    }
    const CheckSummary& summary = checked.summary;
    out << std::flush;
    const auto reportReadError = [&] {
        const Diagnostic& error = *summary.readError;
        writeDiagnostic(err, inputFile, error.line, error.column, error.message.c_str(),
                        error.detail.empty() ? nullptr : error.detail.c_str());
    };
    // What was read may mix the file's old bytes with new ones: no summary, no output, and the
    // change told rather than a read error it may have caused.
    if (!gate.acceptsLoad(summary.readError.has_value(), reportReadError)) return kFailed;
    out << summaryLine(summary) << '\n' << std::flush;

    const bool everyGameAccepted = summary.refused == 0 && !summary.unfinished;
    if (!outputFile) return everyGameAccepted ? kDone : kGamesRefused;
    if (summary.accepted == summary.leftOut) {
        // An empty file would only be refused by quorvane in its turn.
        err << "No game to write: " << shown(*outputFile) << " is not written\n" << std::flush;
        return kGamesRefused;
    }
    if (unchanged && everyGameAccepted && summary.leftOut == 0 && checked.edits.empty())
        return unchanged() ? kDone : kFailed;
    return writeAcceptedGames(input, gate, accepted, checked.edits, *outputFile) ? kDone : kFailed;
}

int runQuorvaneCheck(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    // Unwinding abandons the output being written, so no output is left half-written.
    try {
        return runCheck(argc, argv, out, err);
    } catch (const std::bad_alloc&) {
        out << std::flush;
        err << "Out of memory\n" << std::flush;
        return kFailed;
    }
}

}  // namespace quorvane
