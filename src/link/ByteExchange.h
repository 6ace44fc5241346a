#pragma once

#include "link/EchoLatency.h"
#include "link/EventPump.h"
#include "link/SerialPort.h"
#include "link/StatusLog.h"
#include "part/Part.h"

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

namespace serial {

// The byte exchange with the target: send a byte and wait for its line echo
// and its monitor echo, receive reply bytes, all within one shared time-out
// counter that a 10 ms tick counts down.
class ByteExchange {
public:
    static constexpr std::int16_t Budget = 400;  // ticks of 10 ms per byte sent
    static constexpr int TimeoutByte = 0x20;     // what Getit gives after a time-out
    // One bit at the monitor's rate (9600 baud at the standard clock), the
    // nanoseconds truncated so that the virtual clock lands on the bit's
    // last cycle.
    static constexpr std::chrono::nanoseconds bitAt(double baud)
    {
        return std::chrono::nanoseconds(static_cast<long long>(1e9 / baud));
    }

    ByteExchange(SerialPort& port, EventPump& pump, StatusLog& log);

    // After the port has been opened: writes what the opening did for low
    // latency to the log (at the level All) and, unless the adapter's
    // latency timer is at 1 ms now, measures the first echoes and warns
    // once when they come late.
    void portOpened();

    // Sends `dat` and waits for both echoes. True when both came in time.
    bool Sendit(int dat);

    // Sends each byte in turn; false as soon as one ran out of time or failed
    // on the port (the rest is not sent).
    bool sendAll(std::span<const int> bytes);
    bool sendAll(std::initializer_list<int> bytes) { return sendAll(std::span(bytes.begin(), bytes.size())); }

    // The same for a byte to the ROM monitor, which wants one bit time of
    // quiet line after each byte it sent (its echo, its data, its break)
    // before the next byte comes: waits what is left of that bit since the
    // last byte was taken from the port, then sends.
    bool sendToMonitor(int dat);
    bool sendAllToMonitor(std::initializer_list<int> bytes);
    // That wait alone: for bytes that follow the monitor's last echo but go
    // to the program its RUN started, which must first reach its receive loop.
    void monitorGap();

    // Writes `bytes` back to back, without waiting for a program's echo, then
    // takes the line's own echo of each (the single wire gives every byte
    // back); false, with the line that says why, when one is missing or wrong.
    bool sendStreamed(std::span<const std::uint8_t> bytes);

    // Waits up to `ticks` ticks for one byte, quietly: nothing when none came.
    // Behind an adapter that the entry found holding bytes (its latency
    // timer), the wait is that much longer: a byte may come off the line in
    // time and still reach the port a whole tick of that timer later.
    // A port error that repeats on the retry ends the wait at once; it is
    // logged (as one of sendStreamed is) only once until the port works again.
    std::optional<int> waitByte(int ticks);
    // Up to `count` bytes, each within `ticks`: fewer when one did not come.
    std::vector<int> waitBytes(std::size_t count, int ticks)
    {
        std::vector<int> got;
        while (got.size() < count) {
            const auto b = waitByte(ticks);
            if (!b)
                break;
            got.push_back(*b);
        }
        return got;
    }
    // Takes and drops bytes until none has come for `ticks` ticks: what the
    // far end still sends, at whatever rate, is over then.
    void waitForSilence(int ticks)
    {
        while (waitByte(ticks)) { }
    }

    // Waits for one byte within what is left of the time-out. Returns its
    // value, or TimeoutByte (a blank) after a time-out.
    int Getit();

    // The 10 ms tick.
    void tick();

    // A stop: the waits go on for `grace` more, so that a frame the far end
    // is answering can end; then each wait ends at once, as after a
    // time-out but without its line, and no byte is sent until clearStop().
    // A second call keeps the first one's time.
    void stopWithin(std::chrono::microseconds grace);
    void clearStop();
    // The time given to the stop is up.
    bool stopped();
    // A wait ended or a byte was held back because of the stop: the far end
    // may have been left inside a frame or a monitor command.
    bool wasCutShort() const { return cutShort_; }

