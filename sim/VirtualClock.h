#pragma once

#include "link/EventPump.h"
#include "sim/core/SimTime.h"

#include <functional>
#include <map>

namespace sim {

// A virtual clock for tests, demos and benchmarks: yield() with mayBlock
// jumps to the next event (a scheduled callback, something the source
// produces, or the 10 ms tick) instead of waiting, so a 4-second time-out
// costs no real time. Its cycles are the target's bus cycles; the host's
// time (the tick, elapsed(), pause()) is converted at that bus.
class VirtualClock : public serial::EventPump {
public:
    explicit VirtualClock(BusClock bus = StandardBus)
        : bus_(bus)
        , nextTick_(bus.tick())
    { }

    const BusClock& bus() const { return bus_; }

    // Something that produces events whose times it only learns by running
    // (the simulated wire). One source at most.
    class Source {
    public:
        virtual ~Source() = default;
        // Runs up to `limit`; returns the time of the first thing that
        // happened (a byte became readable), or `limit` if nothing did.
        virtual Cycles advance(Cycles limit) = 0;
    };

    Cycles now() const { return now_; }

    void setTickHandler(std::function<void()> handler) override { tick_ = std::move(handler); }
    void yield(bool mayBlock) override;
    std::chrono::microseconds elapsed() const override { return std::chrono::microseconds(bus_.microseconds(now_)); }

    // Runs the clock exactly to `d` from now (rounded up to a whole cycle).
    void pause(std::chrono::nanoseconds d) override;

    // Schedules `fn` to run inside the first yield at or after `at`.
    void schedule(Cycles at, std::function<void()> fn);
    void setSource(Source* source) { source_ = source; }

    // Runs yields until `until` has been reached (for tests that wait).
    void runUntil(Cycles until);

    // Number of yields and of yields that blocked, for tests of the wait.
    long yields() const { return yields_; }
    long blockingYields() const { return blockingYields_; }

private:
    void fireDue();

    BusClock bus_;
    Cycles now_ = 0;
    Cycles nextTick_;
    std::function<void()> tick_;
    std::multimap<Cycles, std::function<void()>> timers_;
    Source* source_ = nullptr;
    long yields_ = 0;
    long blockingYields_ = 0;
};

}  // namespace sim
