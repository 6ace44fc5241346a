#pragma once

#include <chrono>
#include <functional>

namespace serial {

// The yield and the tick of the byte exchange. In the program these are the
// Qt event loop and a 10 ms timer; tests use a virtual clock, which is
// also the time the pump tells.
class EventPump {
public:
    virtual ~EventPump() = default;

    // Called every 10 ms, only from inside yield() (or the event loop).
    virtual void setTickHandler(std::function<void()> handler) = 0;

    // Lets the event loop process waiting events once. With mayBlock it
    // first waits until an event arrives (data on the port, the tick) when
    // none is pending, so a wait for the line never spins the CPU.
    virtual void yield(bool mayBlock) = 0;

    // The time since a fixed start, on the pump's own clock, for measuring
    // how long the line takes.
    virtual std::chrono::microseconds elapsed() const = 0;

    // Lets `d` pass, far less than a tick (the ROM monitor's one bit time
    // before the next byte), then processes the waiting events once. Bytes
    // that arrive meanwhile wait in the port.
    virtual void pause(std::chrono::nanoseconds d) = 0;
};

}  // namespace serial
