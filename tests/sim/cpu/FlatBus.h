#pragma once

#include "sim/cpu/Bus.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

// 64 KB of plain memory for testing the CPU08 core on its own; it remembers
// the addresses written since the last clearWrites().
class FlatBus : public sim::Bus {
public:
    std::uint8_t read(std::uint16_t a, sim::Cycles) override { return mem[a]; }
    void write(std::uint16_t a, std::uint8_t v, sim::Cycles) override
    {
        mem[a] = v;
        writes.push_back(a);
    }
    std::uint8_t peek(std::uint16_t a) const override { return mem[a]; }

    void load(const std::map<std::uint16_t, std::uint8_t>& image)
    {
        for (const auto& [a, v] : image)
            mem[a] = v;
    }
    void clearWrites() { writes.clear(); }

    std::array<std::uint8_t, 0x10000> mem{};
    std::vector<std::uint16_t> writes;
};
