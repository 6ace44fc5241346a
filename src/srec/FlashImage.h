#pragma once

#include "part/Part.h"
#include "srec/S1Record.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace srec {

// The picture of target flash $8000-$FFFF: entry k stands for address $8000 + k. 255 is
// erased flash and also "no data". Rows are 64 entries from a multiple of 64.
class FlashImage {
public:
    static constexpr int Size = part::Gp32.imageWindow.size();
    static constexpr int Base = part::Gp32.imageWindow.first;
    static constexpr int RowSize = part::Gp32.rowSize;
    // Programming walks the rows before this index ($FFC0): $8000-$FF80; the
    // vector block goes out on its own. The verify walks every row.
    static constexpr int UnprogrammedRow = part::Gp32.unprogrammed.first - Base;
    static constexpr int VectorIndex = part::Gp32.vectors.first - Base;  // $FFDC
    static constexpr int VectorSize = part::Gp32.vectors.size();

    enum class Store { Ok, BelowBase, PastEnd, NoFlash };

    FlashImage();  // 0 everywhere, so no row is blank before the first load

    void fill(std::uint8_t value = 255);

    // BelowBase: Address below $8000, even with no data. PastEnd: the data would run
    // past $FFFF. NoFlash: a data byte other than $FF falls where refusedAt says. In each
    // of these cases nothing of the record is stored. Ok: Data[k] went to entry
    // Address - $8000 + k.
    Store store(const S1Record& rec);
    Store store(std::int64_t address, std::span<const std::uint8_t> data);

    // index: first entry of a row, 0 to Size - RowSize.
    bool rowBlank(int index) const;
    std::array<std::uint8_t, RowSize> row(int index) const;

    std::array<std::uint8_t, VectorSize> vectors() const;  // entries $FFDC-$FFFF

    std::uint8_t at(int index) const;  // 0 to Size - 1
    void set(int index, std::uint8_t value);
    const std::array<std::uint8_t, Size>& bytes() const;

    // The row at `index` holds at least one byte the GP32 has flash for.
    static bool rowHoldsFlash(int index);

    // A data byte at `address` is one the GP32 cannot hold.
    static bool noFlashAt(std::int64_t address);

    // A file's data byte other than $FF is refused at `address`: where the GP32 has no
    // flash, in $FE00-$FF7D (registers, monitor ROM) or $FF7F-$FFBF, and in $FFC0-$FFDB,
    // which no programming writes. FLBPR at $FF7E and the vectors are taken.
    static bool refusedAt(std::int64_t address);

    // The address of the first byte of `data` (from `address`) that refusedAt refuses.
    static std::optional<std::int64_t> firstRefused(std::int64_t address, std::span<const std::uint8_t> data);

    // The verify leaves $FFC0-$FFDB out (that part of the last row is never
    // programmed) and the bytes where the GP32 has no flash (registers and ROM
    // read as what they are, not as the image's $FF): so FLBPR verifies.
    static bool comparedInVerify(int address);

private:
    std::array<std::uint8_t, Size> bytes_{};
};

}  // namespace srec
