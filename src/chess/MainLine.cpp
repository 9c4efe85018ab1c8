// A small movetext scanner that keeps only the main line's move texts.
#include "chess/MainLine.h"

#include <array>

namespace quorvane::chess {

namespace {

// Walks the movetext once with a single cursor, `at`, and collects views of the main line's moves.
// Comments are skipped whole, parentheses only change a depth counter, and other text is cut into
// tokens that are stripped of move numbers and then filtered.
constexpr std::array<std::string_view, 4> kResults = {"1-0", "0-1", "1/2-1/2", "*"};

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool isDelimiter(char c) {
    return isSpace(c) || c == '{' || c == '}' || c == '(' || c == ')' || c == ';';
}

// A token that begins with a move number ("12", "12." "12..." or "12.e4") loses it.
std::string_view withoutMoveNumber(std::string_view token) {
    std::size_t digits = 0;
    while (digits < token.size() && token[digits] >= '0' && token[digits] <= '9')
        ++digits;
    if (digits == token.size()) return {};
    // Digits without a dot belong to the token itself, so "1-0" comes back whole for isResult to
    // recognise.
    if (token[digits] != '.') return token;
    const std::size_t rest = token.find_first_not_of('.', digits);
    return rest == std::string_view::npos ? std::string_view{} : token.substr(rest);
}

bool isResult(std::string_view token) {
    for (const std::string_view result : kResults) {
        if (token == result) return true;
    }
    return false;
}

std::size_t skipTo(std::string_view text, std::size_t at, char end) {
    const std::size_t found = text.find(end, at);
    // An unclosed comment runs to the end of the text.
    return found == std::string_view::npos ? text.size() : found + 1;
}

}  // namespace

std::vector<std::string_view> mainLineMoves(std::string_view movetext) {
    std::vector<std::string_view> moves;
    int variationDepth = 0;
    std::size_t at = 0;
    while (at < movetext.size()) {
        const char c = movetext[at];
        const bool lineStart = at == 0 || movetext[at - 1] == '\n';
        if (isSpace(c) || c == '}') {
            ++at;
        } else if (c == '{') {
            at = skipTo(movetext, at, '}');
        } else if (c == ';' || (c == '%' && lineStart)) {
            at = skipTo(movetext, at, '\n');
        } else if (c == '(' || c == ')') {
            // Parentheses inside comments never get here, since a comment is skipped in one step.
            // An unmatched ')' leaves the depth at 0, so it cannot hide later moves.
            variationDepth += c == '(' ? 1 : (variationDepth > 0 ? -1 : 0);
            ++at;
        } else {
            std::size_t end = at;
            while (end < movetext.size() && !isDelimiter(movetext[end]))
                ++end;
            const std::string_view token = withoutMoveNumber(movetext.substr(at, end - at));
            at = end;
            // Tokens inside a variation are still scanned, to find its closing parenthesis, but
            // dropped.
            if (variationDepth > 0 || token.empty() || token.front() == '$' || isResult(token))
                continue;
            moves.push_back(token);
        }
    }
    return moves;
}

}  // namespace quorvane::chess
