// Sends 1000 bytes through a pseudo-terminal whose far side answers both
// echoes with 9600-baud timing, and compares the wall time with the time
// the line itself needs.
#include "BenchUtil.h"
#include "link/ByteExchange.h"
#include "link/QtEventPump.h"
#include "link/QtSerialPort.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr long BitNs = 1'000'000'000L / 9600;
constexpr int Bytes = 1000;
// Per byte: the host's 10 bits, two bit times of turnaround, the echo's 10.
constexpr long BitsPerExchange = 22;

timespec plus(timespec t, long delta)
{
    long long total = t.tv_sec * 1'000'000'000LL + t.tv_nsec + delta;
    return timespec{time_t(total / 1'000'000'000LL), long(total % 1'000'000'000LL)};
}

long long ns(timespec t) { return t.tv_sec * 1'000'000'000LL + t.tv_nsec; }

// Sleeps to shortly before the deadline, then spins to it: the peer stands
// for the line and must keep its timing exact even when waking up is slow.
void sleepUntil(timespec t)
{
    timespec early = plus(t, -300'000);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &early, nullptr);
    timespec now{};
    do
        clock_gettime(CLOCK_MONOTONIC, &now);
    while (ns(now) < ns(t));
}

[[noreturn]] void peer(int fd)
{
    prctl(PR_SET_TIMERSLACK, 1UL);  // wake on time, not up to 50 us late
    for (;;) {
        unsigned char b = 0;
        if (::read(fd, &b, 1) != 1)
            _exit(0);
        timespec got{};
        clock_gettime(CLOCK_MONOTONIC, &got);
        sleepUntil(plus(got, 10 * BitNs));
        (void)!::write(fd, &b, 1);  // line echo, once the byte is on the wire
        sleepUntil(plus(got, BitsPerExchange * BitNs));
        (void)!::write(fd, &b, 1);  // the far end's echo
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return 1;
    termios t{};
    tcgetattr(master, &t);
    cfmakeraw(&t);
    tcsetattr(master, TCSANOW, &t);
    const QString slave = QString::fromLocal8Bit(ptsname(master));
    // Held open throughout, so the far side lives on when the port closes.
    const int fd = ::open(ptsname(master), O_RDWR | O_NOCTTY);

    const pid_t child = fork();
    if (child == 0)
        peer(master);

    auto port = serial::makeQtSerialPort();
    serial::QtEventPump pump;
    serial::StatusLog log;
    serial::ByteExchange x(*port, pump, log);
    if (port->open(slave))
        return 1;

    const double wall0 = bench::wallSeconds();
    const double cpu0 = bench::cpuSeconds();
    int failures = 0;
    for (int i = 0; i < Bytes; ++i)
        failures += x.Sendit(i & 0xFF) ? 0 : 1;
    const double wall = bench::wallSeconds() - wall0;
    const double cpu = bench::cpuSeconds() - cpu0;

    port->close();

    // The same exchange from a bare POSIX host (poll, read, write): the
    // floor that the machine's pseudo-terminal and wake-ups set.
    termios raw{};
    tcgetattr(fd, &raw);
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
    const double floor0 = bench::wallSeconds();
    for (int i = 0; i < Bytes; ++i) {
        unsigned char b = std::uint8_t(i);
        (void)!::write(fd, &b, 1);
        for (int got = 0; got < 2;) {
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 4000);
            unsigned char in[4];
            const ssize_t n = ::read(fd, in, sizeof in);
            got += n > 0 ? int(n) : 0;
        }
    }
    const double floorWall = bench::wallSeconds() - floor0;
    ::close(fd);

    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    const double line = Bytes * BitsPerExchange * double(BitNs) / 1e9;
    bench::report("exchange1000", wall, line, cpu);
    std::printf("exchange1000-posix-floor: wall=%.3fs line=%.3fs ratio=%.3f\n", floorWall, line, floorWall / line);
    return failures == 0 ? 0 : 1;
}
