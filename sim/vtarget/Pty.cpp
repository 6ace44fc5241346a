#include "sim/vtarget/Pty.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

namespace vtarget {

namespace {

std::string failure(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Raw 9600 8N1 on the slave. Opening and closing it here also leaves the
// master hung up, the state in which it waits for the host.
std::string setUpSlave(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return failure("open slave");
    termios t{};
    std::string error;
    if (tcgetattr(fd, &t) != 0)
        error = failure("tcgetattr");
    if (error.empty()) {
        cfmakeraw(&t);
        t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
        t.c_cflag |= CLOCAL | CREAD;
        cfsetispeed(&t, B9600);
        cfsetospeed(&t, B9600);
        if (tcsetattr(fd, TCSANOW, &t) != 0)
            error = failure("tcsetattr");
    }
    ::close(fd);
    return error;
}

}  // namespace

std::unique_ptr<Pty> Pty::open(std::string& error)
{
    std::unique_ptr<Pty> pty(new Pty);
    pty->master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (pty->master_ < 0 || grantpt(pty->master_) != 0 || unlockpt(pty->master_) != 0) {
        error = failure("posix_openpt");
        return nullptr;
    }
    const char* name = ptsname(pty->master_);
    if (!name) {
        error = failure("ptsname");
        return nullptr;
    }
    pty->slavePath_ = name;
    error = setUpSlave(pty->slavePath_);
    if (!error.empty())
        return nullptr;
    pty->watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (pty->watch_ < 0 || inotify_add_watch(pty->watch_, name, IN_OPEN | IN_CLOSE) < 0) {
        error = failure("inotify");
        return nullptr;
    }
    return pty;
}

Pty::~Pty()
{
    hangUp();
    if (watch_ >= 0)
        ::close(watch_);
}

bool Pty::masterHungUp() const
{
    pollfd p{master_, POLLIN, 0};
    return master_ < 0 || (poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)));
}

std::vector<Pty::Event> Pty::takeEvents()
{
    std::vector<Event> events;
    alignas(inotify_event) char buffer[4096];
    ssize_t n;
    while ((n = ::read(watch_, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            inotify_event e;
            std::memcpy(&e, buffer + at, sizeof e);
            if (e.mask & IN_OPEN)
                events.push_back(Event::Opened);
            if (e.mask & IN_CLOSE)
                events.push_back(Event::Closed);
            at += ssize_t(sizeof e + e.len);
        }
    }
    return events;
}

void Pty::hangUp()
{
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
}

}  // namespace vtarget
