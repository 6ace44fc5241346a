#pragma once

#include "sim/cpu/Cpu08.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// Drives SDCC's HC08 simulator (shc08, ucsim) through its command console:
// load an image, set the registers, then step and dump a memory window after
// every instruction.
namespace hc08test {

struct Shc08Step {
    sim::Cpu08Registers regs;          // after the instruction
    int cycles = 0;                    // "stepped N ticks"
    std::vector<std::uint8_t> window;  // the memory window after it, when dumped (else empty)
};

struct MemoryWindow {
    std::uint16_t first;
    std::uint16_t last;
    int size() const { return last - first + 1; }
};

// Runs dumpAfter.size() instructions; the window is dumped after those marked.
// (A dump costs shc08 about a millisecond, a step a few microseconds.)
std::optional<std::vector<Shc08Step>> runShc08(const QByteArray& hexFile, const sim::Cpu08Registers& start,
                                               const std::vector<bool>& dumpAfter, MemoryWindow window, QString* error);

}  // namespace hc08test
