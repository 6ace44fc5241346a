#include "StopSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace cli {

namespace {

// The handler may only write to a pipe and set a flag; the event loop reads
// the pipe.
int pipeEnds[2] = {-1, -1};
volatile std::sig_atomic_t firstSignal = 0;

void onSignal(int signal)
{
    if (firstSignal == 0)
        firstSignal = signal;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
}

constexpr int Handled[] = {SIGINT, SIGTERM};

}  // namespace

StopSignals::StopSignals(std::function<void()> stop)
    : stop_(std::move(stop))
{
    firstSignal = 0;
    // Not inherited by the runs that programEveryPort starts.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;  // without the pipe the signals keep their default
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(pipeEnds[0], bytes, sizeof bytes) > 0) { }
        if (stop_)
            stop_();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART;  // the second one takes its default course
    for (int s : Handled)
        ::sigaction(s, &action, nullptr);
}

StopSignals::~StopSignals()
{
    for (int s : Handled)
        std::signal(s, SIG_DFL);
    delete notifier_;
    notifier_ = nullptr;
    for (int& end : pipeEnds) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

int StopSignals::caught() const { return firstSignal; }

const char* StopSignals::name(int signal)
{
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    }
    return "a signal";
}

}  // namespace cli
