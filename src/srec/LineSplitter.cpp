/*
 * Splits bytes into lines without needing the whole input at once. Each feed() call takes at most
 * one line end, so callers drop the used bytes and call again; the splitter carries only whether
 * the last line ended with CR.
 */
#include "srec/LineSplitter.h"

namespace srec {

LineSplitter::Step LineSplitter::feed(std::string_view data, std::string& line)
{
    Step step;
    // An empty piece leaves afterCr_ alone, so an LF in the next piece still joins its CR.
    if (data.empty())
        return step;
    if (afterCr_ && data.front() == '\n')
        step.used = 1;
    afterCr_ = false;

    const std::size_t end = data.find_first_of("\r\n", step.used);
    if (end == std::string_view::npos) {
        line.append(data.substr(step.used));
        step.used = data.size();
        return step;
    }
    line.append(data.substr(step.used, end - step.used));
    // The line is given at the CR without waiting for an LF: "a\r\nb" ends "a" after 2 bytes, and
    // the next call skips the LF.
    afterCr_ = data[end] == '\r';
    step.used = end + 1;
    step.ended = true;
    return step;
}

std::vector<std::string> splitLines(std::string_view bytes)
{
    std::vector<std::string> lines;
    LineSplitter splitter;
    std::string line;
    while (!bytes.empty()) {
        const LineSplitter::Step step = splitter.feed(bytes, line);
        bytes.remove_prefix(step.used);
        if (step.ended) {
            lines.push_back(std::move(line));
            line.clear();
        }
    }
    // Every byte of a line end ends a line at once, so text left over is an unended line.
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

}  // namespace srec
