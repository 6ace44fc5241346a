// The command line's reads through the monitor: READ for the first byte,
// IREAD for the two after it, the same bytes as a READ of each.
#include "SessionFixture.h"
#include "monitor/MonitorCommands.h"
#include "monitor/Operations.h"

#include <random>

using Bytes = std::vector<std::uint8_t>;
using session::Outcome;

namespace {

class ReadMemory : public testing_support::SessionTest {
protected:
    void SetUp() override
    {
        // Any bytes: random RAM, and the vectors' row with its security
        // bytes left $FF so that the entry passes.
        std::mt19937 random(11);
        for (int a = 0x0040; a < 0x0240; ++a)
            t.memory().write(std::uint16_t(a), std::uint8_t(random()));
        Bytes vectorRow(64);
        for (int i = 0; i < 64; ++i)
            vectorRow[std::size_t(i)] = i >= 0x36 && i <= 0x3D ? 0xFF : std::uint8_t(random());
        t.setFlash(0xFFC0, vectorRow);
        connect();
    }

    Outcome read(std::int32_t from, int count, Bytes& bytes, std::int32_t* stoppedAt = nullptr)
    {
        Outcome outcome = Outcome::Stopped;
        EXPECT_TRUE(s.runExclusive([&] {
            outcome = monitor::readMemory(
                s, from, count,
                [&](std::int32_t at, std::uint8_t b) {
                    EXPECT_EQ(at, from + std::int32_t(bytes.size()));
                    bytes.push_back(b);
                },
                stoppedAt);
        }));
        return outcome;
    }

    // The same run, one READ a byte.
    Bytes readEach(std::int32_t from, int count)
    {
        Bytes bytes;
        EXPECT_TRUE(s.runExclusive([&] {
            for (std::int32_t a = from; a < from + count; ++a)
                bytes.push_back(std::uint8_t(monitor::ReadVal(s.exchange(), a)));
        }));
        return bytes;
    }

    // What the host sends for it: READ, an IREAD for each two bytes after
    // the first, and a READ of a last odd one.
    static Bytes commandsFor(std::int32_t from, int count)
    {
        const auto readOf = [](std::int32_t a) { return Bytes{0x4A, std::uint8_t(a >> 8), std::uint8_t(a)}; };
        Bytes wire = readOf(from);
        wire.insert(wire.end(), std::size_t((count - 1) / 2), std::uint8_t(0x1A));
        if ((count - 1) % 2 == 1) {
            const Bytes last = readOf(from + count - 1);
            wire.insert(wire.end(), last.begin(), last.end());
        }
        return wire;
    }

    void expectNoViolation()
    {
        for (const auto& v : t.violations())
            ADD_FAILURE() << v.text;
    }
};

struct Span {
    std::int32_t from;
    int count;
};
// clang-format off
constexpr Span Spans[] = {
    {0x0040, 1}, {0x0040, 2}, {0x0040, 3}, {0x0041, 64}, {0x0100, 65}, {0x01F0, 0x50},
    {0xFFFF, 1}, {0xFFFE, 2}, {0xFFFD, 3}, {0xFFC0, 64}, {0xFFC1, 63},
};
// clang-format on

// Odd and even counts, up to the map's last byte: the bytes READ gives,
// through one READ and then IREADs, nothing read past the run.
TEST_F(ReadMemory, IreadGivesTheBytesReadGivesInHalfTheCommands)
{
    for (const Span& r : Spans) {
        SCOPED_TRACE(testing::Message() << std::hex << r.from << " " << std::dec << r.count);
        const Bytes expected = readEach(r.from, r.count);
        mark();
        Bytes bytes;
        EXPECT_EQ(read(r.from, r.count, bytes), Outcome::Ok);
        EXPECT_EQ(bytes, expected);
        EXPECT_EQ(sent(), commandsFor(r.from, r.count));
    }
    expectNoViolation();
}

// A lost or damaged echo anywhere in a run (the first READ and each of its
// bytes, an IREAD, the last READ): the line is settled, the run goes on from
// a READ of the byte that failed and gives the same bytes.
TEST_F(ReadMemory, AnEchoGoneWrongIsReadAgainFromRead)
{
    const Span r{0xFFF8, 8};  // READ, three IREADs, READ of $FFFF: nine bytes
    const Bytes expected = readEach(r.from, r.count);
    for (const char* kind : {"drop-echo", "corrupt-echo"})
        for (long n = 1; n <= 9; ++n) {
            const std::string fault = std::string(kind) + ":" + std::to_string(t.target().hostBytesTaken() + n);
            SCOPED_TRACE(fault);
            ASSERT_TRUE(t.setFaults(fault));
            mark();
            Bytes bytes;
            EXPECT_EQ(read(r.from, r.count, bytes), Outcome::Ok);
            EXPECT_EQ(bytes, expected);
            EXPECT_GT(sent().size(), commandsFor(r.from, r.count).size()) << "taken again";
        }
    expectNoViolation();
}

// A target gone silent: the command is taken again once, then the run ends
// with the bytes read so far and the address where it stopped, after the
// one time-out (the resync's first byte waits only for a monitor that works).
TEST_F(ReadMemory, ASilentTargetEndsTheRunWhereItStopped)
{
    const Bytes before = readEach(0x0040, 9);
    sim::FaultPlan silent;
    silent.silentAfter = t.target().hostBytesTaken() + 3 + 4;  // READ, four IREADs answered
    t.setFaults(silent);
    Bytes bytes;
    std::int32_t stoppedAt = 0;
    const auto start = t.clock().elapsed();
    EXPECT_EQ(read(0x0040, 64, bytes, &stoppedAt), Outcome::NoAnswer);
    EXPECT_LT(t.clock().elapsed() - start, std::chrono::milliseconds(4500));
    EXPECT_EQ(bytes, before);
    EXPECT_EQ(stoppedAt, 0x0049);
}

}  // namespace
