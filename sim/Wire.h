#pragma once

#include "sim/core/Faults.h"
#include "sim/core/SimTime.h"
#include "sim/core/WireDevice.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace sim {

// A byte that became readable on the host's side.
struct Arrival {
    Cycles at;  // end of its stop bit
    std::uint8_t byte;
};

// One byte on the wire: from the host or from the target.
struct WireRecord {
    enum class From { Host, Target };
    From from;
    Cycles start;  // its stop bit ends at start + length
    std::uint8_t byte;
    Cycles length = CyclesPerByte;  // ten bit times of the rate it went at
};

// How long the line was in use. lineTime() is the span from the start of
// the first host byte to the end of the last byte on the wire, less the
// time the host took to send each byte after the last one it received: the
// time a host that adds no latency of its own would take for the same
// exchange, turnaround delays and the target's processing included. busy() counts
// only the bytes themselves (the line echo is the host's byte, not a second
// use of the wire).
struct LineStats {
    Cycles first = -1;  // start of the first host byte; -1: none yet
    Cycles last = 0;    // end of the last byte, either direction
    long hostBytes = 0;
    long targetBytes = 0;
    Cycles hostWait = 0;  // the host's own delays before its bytes
    Cycles byteTime = 0;  // the bytes' own time, at the rates they went at

    Cycles lineTime() const { return first < 0 ? 0 : last - first - hostWait; }
    Cycles busy() const { return byteTime; }
};

// The single wire between the host's port and the target: each host byte
// comes back as the line echo at the end of its own stop bit; the target's
// bytes are merged in time order. Used by the in-process port and by the
// real-time driver of hc08-vtarget.
class Wire {
public:
    explicit Wire(WireDevice& device);

    void setLine(LineKind kind) { line_ = kind; }
    LineKind line() const { return line_; }

    // A USB serial adapter on the host's side, with an FTDI chip's rules
    // (FTDI AN232B-04): what comes over the wire reaches the host in
    // packets, one when the adapter holds `packetBytes` bytes (62 at full
    // speed: 64 less two status bytes) and one whenever its latency timer
    // runs out. Every packet, one with no byte in it too, starts the timer
    // again, so that on a quiet line it ticks every `period` cycles from 0.
    // `packetBytes` 0: the timer alone. `period` 0 (the default): at once.
    static constexpr int FullPacket = 62;
    void setLatency(Cycles period, int packetBytes = FullPacket);

    // The host's port rate, as the cycles of one bit at the target's bus
    // (CyclesPerBit, the monitor's rate, unless set): its bytes take ten of
    // them, and the target's bytes are read at that rate.
    void setBitTime(Cycles cycles);
    Cycles bitTime() const { return bit_; }
    // An interface that cannot follow a rate faster than `cycles` a bit
    // passes no byte at such a rate, in either direction (the host still
    // gets its line echo). 0 (the default): any rate.
    void setShortestBit(Cycles cycles) { shortestBit_ = cycles; }

    // The host opened the port: the target powers on; anything in flight
    // is lost. powerOff: the host closed it.
    void powerOn(Cycles now);
    void powerOff();
    bool powered() const { return powered_; }

    // The host writes a byte at `now`; it starts once the host's previous
    // byte has gone out. Returns the start of its start bit.
    Cycles hostByte(Cycles now, std::uint8_t byte);
    Cycles hostFreeAt() const { return hostFree_; }

    // Runs the wire up to `limit`; returns the first byte that becomes
    // readable at or before `limit`, if any, having run exactly to it.
    std::optional<Arrival> runUntil(Cycles limit);

    // The time the next byte already on its way reaches the host (a line
    // echo due, or a byte the adapter holds), if one is.
    std::optional<Cycles> nextLineEcho() const;

    // The time the wire (and the device) has been run to.
    Cycles time() const { return time_; }

    // Bytes the host has written over the wire's life.
    long hostBytes() const { return hostBytes_; }
    const LineStats& stats() const { return stats_; }

    // Every byte on the wire, when tracing is on (the default).
    void setTracing(bool on) { tracing_ = on; }
    const std::vector<WireRecord>& trace() const { return trace_; }

private:
    std::optional<Arrival> runLine(Cycles limit);
    std::optional<Arrival> runAdapter(Cycles limit);
    void sendPacket(Cycles at);
    Arrival deliver(Arrival a);
    void record(WireRecord::From from, Cycles start, std::uint8_t byte);
    bool lineFollows() const { return bit_ >= shortestBit_; }

    WireDevice& device_;
    LineKind line_ = LineKind::Target;
    bool powered_ = false;
    Cycles hostFree_ = 0;
    Cycles lastArrival_ = 0;  // end of the last byte that reached the host
    Cycles time_ = 0;
    long hostBytes_ = 0;
    std::deque<Arrival> lineEchoes_;
    Cycles latency_ = 0;
    std::size_t packetBytes_ = FullPacket;
    Cycles tick_ = 0;  // when the latency timer runs out next
    Cycles bit_ = CyclesPerBit;
    Cycles shortestBit_ = 0;
    std::deque<Arrival> held_;  // in the adapter, as they came off the wire
    std::deque<Arrival> sent_;  // in a packet on its way to the host, at its time
    LineStats stats_;
    bool tracing_ = true;
    std::vector<WireRecord> trace_;
};

}  // namespace sim
