/*
 * Supplies text lines from a device that is read in chunks. next() feeds the unread rest of the
 * chunk to the splitter and refills when it is used up, so a line may span several chunks while
 * memory stays bounded.
 */
#include "srec/LineReader.h"

#include <QIODevice>

#include <algorithm>

namespace srec {

LineReader::LineReader(QIODevice& device)
    : LineReader(device, DefaultChunkSize)
{ }

LineReader::LineReader(QIODevice& device, std::size_t chunkSize)
    : device_(device)
    , chunkSize_(std::max<std::size_t>(chunkSize, 1))
{
    device_.setTextModeEnabled(false);
}

bool LineReader::next(std::string& line)
{
    line.clear();
    overlong_ = false;
    for (;;) {
        // An unended last line is given once; the following call finds nothing and returns false.
        if (pos_ == chunk_.size() && !refill())
            return !failed_ && !line.empty();
        const LineSplitter::Step step = splitter_.feed(std::string_view(chunk_).substr(pos_), line);
        pos_ += step.used;
        if (line.size() > KeptLength) {
            // Has to look before the cut below removes the evidence. The flag stays set while
            // later pieces of the same line arrive.
            overlong_ = overlong_ || line.find_first_not_of(" \t", KeptLength) != std::string::npos;
            line.resize(KeptLength);
        }
        if (step.ended)
            return true;
    }
}

bool LineReader::failed() const { return failed_; }

bool LineReader::overlong() const { return overlong_; }

bool LineReader::refill()
{
    pos_ = 0;
    chunk_.clear();
    if (failed_)
        return false;
    chunk_.resize(chunkSize_);
    const qint64 got = device_.read(chunk_.data(), static_cast<qint64>(chunkSize_));
    if (got < 0) {
        failed_ = true;
        chunk_.clear();
        return false;
    }
    chunk_.resize(static_cast<std::size_t>(got));
    return got > 0;
}

}  // namespace srec
