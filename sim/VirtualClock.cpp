#include "sim/VirtualClock.h"

#include <algorithm>

namespace sim {

void VirtualClock::yield(bool mayBlock)
{
    ++yields_;
    if (mayBlock) {
        ++blockingYields_;
        Cycles limit = nextTick_;
        if (!timers_.empty())
            limit = std::min(limit, timers_.begin()->first);
        if (source_)
            limit = std::min(limit, source_->advance(limit));
        now_ = std::max(now_, limit);
    }
    fireDue();
}

void VirtualClock::fireDue()
{
    while (!timers_.empty() && timers_.begin()->first <= now_) {
        auto fn = std::move(timers_.begin()->second);
        timers_.erase(timers_.begin());
        fn();
    }
    while (nextTick_ <= now_) {
        nextTick_ += bus_.tick();
        if (tick_)
            tick_();
    }
}

void VirtualClock::pause(std::chrono::nanoseconds d)
{
    const Cycles ns = std::max<Cycles>(0, Cycles(d.count()));
    const Cycles until = now_ + bus_.fromNanoseconds(ns);
    schedule(until, [] {});
    runUntil(until);
}

void VirtualClock::schedule(Cycles at, std::function<void()> fn) { timers_.emplace(at, std::move(fn)); }

void VirtualClock::runUntil(Cycles until)
{
    while (now_ < until) {
        Cycles before = now_;
        yield(true);
        if (now_ == before && timers_.empty())
            break;
    }
}

}  // namespace sim
