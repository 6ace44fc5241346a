#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace cli {

// SIGINT and SIGTERM while the command line runs: the first one calls
// `stop` from the event loop (the running operation then ends after the
// frame on the wire, or within Session::StopGrace when the target does not
// answer); a second one of the same kind ends the program at once, as it
// would have without this. The handlers are in place while the object
// lives; one object at a time.
class StopSignals : public QObject {
public:
    explicit StopSignals(std::function<void()> stop);
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The first signal that came, 0 when none did.
    int caught() const;

    // The exit status of a program that a signal ended: 128 + its number.
    static int statusFor(int signal) { return 128 + signal; }

    // The signal's name ("SIGINT").
    static const char* name(int signal);

private:
    std::function<void()> stop_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace cli
