#pragma once

#include "srec/FlashImage.h"
#include "srec/LineReader.h"

#include <cstdint>
#include <functional>
#include <string>

namespace srec {

// How loading a file into the flash image ended.
struct ImageLoad {
    enum Outcome { Ok, InvalidAddress, PastEnd, ReadError } outcome = Ok;
    int lineNumber = 0;        // the offending line (first line is 1), or the lines read
    std::string line;          // HeldLine() of the offending line
    std::int64_t address = 0;  // Address of the offending record (wider than 16 bits in other formats)
    int records = 0;           // S1 records read (with or without data)
    std::string detail;        // what a strict reader found wrong; empty for the S-record reader
};

// Fills the image with 255, then stores the S1 records of the file in file order; stops
// at the first record below $8000, with data where the GP32 has no flash (reported as
// InvalidAddress) or running past $FFFF, and at a read error. perLine is
// called after every line handled (not after the one that stops the load) with the
// current load address: just past the data of the last S1 record, or that record's
// Address when it had no data; 0 before the first S1 record.
ImageLoad loadImage(LineReader& reader, FlashImage& image,
                    const std::function<void(std::int32_t loadAddress)>& perLine = {});

}  // namespace srec
