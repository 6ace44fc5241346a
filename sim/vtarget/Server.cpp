#include "sim/vtarget/Server.h"

#include "sim/vtarget/FlashFile.h"
#include "sim/vtarget/LineRate.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace vtarget {

Server::Server(const Options& options, Pty& pty, sim::Hc08Target& target, int signalFd, Diagnostics& diagnostics,
               const CpuRunLog* cpuLog)
    : options_(options)
    , pty_(pty)
    , target_(target)
    , wire_(target)
    , driver_(wire_, target, options.pace)
    , signalFd_(signalFd)
    , diagnostics_(diagnostics)
    , cpuLog_(cpuLog)
    , savedChanges_(target.memory().flashChanges())
{
    wire_.setLine(options.faults.line);
    wire_.setLatency(target.bus().fromMilliseconds(options.latencyMs), options.packetBytes);
    wire_.setTracing(false);
}

int Server::run()
{
    while (waitOnce()) {
        reportViolations();
        saveIfChanged();
        diagnostics_.tick();
    }
    saveFlash();
    saveStats();
    diagnostics_.flush();
    return 0;
}

void Server::saveStats()
{
    if (options_.statsFile.empty())
        return;
    std::FILE* f = std::fopen(options_.statsFile.c_str(), "w");
    if (!f)
        return;
    std::fprintf(f, "line=%.3f\n", target_.bus().seconds(wire_.stats().lineTime()));
    // The flash times the code gave, shortest and longest, in microseconds.
    if (cpuLog_) {
        const sim::FlashTimesSeen& t = cpuLog_->flashTimes;
        const std::pair<const char*, const sim::FlashTimesSeen::Span*> spans[]
            = {{"tNVS", &t.tNVS},       {"tPGS", &t.tPGS},   {"tPROG", &t.tPROG},
               {"tNVH", &t.tNVH},       {"tNVHL", &t.tNVHL}, {"tERASE", &t.tERASE},
               {"tMERASE", &t.tMERASE}, {"tRCV", &t.tRCV},   {"tHV", &t.rowHighVoltage}};
        for (const auto& [name, span] : spans)
            if (span->count > 0)
                std::fprintf(f, "%s=%.1f-%.1f\n", name, span->min, span->max);
    }
    std::fclose(f);
}

bool Server::waitOnce()
{
    enum { Signal, Watch, Master };
    pollfd fds[3] = {{signalFd_, POLLIN, 0}, {hungUp_ ? -1 : pty_.watch(), POLLIN, 0}, {-1, 0, 0}};
    if (hostPresent())
        fds[Master] = {pty_.master(), short(POLLIN | (pending_.empty() ? 0 : POLLOUT)), 0};

    timespec timeout{};
    timespec* wait = nullptr;
    auto at = hostPresent() ? driver_.wakeAt() : std::nullopt;
    if (auto due = diagnostics_.dueAt(); due && (!at || *due < *at))
        at = due;
    if (at) {
        const auto ns = std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::nanoseconds>(*at - RealTimeDriver::Clock::now()).count());
        timeout = {time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
        wait = &timeout;
    }
    // Paced with a host on the line, the target stands for real hardware,
    // which sees a byte the moment it is on the wire: poll without sleeping
    // so that no wake-up delay of this process is charged to the host.
    timespec now{};
    if (options_.pace && hostPresent())
        wait = &now;
    if (ppoll(fds, 3, wait, nullptr) < 0 && errno != EINTR)
        return false;
    if (fds[Signal].revents & POLLIN)
        return false;
    // Opens and closes first: a host's power-on comes before its bytes.
    if (fds[Watch].revents)
        onWatch();
    if (hostPresent())
        onMaster(fds[Master].revents);
    return true;
}

// Each open of the slave is a power-on of the target; when the last
// holder has closed it the target is off.
void Server::onWatch()
{
    for (auto event : pty_.takeEvents()) {
        if (event == Pty::Event::Opened) {
            ++holders_;
            pending_.clear();
            driver_.powerOn();
        } else if (holders_ > 0 && --holders_ == 0) {
            pending_.clear();
            driver_.powerOff();
        }
    }
    // Input still queued when the last holder closes is not thrown away:
    // the tty gives no order between it and a new holder's first bytes,
    // and losing a fresh host's first byte is worse than keeping a stale one.
}

// The host's rate as it set it on the slave (a pseudo-terminal's master
// sees the slave's settings): its bytes go on the wire at that rate, as
// a bit time at the target's bus. A rate other than the monitor's garbles
// the line as it would on a real chip.
void Server::followHostRate()
{
    const auto baud = terminalBaud(pty_.master());
    if (!baud || *baud <= 0)
        return;
    const sim::Cycles bit = target_.bus().bitFor(*baud);
    if (bit > 0 && wire_.bitTime() != bit)
        wire_.setBitTime(bit);
}

void Server::onMaster(short revents)
{
    if (revents & POLLIN)
        followHostRate();
    if (revents & POLLIN) {
        std::uint8_t buffer[256];
        ssize_t n;
        while ((n = ::read(pty_.master(), buffer, sizeof buffer)) > 0)
            driver_.hostBytes({buffer, std::size_t(n)});
    }
    // The poll's hang-up may be older than an open just handled; only a
    // hang-up that still holds means the host has gone.
    if ((revents & (POLLHUP | POLLERR)) && pty_.masterHungUp()) {
        holders_ = 0;  // a close was missed: never poll a hung-up master
        driver_.powerOff();
        pending_.clear();
        return;
    }
    for (std::uint8_t b : driver_.runDue())
        pending_.push_back(b);
    sendPending();
    const auto& failAfter = options_.faults.failPortAfter;
    if (failAfter && wire_.hostBytes() >= *failAfter) {
        driver_.powerOff();
        pty_.hangUp();
        hungUp_ = true;
    }
}

void Server::sendPending()
{
    while (!pending_.empty()) {
        const std::uint8_t b = pending_.front();
        const ssize_t n = ::write(pty_.master(), &b, 1);
        if (n < 0 && errno == EAGAIN)
            return;  // the host is not reading; POLLOUT tells when to go on
        pending_.pop_front();
    }
}

// The breaches the target recorded, on standard error. The CPU-level core
// reports the flash's and the chip's own as they happen.
void Server::reportViolations()
{
    const sim::Violations& all = target_.violations();
    for (; violationsReported_ < all.size(); ++violationsReported_) {
        const sim::Violation& v = all[violationsReported_];
        using Kind = sim::Violation::Kind;
        const bool reportedByCore = v.kind == Kind::FlashRule || v.kind == Kind::ChipRule || v.kind == Kind::Reset;
        if (options_.core == Core::Cpu && reportedByCore)
            continue;
        diagnostics_.report(std::string(sim::kindName(v.kind)) + " at cycle " + std::to_string(v.at) + ": " + v.text);
    }
}

void Server::saveIfChanged()
{
    if (target_.memory().flashChanges() != savedChanges_)
        saveFlash();
}

void Server::saveFlash()
{
    savedChanges_ = target_.memory().flashChanges();
    if (options_.flashFile.empty())
        return;
    const std::string error = vtarget::saveFlash(options_.flashFile, target_.memory());
    if (!error.empty())
        std::fprintf(stderr, "hc08-vtarget: %s\n", error.c_str());
}

}  // namespace vtarget
