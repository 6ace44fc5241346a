#pragma once

#include <cstdint>

namespace sim {

// Faults of the flash array itself, the same for the behavioural loader and
// the CPU-level flash controller.
struct FlashFaults {
    bool noProgram = false;   // programming leaves the flash as it was
    bool eraseFails = false;  // an erase leaves the flash as it was
    long weakEvery = 0;       // every Nth programmed byte keeps one bit set; 0: none

    // What programming `data` over `old` leaves. `programmed` counts the
    // bytes that clear a bit (over the target's life); of every
    // `weakEvery`th of them the lowest bit it should clear stays set.
    std::uint8_t program(std::uint8_t old, std::uint8_t data, long& programmed) const
    {
        if (noProgram)
            return old;
        const std::uint8_t result = old & data;
        const auto cleared = std::uint8_t(old & ~data);
        if (cleared == 0)
            return result;
        if (weakEvery > 0 && ++programmed % weakEvery == 0)
            return std::uint8_t(result | (cleared & -cleared));
        return result;
    }
};

}  // namespace sim
