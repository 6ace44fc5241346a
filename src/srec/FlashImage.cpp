#include "srec/FlashImage.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace srec {

FlashImage::FlashImage(const part::Part& part)
    : part_(&part)
    , bytes_(std::size_t(part.imageWindow.size()), 0)
{ }

void FlashImage::fill(std::uint8_t value) { std::fill(bytes_.begin(), bytes_.end(), value); }

FlashImage::Store FlashImage::store(const S1Record& rec) { return store(rec.Address, rec.Data); }

FlashImage::Store FlashImage::store(std::int64_t address, std::span<const std::uint8_t> data)
{
    if (address < base())
        return Store::BelowBase;
    const std::int64_t first = address - base();
    if (first + static_cast<std::int64_t>(data.size()) > size())
        return Store::PastEnd;
    if (firstRefused(address, data))
        return Store::NoFlash;
    std::copy(data.begin(), data.end(), bytes_.begin() + first);
    return Store::Ok;
}

bool FlashImage::rowBlank(int index) const
{
    assert(index >= 0 && index <= size() - rowSize());
    const auto begin = bytes_.begin() + index;
    return std::all_of(begin, begin + rowSize(), [](std::uint8_t b) { return b == 255; });
}

std::vector<std::uint8_t> FlashImage::row(int index) const
{
    assert(index >= 0 && index <= size() - rowSize());
    return {bytes_.begin() + index, bytes_.begin() + index + rowSize()};
}

std::vector<std::uint8_t> FlashImage::vectors() const
{
    return {bytes_.begin() + vectorIndex(), bytes_.begin() + vectorIndex() + vectorSize()};
}

std::uint8_t FlashImage::at(int index) const
{
    assert(index >= 0 && index < size());
    return bytes_[static_cast<std::size_t>(index)];
}

void FlashImage::set(int index, std::uint8_t value)
{
    assert(index >= 0 && index < size());
    bytes_[static_cast<std::size_t>(index)] = value;
}

bool FlashImage::rowHoldsFlash(int index) const
{
    for (int k = index; k < index + rowSize(); ++k)
        if (!noFlashAt(base() + k))
            return true;
    return false;
}

bool FlashImage::noFlashAt(std::int64_t address) const
{
    return address >= part_->registers.first && address < part_->unprogrammed.first && address != part_->flbpr;
}

bool FlashImage::refusedAt(std::int64_t address) const
{
    return noFlashAt(address) || part_->unprogrammed.holds(address);
}

std::optional<std::int64_t> FlashImage::firstRefused(std::int64_t address, std::span<const std::uint8_t> data) const
{
    // $FF there is no data to hold (a file padded with $FF over the whole area).
    for (std::size_t k = 0; k < data.size(); ++k)
        if (data[k] != 255 && refusedAt(address + std::int64_t(k)))
            return address + std::int64_t(k);
    return std::nullopt;
}

bool FlashImage::comparedInVerify(std::int64_t address) const
{
    return !part_->unprogrammed.holds(address) && !noFlashAt(address);
}

}  // namespace srec
