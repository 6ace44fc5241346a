// The checked frames' waits at the target's clock, on the virtual clock: a
// loader on a slower bus takes longer for the same work, and its answer is
// still taken; a faster bus never shortens the wait below the standard one.
#include "ScriptedPort.h"
#include "SessionFixture.h"
#include "loader/CheckedFrames.h"
#include "session/Session.h"
#include "sim/VirtualClock.h"

#include <gtest/gtest.h>

namespace {

using testing_support::ScriptedPort;

// One CRC query whose status comes `statusMs` after the frame's last byte.
bool answeredAfter(const part::TargetClock& clock, double statusMs)
{
    sim::VirtualClock virtualClock;
    ScriptedPort port{virtualClock};
    testing_support::MemorySettings settings;
    session::Session s{port, virtualClock, settings};
    s.setClock(clock);
    const std::uint8_t query[] = {1, 64};
    const auto frame = loader::checked::frame(loader::checked::Command::CrcQuery, 0x8000, query);
    std::size_t written = 0;
    port.answer = [&](int byte) {
        std::vector<ScriptedPort::Arrival> arrivals = {{sim::CyclesPerByte, byte}};  // the line's echo
        if (++written == frame.size()) {
            const auto at = sim::Cycles(statusMs * double(sim::CyclesPerSecond) / 1000);
            for (int b : {0xA5, 0x12, 0x34})
                arrivals.push_back({at, b});
        }
        return arrivals;
    };
    std::vector<std::uint8_t> answer;
    const auto reply = loader::checked::exchange(s, frame, 2, answer, loader::checked::SettleTicks);
    return reply == loader::checked::Reply::Answered && answer == std::vector<std::uint8_t>{0xA5, 0x12, 0x34};
}

TEST(CheckedTiming, TheWaitForAnAnswerFollowsTheBus)
{
    struct Case {
        part::TargetClock clock;
        double statusMs;
        bool answered;
    };
    // clang-format off
    const Case cases[] = {
        {part::StandardClock, 80, true},
        {part::StandardClock, 150, false},
        {{2'000'000, 512}, 150, true},   // a 1 MHz bus: 2.4576 times the standard wait
        {{2'000'000, 512}, 200, true},
        {{2'000'000, 512}, 300, false},
        {{8'000'000, 512}, 80, true},    // a faster bus keeps the standard wait
        {{8'000'000, 512}, 150, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.clock.oscHz) + " Hz, status after " + std::to_string(c.statusMs) + " ms");
        EXPECT_EQ(answeredAfter(c.clock, c.statusMs), c.answered);
    }
}

}  // namespace
