#include "link/ByteExchange.h"

#include <algorithm>
#include <cstdint>

namespace serial {

namespace {

// A byte in upper-case hexadecimal without leading zeros, as the log shows it.
QString hex(int value) { return QString::number(value, 16).toUpper(); }

QString portErrorText(const PortError& e) { return QString::number(e.number) + QLatin1Char('-') + e.description; }

}  // namespace

ByteExchange::ByteExchange(SerialPort& port, EventPump& pump, StatusLog& log)
    : port_(port)
    , pump_(pump)
    , log_(log)
{
    pump_.setTickHandler([this] { tick(); });
}

void ByteExchange::tick()
{
    if (timeOutCount_ > 0)
        --timeOutCount_;
}

void ByteExchange::stopWithin(std::chrono::microseconds grace)
{
    if (!stopAt_)
        stopAt_ = pump_.elapsed() + grace;
}

void ByteExchange::clearStop()
{
    stopAt_.reset();
    stopped_ = cutShort_ = false;
}

bool ByteExchange::stopped()
{
    if (!stopped_ && stopAt_ && pump_.elapsed() >= *stopAt_)
        stopped_ = true;
    return stopped_;
}

// Whether a wait goes on: its time-out has not run out, no stop ends it,
// and the far end was not given up.
bool ByteExchange::timeLeft() { return !heldBack() && timeOutCount_ != 0; }

// A byte that the stop, or a far end given up, keeps from the line fails
// as one without its echo.
bool ByteExchange::heldBack()
{
    if (givenUp_) {
        timeOutCount_ = 0;
        return true;
    }
    if (!stopped())
        return false;
    cutShort();
    return true;
}

void ByteExchange::giveUpWhenSilent(std::optional<int> probeTicks)
{
    probeTicks_ = probeTicks;
    doubt_ = givenUp_ = false;
}

// An exchange that timed out; `nothingCame` when not a byte came for it.
void ByteExchange::unanswered(bool nothingCame)
{
    if (!probeTicks_)
        return;
    if (nothingCame && doubt_)
        givenUp_ = true;
    doubt_ = nothingCame;
}

void ByteExchange::cutShort()
{
    timeOutCount_ = 0;
    if (!cutShort_)
        log_.PrintMsg(QStringLiteral("Stopped without waiting for the target: reset it before the port is opened "
                                     "again"),
                      serial::Msg::Normal);
    cutShort_ = true;
}

void ByteExchange::yieldOnce()
{
    // Block in the event loop only when nothing is waiting in the port, and
    // not once the waits are over (a stop, a far end given up).
    pump_.yield(!port_.hasByte() && !ended());
}

// A byte as the log shows it: "**" while the echoes are not logged.
QString ByteExchange::shown(int value) const { return echoesLogged_ ? hex(value) : QStringLiteral("**"); }

bool ByteExchange::sendAll(std::span<const int> bytes)
{
    for (int b : bytes) {
        if (!Sendit(b) || timeOutCount_ == 0)
            return false;
    }
    return true;
}

bool ByteExchange::sendToMonitor(int dat)
{
    monitorGap();
    return Sendit(dat);
}

bool ByteExchange::sendAllToMonitor(std::initializer_list<int> bytes)
{
    for (int b : bytes) {
        if (!sendToMonitor(b) || timeOutCount_ == 0)
            return false;
    }
    return true;
}

// "Wait one bit time after each echo before sending the next byte" (the
// monitor chapters of the family's data sheets): the monitor's line is
// half duplex. A byte is taken from the port no earlier than the end of its
// stop bit on the virtual clock; a real UART with its FIFO hands it over
// later still, so the bit counted from then is a bit on the wire too. The
// truncated microseconds of elapsed() are made up by one more.
void ByteExchange::monitorGap()
{
    if (!lastInAt_)
        return;
    const auto passed = pump_.elapsed() - *lastInAt_;
    if (passed >= monitorBit_)
        return;
    const auto rounding
        = passed > std::chrono::microseconds::zero() ? std::chrono::microseconds(1) : std::chrono::microseconds::zero();
    pump_.pause(monitorBit_ - passed + rounding);
}

// One poll of the port; a byte it gives is stamped with the time it came
// (and shows that the port works).
ReadResult ByteExchange::readPort()
{
    ReadResult r = port_.read();
    if (r.byte) {
        ++bytesIn_;
        lastInAt_ = pump_.elapsed();
        portDown_ = false;
    }
    return r;
}

// A port error met by a streamed write or a wait for a byte: counted each
// time, logged once until the port works again, so that a caller that
// tries again does not fill the log.
void ByteExchange::portFailed(const QString& line)
{
    ++portErrors_;
    if (!portDown_)
        log_.PrintMsg(line, serial::Msg::Normal);
    portDown_ = true;
}

bool ByteExchange::sendStreamed(std::span<const std::uint8_t> bytes)
{
    const long portErrorsBefore = portErrors_;
    if (heldBack())
        return fail();
    if (auto error = port_.writeAll(bytes)) {
        portFailed(QStringLiteral("Comm Error from Monitor sending ") + hex(bytes.empty() ? 0 : bytes[0])
                   + QStringLiteral(" - ") + portErrorText(*error));
        return fail();
    }
    for (std::uint8_t b : bytes) {
        timeOutCount_ = Budget;
        const auto echo = nextEcho();
        if (!echo && (portErrors_ != portErrorsBefore || ended()))
            return fail();
        if (!echo) {
            log_.PrintMsg(QStringLiteral("No Echo from Monitor sending ") + hex(b), serial::Msg::Normal);
            return fail();
        }
        if (*echo != b) {
            log_.PrintMsg(QStringLiteral("Bad Echo from Monitor sending ") + hex(b) + QStringLiteral(" Got ")
                              + hex(*echo),
                          serial::Msg::Normal);
            timeOutCount_ = 0;
            return fail();
        }
    }
    return true;
}

// The echoes of a frame come in batches (a UART's FIFO, an adapter's USB
// packet): what is waiting is taken at once, and the event loop runs only
// while the port holds nothing yet, not once a byte.
std::optional<std::uint8_t> ByteExchange::nextEcho()
{
    if (port_.hasByte()) {
        if (const ReadResult r = readPort(); r.byte)
            return r.byte;
    }
    return awaitByte(true);
}

// The adapter's hold in whole ticks, and one more: a wait of n ticks may
// end as little as n - 1 after it began.
int ByteExchange::heldTicks() const
{
    constexpr std::chrono::microseconds Tick{10'000};
    const auto late = latencyWatch_.late();
    return late.count() > 0 ? int((late + Tick - std::chrono::microseconds(1)) / Tick) + 1 : 0;
}

std::optional<int> ByteExchange::waitByte(int ticks)
{
    const std::int16_t saved = timeOutCount_;
    timeOutCount_ = std::int16_t(std::min(ticks + heldTicks(), int(INT16_MAX)));
    const auto got = awaitByte(true);
    timeOutCount_ = ended() ? std::int16_t(0) : saved;
    return got ? std::optional<int>(*got) : std::nullopt;
}

// Polls until a byte has come or the time-out counter has run down. With
// `stopOnPortError`, a port error that repeats on the retry (as in comIn)
// ends the wait at once, with its line; otherwise a failed read counts as a
// poll in which nothing came.
std::optional<std::uint8_t> ByteExchange::awaitByte(bool stopOnPortError)
{
    do {
        yieldOnce();
        ReadResult r = readPort();
        if (stopOnPortError && r.error && r.error->isPortError())
            r = readPort();
        if (r.byte)
            return r.byte;
        if (stopOnPortError && r.error && r.error->isPortError()) {
            portFailed(QStringLiteral("Comm Error from Monitor reading - ") + portErrorText(*r.error));
            return std::nullopt;
        }
    } while (timeLeft());
    return std::nullopt;
}

bool ByteExchange::fail()
{
    ++failures_;
    return false;
}

void ByteExchange::portOpened()
{
    portDown_ = false;
    const LineTuning tuning = port_.tuning();
    for (const QString& note : tuning.notes)
        log_.PrintMsg(note, serial::Msg::Detail);
    latencyWatch_ = EchoLatencyWatch{};  // nothing measured for this opening yet
    if (!tuning.latencyTimerSet)
        latencyWatch_.start();
}

void ByteExchange::measureEcho(std::chrono::microseconds sentAt)
{
    if (auto warning = latencyWatch_.sample(pump_.elapsed() - sentAt))
        log_.PrintMsg(*warning, serial::Msg::Normal);
}

bool ByteExchange::Sendit(int dat)
{
    if (heldBack())
        return fail();
    timeOutCount_ = doubt_ ? std::int16_t(std::min(*probeTicks_ + heldTicks(), int(Budget))) : Budget;
    otherByteCame_ = false;
    const long inBefore = bytesIn_;
    const auto sentAt = pump_.elapsed();
    if (auto error = port_.write(dat)) {
        log_.PrintMsg(QStringLiteral("Comm Error from Monitor sending ") + hex(dat) + QStringLiteral(" - ")
                          + portErrorText(*error),
                      serial::Msg::Normal);
        ++portErrors_;
        return fail();
    }
    echoLoop(dat, "HW Echo -");
    if (timeOutCount_ != 0 && latencyWatch_.watching())
        measureEcho(sentAt);
    const QString last = echoLoop(dat, "Mon Echo -");
    if (timeOutCount_ != 0) {
        doubt_ = false;
        return true;
    }
    if (ended())
        return fail();
    unanswered(bytesIn_ - inBefore <= 1);
    if (!last.isEmpty())
        log_.PrintMsg(QStringLiteral("Bad Echo from Monitor sending ") + shown(dat) + QStringLiteral(" Got ")
                          + shown(last.at(0).unicode()),
                      serial::Msg::Normal);
    else
        log_.PrintMsg(QStringLiteral("No Echo from Monitor sending ") + shown(dat), serial::Msg::Normal);
    if (otherByteCame_)
        ++wrongEchoes_;
    return fail();
}

// Polls until the byte `dat` comes back or the time is up; other bytes are
// consumed and skipped. Returns what the last poll gave.
QString ByteExchange::echoLoop(int dat, const char* label)
{
    QString s;
    do {
        yieldOnce();
        s = comIn(dat);
        otherByteCame_ = otherByteCame_ || (!s.isEmpty() && s.at(0).unicode() != dat);
        if (!s.isEmpty() && echoesLogged_ && log_.level() == Level::All)
            log_.PrintMsg(QLatin1String(label) + hex(s.at(0).unicode()), serial::Msg::Normal);
    } while (!(s.size() == 1 && s.at(0).unicode() == dat) && timeLeft());
    return s;
}

QString ByteExchange::comIn(int dat)
{
    ReadResult r = readPort();
    if (r.error && r.error->isPortError()) {
        log_.PrintMsg(QStringLiteral("Comm Error from Monitor sending ") + hex(dat) + QStringLiteral(" - ")
                          + portErrorText(*r.error),
                      serial::Msg::Normal);
        r = readPort();
        if (r.error && r.error->isPortError()) {
            log_.PrintMsg(QStringLiteral("Comm Error from Monitor sending (RETRY)") + hex(dat) + QStringLiteral(" - ")
                              + portErrorText(*r.error),
                          serial::Msg::Normal);
            ++portErrors_;
            timeOutCount_ = 0;
        }
    }
    return r.byte ? QString(QChar(char16_t(*r.byte))) : QString();
}

int ByteExchange::Getit()
{
    const bool waits = timeOutCount_ != 0;
    const auto c = awaitByte(false);

    if (timeOutCount_ == 0) {
        ++failures_;
        if (ended())
            return TimeoutByte;
        if (waits)
            unanswered(true);
        log_.PrintMsg(QStringLiteral("Timeout waiting for data return, reset and retry operation"),
                      serial::Msg::Normal);
        return TimeoutByte;
    }
    doubt_ = false;
    log_.PrintMsg(QStringLiteral("Dat in->") + QString::number(*c), serial::Msg::Detail);
    return *c;
}

}  // namespace serial
