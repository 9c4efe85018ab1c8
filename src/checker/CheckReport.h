// The lines quorvane-check prints for refused games, left-out games and the summary.
#pragma once

#include <string>
#include <string_view>

#include "checker/CollectionCheck.h"

namespace quorvane {

// The lines quorvane-check prints. Each is one line, without its line end.
//
// A refused game (a refusal found by playing the moves has one fact: "move" with the move's
// number and text, "12. e4" or "12... e5", or the "FEN" or "SetUp" tag):
//   game <n>, line <l> char <c>{, <name> "<value>"}: <reason>
// <n> counts every game read, from 1; <l> and <c> and <reason> are what the sampler prints
// for the game when it is the first bad one of the file. The facts come in RefusedGame's
// order, names as there ("marker" for the termination marker, else the tag name); values are
// quoted with a backslash before '"' and '\', and control bytes written as \n, \r, \t or
// \x and two lowercase hex digits. The reason runs to the end of the line, byte for byte as the
// sampler prints it, except that a line feed or carriage return in it (only the text of an
// unexpected string can hold one) is written as \n or \r.
//
// With an output file, an accepted game left out of it:
//   game <n>: left out of the output, it shares lines with refused game <m>
//
// The summary, last:
//   summary: games read <n>, accepted <a>, refused <r>[: <count> <reason>{; <count> <reason>}]
// with one group per reason that occurred, in the order in which the reader checks them;
// the reason here is the message without its detail (so "unexpected string"). No message
// of the reader holds "; ".
std::string refusalLine(const RefusedGame& game);
std::string leftOutLine(const LeftOutGame& game);

// The lines passed over after a syntax error:
//   game <n>: lines <first> to <last> passed over after its syntax error
// ("line <first>" when it is one line).
std::string skippedLine(const SkippedLines& skipped);

// Tag pairs that the input ends after with no termination marker:
//   game <n>, line <l>: left out, the input ends after its <k> tag section(s) with no
//   termination marker
// or, when the input ends inside a brace comment after them, which may have swallowed games:
//   game <n>, line <l>: left out, the input ends inside a comment opened at line <cl> char
//   <cc>, with no closing brace and no termination marker
std::string unfinishedLine(const UnfinishedGame& game);
std::string summaryLine(const CheckSummary& summary);

// A game refused for its ECO tag that was given a code from its moves, at the line of its
// first token:
//   game <n>, line <l>: ECO <code> from its moves (<opening name>)
std::string classifiedLine(std::int64_t line, const GameVerdict& verdict);
// A game whose moves were not played, with the tag that says why, value quoted:
//   game <n>: moves not checked, Variant "<value>"  (or FEN "<value>")
std::string movesSkippedLine(const GameVerdict& verdict);

// A game refused for its ECO tag that --eco cannot give a code, after its refusal line:
// "game <n>: no ECO from its moves[, <fact> "<value>"]: <why>".
std::string unnamedLine(const GameVerdict& verdict);

// `text` in double quotes, escaped as in a refusal line.
std::string quoted(std::string_view text);

}  // namespace quorvane
