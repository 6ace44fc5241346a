#pragma once

#include "sim/WireDevice.h"
#include "sim/cpu/Gp32.h"

namespace sim {

// The chip on the monitor wire while its CPU runs code (a downloaded loader):
// the host's bytes become PTA0 transitions, the bytes the code drives on
// PTA0 come back from runUntil(). The line echo of the host's own bytes is
// the transport's, as for every WireDevice.
//
// runUntil() never lets an instruction run past the end of a byte it
// returns, so a host byte that starts at that moment reaches the code at its
// exact bus cycle.
class Gp32Wire : public WireDevice {
public:
    explicit Gp32Wire(Gp32& chip)
        : chip_(chip)
    { }

    void powerOn(Cycles now) override { chip_.powerOn(now); }
    void hostByte(Cycles start, std::uint8_t byte) override { chip_.pin().hostByte(start, byte); }
    std::optional<std::pair<Cycles, std::uint8_t>> runUntil(Cycles limit) override;
    // The host's bit time; `error` (a fraction, negative: the host is fast)
    // skews the host's clock in both directions.
    void setLineBitTime(Cycles cycles) override { setLineBitTime(cycles, error_); }
    void setLineBitTime(Cycles cycles, double error);

private:
    Gp32& chip_;
    double error_ = 0.0;
};

}  // namespace sim
