// Reads games and checks their tags, with the reader's refusal messages.
#include "pgn/PgnGame.h"

#include <cstdint>

#include "pgn/TerminationMarker.h"

namespace quorvane {

void skipEscapeLine(PgnTokenizer& parser) {
    while (!parser.atEnd() && parser.current() != '\n')
        parser.advance();
}

bool PgnGame::read(PgnTokenizer& parser) {
    return read(parser, nullptr);
}

bool PgnGame::read(PgnTokenizer& parser, GameObserver* observer) {
    tags.clear();
    required_ = RequiredTags{};
    tagSections_ = 0;
    lastTagLine_ = 0;
    lastTagOpensLine_ = false;
    std::string expectedResult = "*";
    for (;;) {
        switch (observer != nullptr ? parser.nextMovetextToken(*observer)
                                    : parser.nextGameToken()) {
            case TokenKind::EndOfFile:
                return false;
            case TokenKind::Integer:
            case TokenKind::Period:
            case TokenKind::Nag:
                break;  // passed over by nextGameToken, and over moves, or nextMovetextToken
            case TokenKind::Symbol:
                // Without an observer only a termination marker comes here.
                if (observer != nullptr && !isTerminationMarker(parser.tokenText())) {
                    observer->mainLineSymbol(parser.tokenText(), parser.tokenStart());
                    break;
                }
                return acceptTermination(parser, parser.tokenText() == expectedResult,
                                         RefusalReason::MarkerDiffersFromResult);
            case TokenKind::Asterisk:
                return acceptTermination(parser, expectedResult == "*",
                                         RefusalReason::AsteriskDiffersFromResult);
            case TokenKind::String:
                parser.report(RefusalReason::UnexpectedString, parser.tokenText().c_str());
                return false;
            case TokenKind::OpenParen:
                if (!skipVariation(parser)) return false;
                break;
            case TokenKind::CloseParen:
                parser.report(RefusalReason::UnexpectedCloseParen);
                return false;
            case TokenKind::OpenBracket:
                noteTagPair(parser);
                if (!readTagPair(parser, expectedResult, observer)) return false;
                break;
            case TokenKind::CloseBracket:
                parser.report(RefusalReason::UnexpectedCloseBracket);
                return false;
            case TokenKind::EscapeLine:
                skipEscapeLine(parser);
                break;
        }
    }
}

// With the parser on the byte after the '[': at column 2 when the bracket opened its line.
void PgnGame::noteTagPair(const PgnTokenizer& parser) {
    const std::int64_t line = parser.line();
    if (tagSections_ == 0 || line > lastTagLine_ + 1) ++tagSections_;
    lastTagLine_ = line;
    lastTagOpensLine_ = parser.column() == 2;
}

bool PgnGame::acceptTermination(PgnTokenizer& parser, bool agreesWithResult,
                                RefusalReason mismatch) const {
    if (!agreesWithResult) {
        parser.report(mismatch);
        return false;
    }
    return checkTags(parser);
}

bool PgnGame::readTagPair(PgnTokenizer& parser, std::string& expectedResult,
                          GameObserver* observer) {
    const TokenStart open = parser.tokenStart();
    std::string_view name;
    std::string_view value;
    if (parser.readPlainTagPair(name, value)) {
        noteTag(name, value, expectedResult);
        if (observer != nullptr) observer->tagPair(name, value, open, parser.tokenStart().offset);
        return true;
    }
    if (parser.nextToken() != TokenKind::Symbol) {
        parser.report(RefusalReason::SymbolExpected);
        return false;
    }
    tagName_ = parser.tokenText();
    if (parser.nextToken() != TokenKind::String) {
        parser.report(RefusalReason::StringExpected);
        return false;
    }
    noteTag(tagName_, parser.tokenText(), expectedResult);
    if (parser.nextToken() != TokenKind::CloseBracket) {
        parser.report(RefusalReason::CloseBracketExpected);
        return false;
    }
    // A one-byte token leaves the text of the string before it.
    if (observer != nullptr) {
        observer->tagPair(tagName_, parser.tokenText(), open, parser.tokenStart().offset);
    }
    return true;
}

// Counts the nesting instead of recursing, so no input can exhaust the stack, and a 64-bit
// depth cannot overflow before the file is read to its end.
bool PgnGame::skipVariation(PgnTokenizer& parser) {
    std::uint64_t depth = 1;
    while (depth > 0) {
        // Moves, move numbers and annotations are of no interest here either.
        switch (parser.nextGameToken()) {
            case TokenKind::OpenParen:
                ++depth;
                break;
            case TokenKind::CloseParen:
                --depth;
                break;
            case TokenKind::EndOfFile:
                parser.report(RefusalReason::UnexpectedEndOfFile);
                return false;
            case TokenKind::EscapeLine:
                // Passed over whole, as at game level: brackets on such a line are no moves.
                skipEscapeLine(parser);
                break;
            default:
                break;
        }
    }
    return true;
}

void PgnGame::noteTag(std::string_view name, std::string_view value, std::string& expectedResult) {
    noteRequired(name, value, expectedResult);
    if (keepsEveryTag_) tags.insert_or_assign(name, value);
}

void PgnGame::noteRequired(std::string_view name, std::string_view value,
                           std::string& expectedResult) {
    if (name == "White") {
        required_.white = true;
    } else if (name == "Black") {
        required_.black = true;
    } else if (name == "Result") {
        required_.result = true;
        expectedResult = value;
    } else if (name == "ECO") {
        required_.eco = true;
        required_.ecoLetter = value.empty() ? '\0' : value.front();
    }
}

bool PgnGame::checkTags(PgnTokenizer& parser) const {
    const struct {
        bool present;
        RefusalReason missing;
    } required[] = {
        {required_.white, RefusalReason::WhiteMissing},
        {required_.black, RefusalReason::BlackMissing},
        {required_.result, RefusalReason::ResultMissing},
        {required_.eco, RefusalReason::EcoRequired},
    };
    for (const auto& tag : required) {
        if (!tag.present) {
            parser.report(tag.missing);
            return false;
        }
    }
    if (required_.ecoLetter < 'A' || required_.ecoLetter > 'E') {
        parser.report(RefusalReason::EcoLetterExpected);
        return false;
    }
    return true;
}

}  // namespace quorvane
