// TokenKind: the kinds of token the tokenizer gives.
#pragma once

namespace quorvane {

// The order is fixed: callers and diagnostics rely on the numeric values 0 to 11.
enum class TokenKind {
    String,
    Integer,
    Period,
    Asterisk,
    OpenParen,
    CloseParen,
    OpenBracket,
    CloseBracket,
    EscapeLine,
    Nag,
    Symbol,
    EndOfFile,
};

}  // namespace quorvane
