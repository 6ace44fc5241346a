#pragma once

#include "srec/LineSplitter.h"
#include "srec/SRecordLine.h"

#include <cstddef>
#include <string>

class QIODevice;

namespace srec {

// Reads a file line by line. Bytes are single characters (Latin-1); lines end as
// LineSplitter says. The reader switches the device's text mode off, since text mode
// would drop the CR that ends a line.
class LineReader {
public:
    static constexpr std::size_t DefaultChunkSize = 4096;

    explicit LineReader(QIODevice& device);  // device already open for reading
    LineReader(QIODevice& device, std::size_t chunkSize);

    // A line is kept up to this many characters: the longest S-record with blanks after it.
    static constexpr std::size_t KeptLength = 2 * LongestRecord;

    // The next line, without its line end, cut to its first KeptLength characters
    // (the rest is dropped as it is read, so a file without line ends costs no
    // memory). False at the end of the data or on a read error; a line cut short by a
    // read error is not given.
    bool next(std::string& line);
    bool failed() const;  // a read error happened
    // The last line given had characters other than blanks past KeptLength.
    bool overlong() const;

private:
    bool refill();

    QIODevice& device_;
    std::size_t chunkSize_;
    std::string chunk_;
    std::size_t pos_ = 0;
    LineSplitter splitter_;
    bool failed_ = false;
    bool overlong_ = false;
};

}  // namespace srec
