// HeldMessages: lines for standard output and error held back and printed later in order.
#pragma once

#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

namespace quorvane {

// Lines meant for standard output and standard error, held back in the order they were
// written and printed later, each piece flushed as the original streams flush every line.
class HeldMessages {
  public:
    HeldMessages() : outBuffer_(*this, false), errBuffer_(*this, true) {}

    HeldMessages(const HeldMessages&) = delete;
    HeldMessages& operator=(const HeldMessages&) = delete;

    std::ostream& out() { return out_; }
    std::ostream& err() { return err_; }

    void replayTo(std::ostream& out, std::ostream& err) const;

  private:
    struct Piece {
        bool toErr;
        std::string text;
    };

    class Buffer final : public std::streambuf {
      public:
        Buffer(HeldMessages& owner, bool toErr) : owner_(owner), toErr_(toErr) {}

      protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* text, std::streamsize count) override;

      private:
        HeldMessages& owner_;
        bool toErr_;
    };

    void append(bool toErr, const char* text, std::size_t count);

    std::vector<Piece> pieces_;
    Buffer outBuffer_;
    Buffer errBuffer_;
    std::ostream out_{&outBuffer_};
    std::ostream err_{&errBuffer_};
};

}  // namespace quorvane