    std::int16_t TimeOutCount() const { return timeOutCount_; }
    void setTimeOutCount(std::int16_t v) { timeOutCount_ = v; }

    // While on, a byte sent, or a reply awaited, that gets nothing at all
    // from the far end within its time-out (its line echo aside) leaves the
    // exchange in doubt: the next ones wait at most `probeTicks` each (and
    // the adapter's hold), time enough for a monitor that works to answer.
    // One answered ends the doubt; one more without an answer gives the far
    // end up for silent: every wait then ends at once and no byte is sent,
    // with no line each, until it is turned off. For the loader's download,
    // whose every byte would otherwise wait out its own time-out.
    void giveUpWhenSilent(std::optional<int> probeTicks);
    std::optional<int> probeTicks() const { return probeTicks_; }
    bool givenUp() const { return givenUp_; }

    // Whether the echoes are written to the log (at the level All); off while
    // a secret goes over the line.
    void setEchoesLogged(bool on) { echoesLogged_ = on; }

    // How many exchanges have failed so far (a byte without its echoes, a
    // reply that never came), so a caller can tell whether a run was clean.
    long failures() const { return failures_; }
    // How many of them were failures of the port itself (logged as "Comm
    // Error"): a failed port does not come back by trying again.
    long portErrors() const { return portErrors_; }
    // How many bytes sent with Sendit failed after another byte had come in
    // place of an echo: an echo damaged on the line, not a silent target.
    long wrongEchoes() const { return wrongEchoes_; }

    SerialPort& port() { return port_; }
    StatusLog& log() { return log_; }

    // The monitor's rate, for its one-bit wait: OSC1 / divide of the target.
    void setMonitorBaud(double baud) { monitorBit_ = bitAt(baud); }
    std::chrono::nanoseconds monitorBit() const { return monitorBit_; }

private:
    bool fail();
    bool timeLeft();
    bool heldBack();
    bool ended() { return givenUp_ || stopped(); }
    void unanswered(bool nothingCame);
    int heldTicks() const;
    void cutShort();
    QString comIn(int dat);
    QString echoLoop(int dat, const char* label);
    void yieldOnce();
    QString shown(int value) const;
    std::optional<std::uint8_t> awaitByte(bool stopOnPortError);
    std::optional<std::uint8_t> nextEcho();
    void measureEcho(std::chrono::microseconds sentAt);
    ReadResult readPort();
    void portFailed(const QString& line);

    SerialPort& port_;
    EventPump& pump_;
    StatusLog& log_;
    std::int16_t timeOutCount_ = 0;
    long failures_ = 0;
    long portErrors_ = 0;
    long wrongEchoes_ = 0;
    bool otherByteCame_ = false;                         // in the Sendit that runs
    bool portDown_ = false;                              // a port error was logged and no byte came since
    std::optional<std::chrono::microseconds> lastInAt_;  // when the last byte was taken from the port
    bool echoesLogged_ = true;
    std::optional<std::chrono::microseconds> stopAt_;  // when the waits end for a stop
    bool stopped_ = false;
    bool cutShort_ = false;
    std::optional<int> probeTicks_;  // giveUpWhenSilent is on
    bool doubt_ = false;             // the last byte got no answer
    bool givenUp_ = false;
    long bytesIn_ = 0;  // taken from the port so far
    std::chrono::nanoseconds monitorBit_ = bitAt(part::Gp32.monitorBaud);
    EchoLatencyWatch latencyWatch_;
};

// giveUpWhenSilent for as long as it lives, then as before.
class SilenceWatch {
public:
    SilenceWatch(ByteExchange& x, int probeTicks)
        : x_(x)
        , before_(x.probeTicks())
    {
        x_.giveUpWhenSilent(probeTicks);
    }
    ~SilenceWatch() { x_.giveUpWhenSilent(before_); }
    SilenceWatch(const SilenceWatch&) = delete;
    SilenceWatch& operator=(const SilenceWatch&) = delete;

private:
    ByteExchange& x_;
    std::optional<int> before_;
};

}  // namespace serial
