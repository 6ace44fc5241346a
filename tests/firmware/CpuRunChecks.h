#pragma once

#include "sim/InProcessTarget.h"
#include "sim/core/MemoryMap.h"
#include "sim/vtarget/CpuProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

// What a run through the host on the CPU-level target must leave: the
// image in flash, and nothing the chip, the flash or the CPU objects to.
namespace firmware_test {

// tHV, the high voltage a row may take between erases: 4 ms.
inline constexpr sim::Cycles HighVoltageLimit = 4 * sim::CyclesPerSecond / 1000;

// A 32 KB image ($8000 first): random bytes in the first `userBytes` and in
// the vectors, $FF elsewhere and over the security code.
inline std::vector<std::uint8_t> randomImage(unsigned seed, int userBytes)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> image(0x8000, 0xFF);
    for (int i = 0; i < userBytes; ++i)
        image[std::size_t(i)] = std::uint8_t(random());
    for (int i = 0x7FDC; i < 0x8000; ++i)
        image[std::size_t(i)] = std::uint8_t(random());
    std::fill(image.begin() + 0x7FF6, image.begin() + 0x7FFE, 0xFF);  // no security code
    return image;
}

inline void expectFlashHolds(const sim::InProcessTarget& t, const std::vector<std::uint8_t>& bytes)
{
    for (int a = 0; a < 0x8000; ++a)
        ASSERT_EQ(t.flash(std::uint16_t(0x8000 + a)), bytes[std::size_t(a)]) << std::hex << 0x8000 + a;
}

inline void expectNoViolation(sim::InProcessTarget& t, const vtarget::CpuRunLog& cpu)
{
    for (const auto& v : t.violations())
        ADD_FAILURE() << v.text;
    for (const auto& v : cpu.flashViolations)
        ADD_FAILURE() << "flash at cycle " << v.at << ": " << v.what;
    EXPECT_TRUE(cpu.halts.empty()) << cpu.halts.front();
    for (std::size_t row = 0; row < sim::FlashRows; ++row)
        ASSERT_LT(t.memory().rowHighVoltage(row), HighVoltageLimit) << "row " << row << " twice";
}

}  // namespace firmware_test
