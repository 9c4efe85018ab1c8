// Holds back and replays a pair's messages.
#include "copy/HeldMessages.h"

namespace quorvane {

// Text for either stream is appended to one shared list of pieces, so the order between output and
// error survives until replay, which leaves the list unchanged.
void HeldMessages::replayTo(std::ostream& out, std::ostream& err) const {
    for (const Piece& piece : pieces_) {
        std::ostream& stream = piece.toErr ? err : out;
        stream << piece.text << std::flush;
    }
}

void HeldMessages::append(bool toErr, const char* text, std::size_t count) {
    // Only a change of stream starts a piece: "a" and "b" to out, then "c" to err, give "ab" and
    // "c".
    if (pieces_.empty() || pieces_.back().toErr != toErr) pieces_.push_back({toErr, {}});
    pieces_.back().text.append(text, count);
}

HeldMessages::Buffer::int_type HeldMessages::Buffer::overflow(int_type c) {
    // No character to store, yet the result must differ from eof, which would signal failure.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    owner_.append(toErr_, &byte, 1);
    return c;
}

std::streamsize HeldMessages::Buffer::xsputn(const char* text, std::streamsize count) {
    owner_.append(toErr_, text, static_cast<std::size_t>(count));
    return count;
}

}  // namespace quorvane
