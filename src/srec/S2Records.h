#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <optional>

namespace srec {

// The bytes of the S2 records (24-bit addresses) of an S-record file, by
// address; S1 and other records are passed over. Every line is read as
// decodeSRecord reads it. Nothing when the file cannot be read, is no regular
// file or holds a faulty line.
std::optional<std::map<std::int32_t, std::uint8_t>> readS2Records(const QString& path);

}  // namespace srec
