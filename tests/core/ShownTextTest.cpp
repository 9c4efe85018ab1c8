// ShownText: control bytes of names and echoed input are escaped on a terminal only.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/ShownText.h"

namespace quorvane {
namespace {

// Each case is checked three ways: the escaping function alone, then a marked stream, which must
// give the same escapes, and an unmarked one.
TEST(ShownText, ControlBytesAreEscapedOnATerminal) {
    const struct {
        // A std::string with an explicit length keeps the NUL case at 8 bytes; a plain C string
        // would stop after "nul".
        std::string text;
        std::string escaped;
    } cases[] = {
        {"plain.pgn", "plain.pgn"},
        {"", ""},
        {"a\nb", "a\\nb"},
        {"cr\r", "cr\\r"},
        {"\ttab", "\\ttab"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        {"back\\slash", "back\\slash"},
        {"space ~ and \x80\xff UTF-8 \xc3\xa9", "space ~ and \x80\xff UTF-8 \xc3\xa9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(escapeControlBytes(c.text), c.escaped);
        std::ostringstream terminal;
        markAsTerminal(terminal);
        terminal << "[" << shown(c.text) << "]";
        EXPECT_EQ(terminal.str(), "[" + c.escaped + "]");
        // Without the mark the bytes pass through unchanged, even a NUL or an escape sequence.
        std::ostringstream file;
        file << "[" << shown(c.text) << "]";
        EXPECT_EQ(file.str(), "[" + c.text + "]");
    }
}

TEST(ShownText, TheMarkBelongsToOneStream) {
    std::ostringstream marked;
    std::ostringstream other;
    EXPECT_FALSE(isMarkedAsTerminal(marked));
    markAsTerminal(marked);
    EXPECT_TRUE(isMarkedAsTerminal(marked));
    // Fails if the mark were one flag for the whole process instead of state of the stream.
    EXPECT_FALSE(isMarkedAsTerminal(other));
}

}  // namespace
}  // namespace quorvane
