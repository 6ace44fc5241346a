#pragma once

#include "link/EventPump.h"

#include <QElapsedTimer>
#include <QTimer>

namespace serial {

// The program's pump: the Qt event loop, and a 10 ms timer for the tick.
class QtEventPump final : public EventPump {
public:
    QtEventPump();
    void setTickHandler(std::function<void()> handler) override;
    void yield(bool mayBlock) override;
    std::chrono::microseconds elapsed() const override;
    void pause(std::chrono::nanoseconds d) override;

private:
    QTimer timer_;
    QElapsedTimer since_;
    std::function<void()> handler_;
};

}  // namespace serial
