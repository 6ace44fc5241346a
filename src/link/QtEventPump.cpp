#include "link/QtEventPump.h"

#include <QCoreApplication>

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

void QtEventPump::setTickHandler(std::function<void()> handler) { handler_ = std::move(handler); }

void QtEventPump::yield(bool mayBlock)
{
    // WaitForMoreEvents sleeps until the port, the tick or the user has
    // something, so a wait for the line does not spin.
    QCoreApplication::processEvents(mayBlock ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
}

}  // namespace serial
