#pragma once

#include "sim/Hc08Target.h"
#include "sim/InProcessPort.h"
#include "sim/VirtualClock.h"
#include "sim/Wire.h"
#include "sim/core/Faults.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// A virtual 68HC908GP32 on a virtual serial port, for host tests: the
// clock, the target, the wire and the port, wired together. Hand port()
// and clock() to the host side; look at the target through the rest.
//
// The target runs at `clock` (the standard 4.9152 MHz / 512 unless given):
// the virtual clock counts its bus cycles, the port's rates are bit times
// at its bus, and its flash times are checked there. With the CPU-level
// core (setProgramFactory(vtarget::cpuCoreFactory(log))) the downloaded
// code runs at that bus.
class InProcessTarget {
public:
    explicit InProcessTarget(const part::TargetClock& clock = part::StandardClock);
    ~InProcessTarget();
    InProcessTarget(const InProcessTarget&) = delete;
    InProcessTarget& operator=(const InProcessTarget&) = delete;

    VirtualClock& clock() { return clock_; }
    InProcessPort& port() { return port_; }
    Hc08Target& target() { return target_; }
    TargetMemory& memory() { return target_.memory(); }
    Wire& wire() { return wire_; }

    // Flash $8000-$FFFF and the security bytes $FFF6-$FFFD, raw (whatever
    // the security state). A fresh target is erased, so all $FF match.
    std::uint8_t flash(std::uint16_t address) const;
    std::vector<std::uint8_t> flash(std::uint16_t address, std::size_t count) const;
    void setFlash(std::uint16_t address, std::span<const std::uint8_t> bytes);
    void setSecurityBytes(const SecurityBytes& bytes) { memory().setSecurityBytes(bytes); }
    // RAM and any other address as the target holds it.
    std::uint8_t peek(std::uint16_t address) const { return target_.memory().peek(address); }

    // Faults, in the syntax of hc08-vtarget --fault (see parseFaults). They
    // replace the earlier ones, the line kind and the port failure included.
    // Returns false (and sets `error`) on a bad list, leaving faults as they were.
    bool setFaults(std::string_view list, std::string* error = nullptr);
    void setFaults(const FaultPlan& plan);
    // What is at the far end: a target (default), the cable alone (line
    // echo only), or nothing (no echo at all).
    void setLine(LineKind kind) { wire_.setLine(kind); }
    // A USB serial adapter's latency timer on the host's side (see Wire).
    void setLatency(Cycles period, int packetBytes = Wire::FullPacket) { wire_.setLatency(period, packetBytes); }
    // Only this device opens; others fail with a port error (>8000).
    void setDeviceName(const QString& name) { port_.setDeviceName(name); }
    // Monitor mode entered with the high voltage on IRQ (the default), which
    // bypasses block protection, or without it (see TargetMemory).
    void setHighVoltageOnIrq(bool on) { memory().setBlockProtectBypass(on); }
    // What runs after RUN (default: the loader model at $00A8).
    void setProgramFactory(ProgramFactory factory) { target_.setProgramFactory(std::move(factory)); }

    // What happened.
    const Violations& violations() const { return target_.violations(); }
    const std::vector<WireRecord>& trace() const { return wire_.trace(); }
    std::vector<std::uint8_t> hostBytes() const;    // every byte the host put on the wire
    std::vector<std::uint8_t> targetBytes() const;  // every byte the target sent
    const LineStats& lineStats() const { return wire_.stats(); }
    Cycles lineTime() const { return wire_.stats().lineTime(); }

private:
    VirtualClock clock_;
    Hc08Target target_;
    Wire wire_;
    InProcessPort port_;
};

}  // namespace sim
