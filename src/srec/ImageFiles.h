#pragma once

#include "srec/ImageLoad.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

namespace srec {

// The formats a user file may come in.
enum class InputFormat { SRecord, IntelHex, Binary };

// By the file name's extension, in any case: .hex and .ihx are Intel HEX, .bin is raw
// binary, everything else is an S-record file.
InputFormat inputFormatOf(const QString& path);

// Reads the file at `path` into the image under FlashImage::store's rules, in the format
// inputFormatOf gives. S-record files go through loadImage. Intel HEX and binary go
// through a strict reader; for them:
// - records counts the data records read (for binary the pieces the reader hands over;
//   0 only for an empty file), and perLine is called after each of them;
// - a file that is malformed (a bad checksum, a line that is no record, a missing end
//   record, ...) ends in ReadError with the reader's complaint in detail;
// - Intel HEX reports the line of the offending record (its text in line) and the
//   record's address, as for S-records;
// - binary has no lines: lineNumber is 0, line is empty, and address is that of the
//   first offending byte, which sat at byte (address - offset) of the file.
// `offset` is the address of the binary file's first byte; the other formats carry their
// own addresses and ignore it. A path that is no regular file, or cannot be opened, gives
// ReadError with lineNumber 0, unreadableReason in detail and nothing read.
ImageLoad loadAnyImage(const QString& path, std::uint32_t offset, FlashImage& image,
                       const std::function<void(std::int32_t loadAddress)>& perLine = {});

// Why `path` cannot be read as a file ("the file does not exist", "permission denied",
// "it is a folder", "it is not a regular file"); empty when it opens for reading. A FIFO
// or a device would block the read or never end it.
std::string unreadableReason(const QString& path);

// Every line of the S-record file at `path` read as decodeSRecord reads it, with no
// rule on addresses (the loader's file goes to RAM): Ok with the lines counted in
// lineNumber, or ReadError with the faulty line (lineNumber 0 when the file cannot be
// read, the reason in detail).
ImageLoad checkRecordFile(const QString& path);

// The two strict readers on their own. The image is filled with 255 first.
ImageLoad loadIntelHex(const QString& path, FlashImage& image,
                       const std::function<void(std::int32_t loadAddress)>& perLine = {});
ImageLoad loadBinary(const QString& path, std::uint32_t offset, FlashImage& image,
                     const std::function<void(std::int32_t loadAddress)>& perLine = {});

}  // namespace srec
