// The exchange's waits under a stop, and a far end given up for silent.
#include "ExchangeFixture.h"

#include <functional>

using testing_support::ScriptedPort;
using Arrivals = std::vector<ScriptedPort::Arrival>;

namespace {

constexpr std::chrono::milliseconds Grace{300};
constexpr sim::Cycles GraceCycles = sim::CyclesPerSecond * 3 / 10;
const QString CutLine
    = QStringLiteral("Stopped without waiting for the target: reset it before the port is opened again");

// Every kind of wait the exchange has, each on a far end that never answers
// (the line echo aside).
struct Wait {
    const char* name;
    std::function<void(serial::ByteExchange&)> run;
};
// clang-format off
const Wait Waits[] = {
    {"an echo", [](serial::ByteExchange& x) { EXPECT_FALSE(x.Sendit(0x4A)); }},
    {"a reply", [](serial::ByteExchange& x) {
         x.setTimeOutCount(serial::ByteExchange::Budget);
         EXPECT_EQ(x.Getit(), serial::ByteExchange::TimeoutByte);
     }},
    {"a byte", [](serial::ByteExchange& x) { EXPECT_FALSE(x.waitByte(1000).has_value()); }},
    {"a streamed echo", [](serial::ByteExchange& x) {
         const std::uint8_t bytes[] = {0xA1, 0x80, 0x00};
         EXPECT_FALSE(x.sendStreamed(bytes));
     }},
    {"silence", [](serial::ByteExchange& x) { x.waitForSilence(1000); }},
};
// clang-format on

TEST_F(ExchangeTest, AStopEndsEveryWaitAfterItsGraceQuietlyAndSendsNothingMore)
{
    for (const Wait& w : Waits) {
        SCOPED_TRACE(w.name);
        x.clearStop();
        const int logMark = int(log.lines().size());
        auto logged = [&] { return messages().mid(logMark); };
        port.answer = w.name == std::string("a streamed echo") ? ScriptedPort::silent : [](int b) {
            return Arrivals{{sim::CyclesPerByte, b}};
        };
        const sim::Cycles begin = clock.now();
        sim::Cycles stoppedAt = 0;
        clock.schedule(begin + sim::CyclesPerSecond, [&] {
            stoppedAt = clock.now();
            x.stopWithin(Grace);
        });
        w.run(x);
        ASSERT_NE(stoppedAt, 0) << "the wait ended before the stop";
        EXPECT_LE(clock.now() - stoppedAt, GraceCycles + sim::CyclesPerTick);
        EXPECT_GE(clock.now() - stoppedAt, GraceCycles);
        EXPECT_TRUE(x.wasCutShort());
        EXPECT_EQ(logged(), QStringList{CutLine}) << "no line of a time-out, which there was not";

        // Nothing more goes out, and nothing more waits.
        const std::size_t written = port.written().size();
        const sim::Cycles after = clock.now();
        EXPECT_FALSE(x.Sendit(0x4A));
        EXPECT_FALSE(x.waitByte(1000).has_value());
        EXPECT_EQ(port.written().size(), written);
        EXPECT_EQ(clock.now(), after) << "a wait after the stop blocked for the next tick";
        EXPECT_EQ(logged(), QStringList{CutLine});
    }
}

TEST_F(ExchangeTest, WithinItsGraceAStopLetsTheFarEndAnswer)
{
    // Each echo comes 0.2 s after its byte: late, but the first inside the
    // grace; the second is cut short at its end, and the third held back.
    port.answer = [](int b) { return Arrivals{{sim::CyclesPerByte, b}, {sim::CyclesPerSecond / 5, b}}; };
    x.stopWithin(Grace);
    EXPECT_TRUE(x.Sendit(0x4A));
    EXPECT_FALSE(x.wasCutShort());
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_FALSE(x.Sendit(0x4B));
    EXPECT_LE(clock.now(), GraceCycles + sim::CyclesPerTick);
    EXPECT_TRUE(x.wasCutShort());
    EXPECT_FALSE(x.Sendit(0x4C));
    EXPECT_EQ(port.written(), (std::vector<int>{0x4A, 0x4B}));

    // A new run waits as before.
    x.clearStop();
    EXPECT_TRUE(x.Sendit(0x4D));
    EXPECT_FALSE(x.wasCutShort());
}

TEST_F(ExchangeTest, ASecondStopKeepsTheFirstOnesTime)
{
    port.answer = ScriptedPort::silent;
    x.stopWithin(Grace);
    clock.schedule(clock.now() + GraceCycles / 2, [&] { x.stopWithin(Grace); });
    EXPECT_FALSE(x.Sendit(0x4A));
    EXPECT_LE(clock.now(), GraceCycles + sim::CyclesPerTick);
}

// ---- a far end given up for silent

constexpr sim::Cycles ProbeEnd = 20 * sim::CyclesPerTick;

// What the far end does with each byte, in turn, and how long each Sendit
// then takes.
struct Turn {
    enum { Answers, LineEchoOnly, Wrong } far;
    bool ok;
    sim::Cycles atMost;  // how long the exchange may take
    bool written = true;
};
struct SilenceCase {
    const char* name;
    bool watched;
    std::vector<Turn> turns;
};
constexpr sim::Cycles BudgetEnd = serial::ByteExchange::Budget * sim::CyclesPerTick;
constexpr sim::Cycles Full = BudgetEnd + sim::CyclesPerTick;
constexpr sim::Cycles Quick = 2 * sim::CyclesPerTick;
// clang-format off
const SilenceCase SilenceCases[] = {
    {"a silent far end is given up at the second byte", true,
     {{Turn::LineEchoOnly, false, Full}, {Turn::LineEchoOnly, false, ProbeEnd + sim::CyclesPerTick},
      {Turn::Answers, false, 0, false}, {Turn::Answers, false, 0, false}}},
    {"one lost echo: the next byte answers in time and the doubt ends", true,
     {{Turn::LineEchoOnly, false, Full}, {Turn::Answers, true, Quick}, {Turn::LineEchoOnly, false, Full},
      {Turn::Answers, true, Quick}}},
    {"a wrong echo is an answer: no doubt", true,
     {{Turn::Wrong, false, Full}, {Turn::LineEchoOnly, false, Full}, {Turn::Answers, true, Quick}}},
    {"unwatched, every byte waits its time-out", false,
     {{Turn::LineEchoOnly, false, Full}, {Turn::LineEchoOnly, false, Full}, {Turn::LineEchoOnly, false, Full}}},
};
// clang-format on

TEST_F(ExchangeTest, WatchedForSilenceAByteWithoutAnswerLeavesTheNextOnlyAProbesWait)
{
    for (const SilenceCase& c : SilenceCases) {
        SCOPED_TRACE(c.name);
        std::optional<serial::SilenceWatch> watch;
        if (c.watched)
            watch.emplace(x, 20);
        std::size_t turn = 0;
        port.answer = [&](int b) -> Arrivals {
            switch (c.turns[turn].far) {
            case Turn::Answers:
                return {{sim::CyclesPerByte, b}, {3 * sim::CyclesPerByte, b}};
            case Turn::LineEchoOnly:
                return {{sim::CyclesPerByte, b}};
            case Turn::Wrong:
                return {{sim::CyclesPerByte, b}, {3 * sim::CyclesPerByte, b ^ 0xFF}};
            }
            return {};
        };
        for (; turn < c.turns.size(); ++turn) {
            SCOPED_TRACE("byte " + std::to_string(turn + 1));
            const Turn& t = c.turns[turn];
            const std::size_t written = port.written().size();
            const sim::Cycles begin = clock.now();
            EXPECT_EQ(x.Sendit(0x40 + int(turn)), t.ok);
            EXPECT_LE(clock.now() - begin, t.atMost);
            if (t.atMost == Full) {
                EXPECT_GE(clock.now() - begin, BudgetEnd - sim::CyclesPerTick);
            }
            EXPECT_EQ(port.written().size() - written, t.written ? 1u : 0u);
        }
        watch.reset();
        EXPECT_FALSE(x.givenUp()) << "the watch's end ends it";
    }
}

TEST_F(ExchangeTest, AReplyThatNeverComesCountsAsAByteWithoutAnswer)
{
    const serial::SilenceWatch watch(x, 20);
    port.answer = [](int b) { return Arrivals{{sim::CyclesPerByte, b}, {3 * sim::CyclesPerByte, b}}; };
    ASSERT_TRUE(x.Sendit(0x4A));
    EXPECT_EQ(x.Getit(), serial::ByteExchange::TimeoutByte);  // what is left of the 4 s
    port.answer = [](int b) { return Arrivals{{sim::CyclesPerByte, b}}; };
    const sim::Cycles begin = clock.now();
    EXPECT_FALSE(x.Sendit(0x4B));
    EXPECT_LE(clock.now() - begin, ProbeEnd + sim::CyclesPerTick);
    EXPECT_TRUE(x.givenUp());
}

}  // namespace
