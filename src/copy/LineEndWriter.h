// LineEndWriter: writes copied bytes with CRLF line ends as LF.
#pragma once

#include <cstddef>
#include <cstring>

namespace quorvane {

// Writes bytes with every carriage return that directly precedes a line feed left out, also
// where the pair is split between two pieces: the line ends of a copied game are written as
// line feeds, whatever pieces its bytes arrive in.
template <typename Output>
class LineEndWriter {
  public:
    explicit LineEndWriter(Output& output) : output_(output) {}

    void write(const char* data, std::size_t size) {
        const char* const end = data + size;
        if (heldCarriageReturn_ && data != end) {
            if (*data != '\n') output_.write("\r", 1);
            heldCarriageReturn_ = false;
        }
        for (;;) {
            const auto* cr = static_cast<const char*>(
                std::memchr(data, '\r', static_cast<std::size_t>(end - data)));
            if (cr == nullptr) {
                output_.write(data, static_cast<std::size_t>(end - data));
                return;
            }
            output_.write(data, static_cast<std::size_t>(cr - data));
            if (cr + 1 == end) {
                heldCarriageReturn_ = true;
                return;
            }
            if (cr[1] != '\n') output_.write("\r", 1);
            data = cr + 1;
        }
    }

    // A carriage return that nothing follows is no line end: it stays.
    void finish() {
        if (heldCarriageReturn_) output_.write("\r", 1);
        heldCarriageReturn_ = false;
    }

  private:
    Output& output_;
    bool heldCarriageReturn_ = false;
};

}  // namespace quorvane
