#pragma once

#include "srec/FlashImage.h"
#include "srec/LineReader.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace srec {

// How loading a file into the flash image ended.
struct ImageLoad {
    enum Outcome { Ok, InvalidAddress, PastEnd, ReadError } outcome = Ok;
    int lineNumber = 0;        // the offending line (first line is 1), or the lines read
    std::string line;          // HeldLine() of the offending line
    std::int64_t address = 0;  // Address of the offending record (wider than 16 bits in other formats)
    int records = 0;           // data records read (with or without data)
    std::string detail;        // what is wrong, where the outcome and the line do not say it
};

// The line that says what is wrong, to follow the line of the outcome: "Line 3: " and the
// detail, or the detail alone, begun in capitals, when no line is to blame. Empty
// without a detail.
std::string reasonLine(const ImageLoad& load);

// Which line gave each entry of the image its value, so that a second, different value
// for one address is found.
class GivenBytes {
public:
    explicit GivenBytes(const FlashImage& image)
        : base_(image.base())
        , lineOf_(std::size_t(image.size()), 0)
    { }
    // What is wrong when an earlier line gave a byte of `data` (from `address`, inside
    // the image) another value; nothing when none did.
    std::optional<std::string> conflict(const FlashImage& image, std::int64_t address,
                                        std::span<const std::uint8_t> data) const;
    void mark(std::int64_t address, std::size_t size, int lineNumber);

private:
    std::int64_t base_;
    std::vector<int> lineOf_;
};

// What a refused byte's detail says: "the GP32 has no flash at $FE00".
std::string noFlashDetail(const FlashImage& image, std::int64_t address);

// Fills the image with 255, then reads the file line by line as decodeSRecord reads it
// and stores its data records (S1, S2, S3) in file order. Stops at the first faulty
// line and at one that gives an address a second, different value (ReadError with
// what is wrong in detail); at a record below the image ($8000 on the GP32) or with
// data that refusedAt refuses (InvalidAddress; detail names the byte of the second); at
// one running past its end; and at a read error. perLine is called after every line handled (not after
// the one that stops the load) with the current load address: just past the data of
// the last data record, or that record's address when it had no data; 0 before the
// first one.
ImageLoad loadImage(LineReader& reader, FlashImage& image,
                    const std::function<void(std::int32_t loadAddress)>& perLine = {});

}  // namespace srec
