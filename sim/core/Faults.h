#pragma once

#include "sim/core/FlashFaults.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// What is at the far end of the host's cable.
enum class LineKind {
    Target,    // the single-wire interface and a target: line echo and answers
    EchoOnly,  // the interface without a target: the line echo alone
    Dead,      // nothing: no echo at all
};

// A fault on the echo of one host byte.
struct EchoFault {
    enum class Kind { Drop, Corrupt, Stray };
    Kind kind;
    // Corrupt: the byte sent in place of the echo; Stray: the byte sent just
    // before the echo. Unset: the echo's complement (never the echo itself).
    std::optional<std::uint8_t> value;
};

// Faults to inject. Host bytes are numbered from 1 over the whole life of
// the target (re-opening the port does not restart the count), so each
// fault strikes once.
struct FaultPlan {
    std::multimap<long, EchoFault> echo;  // by host byte number
    std::optional<long> silentAfter;      // bytes after this many are ignored
    std::optional<long> failPortAfter;    // the port fails after this many bytes
    std::optional<long> noiseEvery;       // bytes N, 2N, ... reach a running program flipped
    std::set<long> flipped;               // these bytes reach a running program flipped
    bool garbleAfterRate = false;         // the first byte sent after each change of rate is garbled
    // At a rate faster than the monitor's (with `fastNoiseBit`, of at most
    // that many bus cycles a bit), bytes N, 2N, ... reach a running program
    // flipped, counted from each change of rate.
    std::optional<long> fastNoiseEvery;
    std::optional<std::uint8_t> fastNoiseBit;
    FlashFaults flash;  // no-program, erase-fails, weak-bits
    LineKind line = LineKind::Target;
};

// Reads a fault list such as "drop-echo:3,stray:5:41,no-program". Items:
//   drop-echo:N         the target does not echo the Nth byte
//   corrupt-echo:N[:HH] it echoes HH (default: the complement) instead
//   stray:N[:HH]        it sends HH (default: the echo's complement) before the echo
//   silent-after:N      it takes N bytes, then answers nothing more
//   fail-port:N         the port fails after the host has written N bytes
//   noise:N             every Nth byte reaches the program that RUN started
//                       with all its bits flipped (the line echo is unharmed)
//   flip:N              the Nth byte alone reaches it so
//   fast-noise:N[:HH]   the same at a rate faster than the monitor's (with HH:
//                       of at most HH bus cycles a bit), counted from each
//                       change of rate: the first byte at a rate goes whole
//   garble-after-rate   the first byte the target sends after each change of
//                       the line's rate reaches the host with its bits flipped
//   no-program          programming leaves the flash as it was
//   erase-fails         a mass erase leaves the flash as it was
//   weak-bits:N         every Nth programmed byte keeps one bit set
//   no-target           the cable without a target: line echo only
//   dead-line           nothing connected: no echo at all
// An empty text is no fault. On error returns nothing and sets `error`.
std::optional<FaultPlan> parseFaults(std::string_view list, std::string& error);

// The name of every fault that parseFaults takes.
std::vector<std::string_view> faultNames();

}  // namespace sim
