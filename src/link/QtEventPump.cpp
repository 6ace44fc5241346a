#include "link/QtEventPump.h"

#include <QCoreApplication>

#include <thread>

namespace serial {

QtEventPump::QtEventPump()
{
    timer_.setInterval(10);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (handler_)
            handler_();
    });
    timer_.start();
    since_.start();
}

std::chrono::microseconds QtEventPump::elapsed() const
{
    return std::chrono::microseconds(since_.nsecsElapsed() / 1000);
}

// The event loop's timers count whole milliseconds, far more than the
// tenth of one asked for here: the thread sleeps that long instead, which
// the window never notices.
void QtEventPump::pause(std::chrono::nanoseconds d)
{
    if (d > std::chrono::nanoseconds::zero())
        std::this_thread::sleep_for(d);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtEventPump::setTickHandler(std::function<void()> handler) { handler_ = std::move(handler); }

void QtEventPump::yield(bool mayBlock)
{
    // WaitForMoreEvents sleeps until the port, the tick or the user has
    // something, so a wait for the line does not spin.
    QCoreApplication::processEvents(mayBlock ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
}

}  // namespace serial
