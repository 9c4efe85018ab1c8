// Formats the lines of quorvane-check's report.
#include "checker/CheckReport.h"

#include "core/ShownText.h"

namespace quorvane {

// Adds the backslashes for quotes and backslashes first and escapes control bytes second. In the
// other order, the backslash that starts an escape such as \n would itself be doubled. The text
// a"b followed by a line feed comes out as "a\"b\n".
std::string quoted(std::string_view text) {
    // The backslashes added here are no control bytes, so the two escapes do not meet.
    std::string withQuotesEscaped;
    withQuotesEscaped.reserve(text.size());
    for (const char c : text) {
        if (c == '"' || c == '\\') withQuotesEscaped += '\\';
        withQuotesEscaped += c;
    }
    return '"' + escapeControlBytes(withQuotesEscaped) + '"';
}

std::string refusalLine(const RefusedGame& game) {
    const Diagnostic& diagnostic = game.diagnostic;
    std::string line = "game " + std::to_string(game.number) + ", line " +
                       std::to_string(diagnostic.line) + " char " +
                       std::to_string(diagnostic.column);
    for (const auto& [name, value] : game.facts)
        line += ", " + name + " " + quoted(value);
    line += ": ";
    // Every report stays on one line.
    line += escapeLineEnds(diagnostic.message);
    // Nothing is put between message and detail, so a blank that separates them has to be part of
    // the message; reasonKey trims such trailing blanks for the summary.
    line += escapeLineEnds(diagnostic.detail);
    return line;
}

std::string leftOutLine(const LeftOutGame& game) {
    return "game " + std::to_string(game.number) +
           ": left out of the output, it shares lines with refused game " +
           std::to_string(game.refusedNumber);
}

std::string skippedLine(const SkippedLines& skipped) {
    const std::string lines = skipped.firstLine == skipped.lastLine
                                  ? "line " + std::to_string(skipped.firstLine)
                                  : "lines " + std::to_string(skipped.firstLine) + " to " +
                                        std::to_string(skipped.lastLine);
    return "game " + std::to_string(skipped.number) + ": " + lines +
           " passed over after its syntax error";
}

std::string unfinishedLine(const UnfinishedGame& game) {
    const std::string start =
        "game " + std::to_string(game.number) + ", line " + std::to_string(game.line);
    if (game.commentLine > 0) {
        return start + ": left out, the input ends inside a comment opened at line " +
               std::to_string(game.commentLine) + " char " + std::to_string(game.commentColumn) +
               ", with no closing brace and no termination marker";
    }
    const std::string sections = game.tagSections == 1
                                     ? std::string("its tag section")
                                     : "its " + std::to_string(game.tagSections) + " tag sections";
    return start + ": left out, the input ends after " + sections + " with no termination marker";
}

std::string summaryLine(const CheckSummary& summary) {
    std::string line = "summary: games read " + std::to_string(summary.gamesRead) + ", accepted " +
                       std::to_string(summary.accepted) + ", refused " +
                       std::to_string(summary.refused);
    // The colon goes before the first group only, so a summary without refusals ends at its count.
    // Two groups of 2 and 1 read "refused 3: 2 <reason>; 1 <reason>".
    const char* separator = ": ";
    for (const ReasonCount& group : summary.refusedByReason) {
        line += separator + std::to_string(group.count) + " " + group.reason;
        separator = "; ";
    }
    return line;
}

// Dereferences `opening` untested, so the verdict must carry one; checkCollection passes only
// verdicts of kind Classified to `classified`.
std::string classifiedLine(std::int64_t line, const GameVerdict& verdict) {
    return "game " + std::to_string(verdict.number) + ", line " + std::to_string(line) + ": ECO " +
           verdict.opening->eco + " from its moves (" + verdict.opening->name + ")";
}

std::string unnamedLine(const GameVerdict& verdict) {
    const VerdictDetail& why = *verdict.detail;
    std::string line = "game " + std::to_string(verdict.number) + ": no ECO from its moves";
    // An empty fact name means that no single fact explains the missing code, and the line goes
    // straight to the reason.
    if (!why.factName.empty()) line += ", " + why.factName + " " + quoted(why.factValue);
    // Unlike a refusal line, this prints the message without the diagnostic's detail.
    return line + ": " + escapeLineEnds(why.diagnostic.message);
}

// Needs a verdict whose `detail` is set, and prints its fact even when the name is empty.
std::string movesSkippedLine(const GameVerdict& verdict) {
    return "game " + std::to_string(verdict.number) + ": moves not checked, " +
           verdict.detail->factName + " " + quoted(verdict.detail->factValue);
}

}  // namespace quorvane
