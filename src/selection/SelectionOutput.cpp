// GamePool::writeSelection: copies the chosen games' lines from the input to one output.
#include <algorithm>

#include "selection/GamePool.h"
#include "selection/LineReader.h"
#include "selection/OutputFile.h"

namespace quorvane {

namespace {

// One pass over the input that writes every line lying in a chosen span. `spans` are
// non-empty, sorted and disjoint. Returns the number of the last line read.
std::int64_t copyChosenLines(const std::vector<GameSpan>& spans, LineReader& input,
                             OutputFile& output) {
    std::size_t k = 0;
    std::int64_t lineNumber = 0;
    while (!input.atEnd() && k < spans.size()) {
        const std::string_view text = input.readLine();
        ++lineNumber;
        if (lineNumber > spans[k].lastLine && ++k == spans.size()) break;
        if (spans[k].firstLine <= lineNumber && lineNumber <= spans[k].lastLine) {
            output.writeLine(text);
        }
    }
    return lineNumber;
}

}  // namespace

bool GamePool::writeSelection(std::vector<GameSpan>& chosenSpans, const std::string& outputFile) {
    // An empty span covers no line, and left in it would make the walk, which moves on by one
    // span per line, skip a line of the span sorted after it.
    std::erase_if(chosenSpans, [](const GameSpan& span) { return span.isEmpty(); });
    std::sort(chosenSpans.begin(), chosenSpans.end(),
              [](const GameSpan& a, const GameSpan& b) { return a.firstLine < b.firstLine; });

    LineReader input(inputFile_);
    if (!input.isOpen()) {
        err_ << "Error opening file " << inputFile_ << '\n' << std::flush;
        return false;
    }
    // Opening the output empties it: if it is the input, that would destroy the input.
    if (input.file().isSameFileAs(outputFile)) {
        err_ << "Output file " << outputFile << " is the input file\n" << std::flush;
        return false;
    }
    OutputFile output(outputFile);
    if (!output.isOpen()) {
        err_ << "Error opening file " << outputFile << '\n' << std::flush;
        return false;
    }

    const std::int64_t lastLineRead = copyChosenLines(chosenSpans, input, output);

    if (!output.close()) {
        err_ << "Error writing file " << outputFile << '\n' << std::flush;
        return false;
    }
    if (input.failed()) {
        err_ << "Error reading file " << inputFile_ << '\n' << std::flush;
        return false;
    }
    if (!chosenSpans.empty() && lastLineRead < chosenSpans.back().lastLine) {
        err_ << "Input file " << inputFile_ << " has changed since it was loaded\n" << std::flush;
        return false;
    }
    return true;
}

}  // namespace quorvane
