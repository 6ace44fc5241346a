#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace srec {

// Cuts a byte stream into lines. A line ends at CR LF, at a lone CR or at a lone LF; the
// line end is not part of the line. The stream may arrive in pieces: a CR at the end of
// one piece and an LF at the start of the next make one line end.
class LineSplitter {
public:
    struct Step {
        std::size_t used = 0;  // bytes of the piece taken, the line end included
        bool ended = false;    // a line end was reached
    };

    // Appends the bytes of `data` up to the next line end to `line`.
    Step feed(std::string_view data, std::string& line);

private:
    bool afterCr_ = false;  // the last line ended with CR; an LF right after belongs to it
};

// All lines of `bytes`. A last line without a line end is still a line; empty input
// gives no line.
std::vector<std::string> splitLines(std::string_view bytes);

}  // namespace srec
