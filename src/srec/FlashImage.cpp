/*
 * Keeps the host's picture of the flash window in one byte array and decides which addresses may
 * take data. store takes target addresses and subtracts Base, while the row and byte access takes
 * indexes into the array. The address tests at the end are shared: store refuses data by them, and
 * they also tell which rows hold flash and which bytes a verify compares.
 */
#include "srec/FlashImage.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace srec {

namespace {

// Where the GP32 has registers, monitor ROM or nothing inside $8000-$FFFF. FLBPR at
// $FF7E is a flash byte and sits between the two ranges.
constexpr int RegistersFirst = part::Gp32.registers.first;
constexpr int Flbpr = part::Gp32.flbpr;
// $FFC0 - 1 = $FFBF, so this range and the unprogrammed one meet without a gap or an overlap.
constexpr int NoFlashLast = part::Gp32.unprogrammed.first - 1;

constexpr int UnprogrammedFirst = part::Gp32.unprogrammed.first;
constexpr int UnprogrammedLast = part::Gp32.unprogrammed.last;

// Called only from asserts, which vanish in a build with NDEBUG, hence the attribute. The index
// need not be a multiple of RowSize.
[[maybe_unused]] bool validRow(int index) { return index >= 0 && index <= FlashImage::Size - FlashImage::RowSize; }

}  // namespace

FlashImage::FlashImage() = default;

void FlashImage::fill(std::uint8_t value) { bytes_.fill(value); }

FlashImage::Store FlashImage::store(const S1Record& rec) { return store(rec.Address, rec.Data); }

// All checks come before the copy, so a refused record leaves the image unchanged. A record that
// ends exactly at Size fits, and one stored over earlier data replaces it.
FlashImage::Store FlashImage::store(std::int64_t address, std::span<const std::uint8_t> data)
{
    if (address < Base)
        return Store::BelowBase;
    const std::int64_t first = address - Base;
    if (first + static_cast<std::int64_t>(data.size()) > Size)
        return Store::PastEnd;
    if (firstRefused(address, data))
        return Store::NoFlash;
    std::copy(data.begin(), data.end(), bytes_.begin() + first);
    return Store::Ok;
}

bool FlashImage::rowBlank(int index) const
{
    assert(validRow(index));
    const auto begin = bytes_.begin() + index;
    return std::all_of(begin, begin + RowSize, [](std::uint8_t b) { return b == 255; });
}

std::array<std::uint8_t, FlashImage::RowSize> FlashImage::row(int index) const
{
    assert(validRow(index));
    std::array<std::uint8_t, RowSize> out{};
    std::copy_n(bytes_.begin() + index, RowSize, out.begin());
    return out;
}

std::array<std::uint8_t, FlashImage::VectorSize> FlashImage::vectors() const
{
    std::array<std::uint8_t, VectorSize> out{};
    std::copy_n(bytes_.begin() + VectorIndex, VectorSize, out.begin());
    return out;
}

std::uint8_t FlashImage::at(int index) const
{
    assert(index >= 0 && index < Size);
    return bytes_[static_cast<std::size_t>(index)];
}

void FlashImage::set(int index, std::uint8_t value)
{
    assert(index >= 0 && index < Size);
    bytes_[static_cast<std::size_t>(index)] = value;
}

const std::array<std::uint8_t, FlashImage::Size>& FlashImage::bytes() const { return bytes_; }

// One flash byte is enough. With rows of 64 bytes, $FF40-$FF7F counts because of FLBPR at $FF7E
// alone, while $FF80-$FFBF does not.
bool FlashImage::rowHoldsFlash(int index)
{
    for (int k = index; k < index + RowSize; ++k)
        if (!noFlashAt(Base + k))
            return true;
    return false;
}

bool FlashImage::noFlashAt(std::int64_t address)
{
    return address >= RegistersFirst && address <= NoFlashLast && address != Flbpr;
}

bool FlashImage::refusedAt(std::int64_t address)
{
    return noFlashAt(address) || (address >= UnprogrammedFirst && address <= UnprogrammedLast);
}

// Gives the address of the first offending byte: four zero bytes at $FDFE pass $FDFE and $FDFF and
// return $FE00.
std::optional<std::int64_t> FlashImage::firstRefused(std::int64_t address, std::span<const std::uint8_t> data)
{
    // $FF there is no data to hold (a file padded with $FF over the whole area).
    for (std::size_t k = 0; k < data.size(); ++k)
        if (data[k] != 255 && refusedAt(address + std::int64_t(k)))
            return address + std::int64_t(k);
    return std::nullopt;
}

// The exact opposite of refusedAt: $FF7E and $FFDC are compared, $FE00 and $FFC0 are not.
bool FlashImage::comparedInVerify(int address)
{
    return (address < UnprogrammedFirst || address > UnprogrammedLast) && !noFlashAt(address);
}

}  // namespace srec
