#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vtarget {

// The master side of a pseudo-terminal whose slave the host opens as its
// serial device. The slave is set up raw (no echo, no line editing, no
// character translation) at 9600 8N1 before anyone opens it, so both a
// plain open() and QSerialPort see a clean 8-bit line.
//
// Who opens and closes the slave is reported by watch() (inotify on the
// slave's device node), in order: a quick close and re-open by the host is
// still seen as two events. While no one holds the slave the master reports
// POLLHUP and must not be polled; the watch is what wakes the server then,
// so waiting for a host never needs a timed poll.
class Pty {
public:
    enum class Event { Opened, Closed };

    static std::unique_ptr<Pty> open(std::string& error);
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& slavePath() const { return slavePath_; }
    int master() const { return master_; }  // -1 after hangUp()
    int watch() const { return watch_; }

    // True while no one holds the slave (checked now, not at the last poll).
    bool masterHungUp() const;
    // The opens and closes of the slave since the last call.
    std::vector<Event> takeEvents();
    void hangUp();  // closes the master: the host's device fails

private:
    Pty() = default;

    int master_ = -1;
    int watch_ = -1;
    std::string slavePath_;
};

}  // namespace vtarget
