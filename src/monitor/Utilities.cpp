// The monitor utilities: dump a run of target bytes, write one byte. Text
// they cannot use is refused with a line that names it.
#include "monitor/Inputs.h"
#include "monitor/MonitorCommands.h"
#include "monitor/Operations.h"
#include "session/Session.h"
#include "srec/Hex.h"

#include <optional>
#include <vector>

namespace monitor {

namespace {

std::optional<std::int32_t> address(Session& s, const QString& text)
{
    auto value = parseAddress(text);
    if (!value)
        s.log().normal(QStringLiteral("Invalid address - ") + text);
    return value;
}

// READ of each byte in turn, as the expert window's dump reads them. A byte
// that got no answer ends the run: on a silent line each further byte would
// cost a full time-out.
Outcome readEachByte(Session& s, std::int32_t address, int count,
                     const std::function<void(std::int32_t address, std::uint8_t value)>& each, std::int32_t& stoppedAt)
{
    auto& x = s.exchange();
    for (std::int32_t at = address; at < address + count; ++at) {
        if (s.stopRequested())
            return Outcome::Stopped;
        const long failuresBefore = x.failures();
        const int value = ReadVal(x, at);
        if (x.failures() != failuresBefore) {
            stoppedAt = at;
            return Outcome::NoAnswer;
        }
        each(at, std::uint8_t(value));
    }
    return Outcome::Ok;
}

}  // namespace

Outcome dump(Session& s, const QString& addressText, const QString& countText)
{
    auto& log = s.log();
    const auto from = address(s, addressText);
    if (!from)
        return Outcome::BadInput;
    const auto count = parseCount(countText, *from);
    if (!count) {
        log.normal(QStringLiteral("Invalid byte count - ") + countText);
        return Outcome::BadInput;
    }

    // The lines are logged as they fill; the line in hand keeps the bytes
    // read when a byte gets no answer or a stop is asked for.
    QString line = QString::number(*from) + QStringLiteral("-");
    int done = 0;
    std::int32_t stoppedAt = 0;
    const Outcome outcome = readEachByte(
        s, *from, *count,
        [&](std::int32_t at, std::uint8_t value) {
            line += srec::hex(value) + QStringLiteral(" ");
            if (++done % 16 == 0) {
                log.normal(line);
                line = QString::number(at + 1) + QStringLiteral("- ");
            }
        },
        stoppedAt);
    if (outcome == Outcome::NoAnswer) {
        if (done % 16 > 0)  // the line in hand holds bytes
            log.normal(line);
        log.normal(QStringLiteral("Dump stopped, no answer from the target at ") + srec::hex(stoppedAt));
        return outcome;
    }
    log.normal(line);
    return s.stopHere() ? Outcome::Stopped : outcome;
}

Outcome readMemory(Session& s, std::int32_t address, int count,
                   const std::function<void(std::int32_t address, std::uint8_t value)>& each, std::int32_t* stoppedAt)
{
    // READ names the first byte, each IREAD brings the two after the last
    // one read; a last single byte is READ too, so that nothing past the
    // run is read (a register may change when it is). After an exchange
    // that failed the monitor may be inside a command: the line is settled
    // and the byte is READ again, once; a second failure there ends the run.
    // A target silent from some byte on is given up at the resync's first.
    auto& x = s.exchange();
    const serial::SilenceWatch watch(x, s.ticksAtBus(ProbeTicks));
    const std::int32_t end = address + count;
    std::int32_t at = address;
    bool held = false;  // the monitor holds the address before `at`
    std::optional<std::int32_t> retried;
    while (at < end) {
        if (s.stopRequested())
            return Outcome::Stopped;
        const long failuresBefore = x.failures();
        const long portErrorsBefore = x.portErrors();
        std::vector<std::uint8_t> got;
        if (held && end - at >= 2) {
            if (const auto pair = ReadNext(x))
                got.assign(pair->begin(), pair->end());
        } else {
            got.push_back(std::uint8_t(ReadVal(x, at)));
        }
        if (x.failures() != failuresBefore) {
            if (retried == at || x.portErrors() != portErrorsBefore) {
                if (stoppedAt)
                    *stoppedAt = at;
                return Outcome::NoAnswer;
            }
            retried = at;
            held = false;
            resync(s);
            continue;
        }
        for (const std::uint8_t b : got)
            each(at++, b);
        held = true;
    }
    return Outcome::Ok;
}

Outcome write(Session& s, const QString& addressText, const QString& dataText)
{
    const auto at = address(s, addressText);
    if (!at)
        return Outcome::BadInput;
    const auto data = parseData(dataText);
    if (!data) {
        s.log().normal(QStringLiteral("Invalid data - ") + dataText);
        return Outcome::BadInput;
    }
    const long failuresBefore = s.exchange().failures();
    WriteVal(s.exchange(), *at, *data);
    s.log().normal(QStringLiteral("Value Wrote - ") + dataText);
    return s.exchange().failures() == failuresBefore ? Outcome::Ok : Outcome::NoAnswer;
}

}  // namespace monitor
