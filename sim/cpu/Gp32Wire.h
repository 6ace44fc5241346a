#pragma once

#include "sim/core/WireDevice.h"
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
    // A byte that follows the one before back to back on the wire follows
    // it so on the pin too, at the host's own (skewed) bit time.
    void hostByte(Cycles start, std::uint8_t byte) override;
    std::optional<std::pair<Cycles, std::uint8_t>> runUntil(Cycles limit) override;
    // The host's bit time; `error` (a fraction, negative: the host is fast)
    // skews the host's clock in both directions.
    void setLineBitTime(Cycles cycles) override { setLineBitTime(cycles, error_); }
    void setLineBitTime(Cycles cycles, double error);

private:
    Gp32& chip_;
    double error_ = 0.0;
    Cycles lineBit_ = CyclesPerBit;
    Cycles wireFree_ = -1;  // the end of the host's last byte on the wire
};

}  // namespace sim
