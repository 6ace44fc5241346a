#pragma once

#include "sim/Hc08Target.h"
#include "sim/Wire.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace vtarget {

// Drives the wire in real time. The model's Cycles map onto steady_clock
// from the driver's creation on. Paced, a byte reaches the host when its
// stop bit ends in real time; unpaced, the model may run ahead of real time
// (up to MaxLead) and everything it sends goes out at once. Unpaced, the
// model's clock also jumps to the wire's time whenever the host sends, so
// the line time of a long run never throttles it; real pauses of the host
// still show as pauses on the wire, and the time the host took to answer
// the last byte it was given is kept after that byte's end (the monitor
// wants a bit time of quiet line before the host's next byte). Once the
// model has spoken and then gone HostAnswer without a byte more, it waits
// for the host: its clock then follows real time, so that a wait with a
// time-out (the loader's sync after the speed switch) gives the host the
// real time it was meant to have. Cycles and real time meet at the
// target's bus.
class RealTimeDriver {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds MaxLead{60};
    static constexpr std::chrono::milliseconds HostAnswer{5};

    RealTimeDriver(sim::Wire& wire, sim::Hc08Target& target, bool paced);

    sim::Cycles now() const;

    void powerOn();
    void powerOff();
    void hostBytes(std::span<const std::uint8_t> bytes);

    // Runs the events that are due, for at most Slice of real time (code
    // that runs away keeps events due for ever: the server must still see
    // signals and the line); returns the bytes for the host, in order.
    std::vector<std::uint8_t> runDue();
    static constexpr std::chrono::milliseconds Slice{20};

    // When the next event falls due, or nothing while the model only waits
    // for the host.
    std::optional<Clock::time_point> wakeAt() const;

private:
    std::optional<sim::Cycles> nextEvent() const;
    sim::Cycles lead() const { return paced_ ? 0 : maxLead_; }
    std::optional<sim::Cycles> waitingForHostUntil() const;
    std::chrono::nanoseconds toDuration(sim::Cycles c) const;
    sim::Cycles toCycles(Clock::duration d) const;

    sim::Wire& wire_;
    sim::Hc08Target& target_;
    sim::Cycles maxLead_;
    sim::Cycles hostAnswer_;
    bool paced_;
    Clock::time_point origin_;
    // The end of the last byte handed to the host, and when it was.
    std::optional<std::pair<sim::Cycles, Clock::time_point>> lastOut_;
    bool hostSpokeLast_ = true;
};

}  // namespace vtarget
