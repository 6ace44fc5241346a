#pragma once

#include "part/Part.h"
#include "srec/S1Record.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace srec {

// The picture of a part's flash window ($8000-$FFFF on the GP32): entry k
// stands for address base() + k. 255 is erased flash and also "no data".
// Rows are rowSize() entries from a multiple of it.
class FlashImage {
public:
    enum class Store { Ok, BelowBase, PastEnd, NoFlash };

    // 0 everywhere, so no row is blank before the first load.
    explicit FlashImage(const part::Part& part = part::DefaultPart);

    const part::Part& part() const { return *part_; }
    int size() const { return part_->imageWindow.size(); }
    int base() const { return part_->imageWindow.first; }
    int rowSize() const { return part_->rowSize; }
    // Programming walks the rows before this index ($FFC0 on the GP32); the
    // vector block goes out on its own. The verify walks every row.
    int unprogrammedRow() const { return part_->unprogrammed.first - base(); }
    int vectorIndex() const { return part_->vectors.first - base(); }
    int vectorSize() const { return part_->vectors.size(); }

    void fill(std::uint8_t value = 255);

    // BelowBase: Address below base(), even with no data. PastEnd: the data would run
    // past the window. NoFlash: a data byte other than $FF falls where refusedAt says. In
    // each of these cases nothing of the record is stored. Ok: Data[k] went to entry
    // Address - base() + k.
    Store store(const S1Record& rec);
    Store store(std::int64_t address, std::span<const std::uint8_t> data);

    // index: first entry of a row, 0 to size() - rowSize().
    bool rowBlank(int index) const;
    std::vector<std::uint8_t> row(int index) const;

    std::vector<std::uint8_t> vectors() const;  // the vector entries, $FFDC-$FFFF on the GP32

    std::uint8_t at(int index) const;  // 0 to size() - 1
    void set(int index, std::uint8_t value);
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

    // The row at `index` holds at least one byte the part has flash for.
    bool rowHoldsFlash(int index) const;

    // A data byte at `address` is one the part cannot hold: from its registers
    // up to the part that no programming writes, FLBPR but a flash byte.
    bool noFlashAt(std::int64_t address) const;

    // A file's data byte other than $FF is refused at `address`: where the part has no
    // flash ($FE00-$FF7D and $FF7F-$FFBF on the GP32: registers, monitor ROM), and in the
    // part of the last row that no programming writes ($FFC0-$FFDB). FLBPR and the vectors
    // are taken.
    bool refusedAt(std::int64_t address) const;

    // The address of the first byte of `data` (from `address`) that refusedAt refuses.
    std::optional<std::int64_t> firstRefused(std::int64_t address, std::span<const std::uint8_t> data) const;

    // The verify leaves out the part of the last row that is never programmed and
    // the bytes where the part has no flash (registers and ROM read as what they are,
    // not as the image's $FF): so FLBPR verifies.
    bool comparedInVerify(std::int64_t address) const;

private:
    const part::Part* part_;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace srec
