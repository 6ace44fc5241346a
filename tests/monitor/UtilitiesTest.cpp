#include "SessionFixture.h"

using serial::Level;
using session::Text;
using Bytes = std::vector<std::uint8_t>;

namespace {

class Utilities : public testing_support::SessionTest {
protected:
    void SetUp() override { connect(); }

    QStringList dump(const char* address, const char* count)
    {
        s.setText(Text::txtAddrs, QString::fromLatin1(address));
        s.setText(Text::cmbBytes, QString::fromLatin1(count));
        mark();
        click(ops::btnRead_Click);
        return logged();
    }
};

QString values(int from, int n)
{
    QString out;
    for (int i = 0; i < n; ++i)
        out += QString::number(from + i, 16).toUpper() + " ";
    return out;
}

TEST_F(Utilities, DumpLinesHoldSixteenBytesAndTheAddressInDecimal)
{
    for (int i = 0; i < 64; ++i)
        t.memory().write(std::uint16_t(0x0100 + i), std::uint8_t(i));
    struct Case {
        const char* count;
        QStringList lines;
    };
    // clang-format off
    const Case cases[] = {
        {"1", {"256-0 "}},
        {"16", {"256-" + values(0, 16), "272- "}},
        {"20", {"256-" + values(0, 16), "272- " + values(16, 4)}},
        {"48", {"256-" + values(0, 16), "272- " + values(16, 16), "288- " + values(32, 16), "304- "}},
        {"0", {"256-"}},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(dump("100", c.count), c.lines) << c.count;
}

TEST_F(Utilities, DumpOfOneByteIsOneRead)
{
    t.memory().write(0x40, 0x05);
    EXPECT_EQ(dump("40", "1"), QStringList{"64-5 "});
    EXPECT_EQ(sent(), (Bytes{0x4A, 0x00, 0x40}));
}

// The window's dump reads each byte with its own READ, the command line's
// reads go on with IREAD.
TEST_F(Utilities, DumpReadsEachByteWithItsOwnRead)
{
    t.memory().write(0x40, 0x05);
    t.memory().write(0x41, 0x06);
    t.memory().write(0x42, 0x07);
    EXPECT_EQ(dump("40", "3"), QStringList{"64-5 6 7 "});
    EXPECT_EQ(sent(), (Bytes{0x4A, 0x00, 0x40, 0x4A, 0x00, 0x41, 0x4A, 0x00, 0x42}));
}

TEST_F(Utilities, WriteTakesTypedLowerCaseHex)
{
    s.setText(Text::txtAddrs, QStringLiteral("40"));
    s.setText(Text::txtDat, QStringLiteral("a8"));
    s.log().setLevel(Level::All);
    click(ops::btnWrite_Click);
    EXPECT_EQ(sent(), (Bytes{0x49, 0x00, 0x40, 0xA8}));
    EXPECT_EQ(logged().last(), "Value Wrote - a8");
    EXPECT_TRUE(logged().contains("Value wrote A8"));
    EXPECT_EQ(t.peek(0x40), 0xA8);
}

TEST_F(Utilities, WriteOfAWideValueSendsItsLowByte)
{
    s.setText(Text::txtAddrs, QStringLiteral("80"));
    for (const char* data : {"1A8", ""}) {
        s.setText(Text::txtDat, QString::fromLatin1(data));
        mark();
        click(ops::btnWrite_Click);
        EXPECT_EQ(sent().back(), data[0] ? 0xA8 : 0x00);
        EXPECT_EQ(logged().last(), QString("Value Wrote - ") + data);
    }
}

TEST_F(Utilities, TextThatCannotBeUsedIsRefusedWithALine)
{
    struct Case {
        const char* address;
        const char* count;
        const char* data;
        bool dump;
        QString line;
    };
    // clang-format off
    const Case cases[] = {
        {"10000", "1", "0", true, "Invalid address - 10000"},
        {"FFFFFFFFF", "1", "0", false, "Invalid address - FFFFFFFFF"},
        {"0", "abc", "0", true, "Invalid byte count - abc"},
        {"0", "40000", "0", true, "Invalid byte count - 40000"},
        {"FFF0", "32", "0", true, "Invalid byte count - 32"},
        {"0", "1", "8000", false, "Invalid data - 8000"},
    };
    // clang-format on
    for (const Case& c : cases) {
        s.setText(Text::txtAddrs, c.address);
        s.setText(Text::cmbBytes, c.count);
        s.setText(Text::txtDat, c.data);
        mark();
        click(c.dump ? ops::btnRead_Click : ops::btnWrite_Click);
        EXPECT_EQ(logged(), QStringList{c.line});
        EXPECT_TRUE(sent().empty());
    }
}

TEST_F(Utilities, NonDigitsCountAsZero)
{
    t.memory().write(0x0102, 0x77);
    EXPECT_EQ(dump("1G2", "1"), QStringList{"258-77 "});
}

}  // namespace

namespace {

// A target that stops answering ends the dump at that byte: one time-out,
// not one per byte, and the bytes read so far stay in the log.
TEST_F(Utilities, DumpStopsAtTheFirstByteWithoutAnswer)
{
    for (int i = 0; i < 64; ++i)
        t.memory().write(std::uint16_t(0x0100 + i), std::uint8_t(i));
    sim::FaultPlan silent;
    silent.silentAfter = t.target().hostBytesTaken() + 3 * 18;  // 18 READs answered
    t.setFaults(silent);
    const sim::Cycles begin = t.clock().now();
    const QStringList lines = dump("100", "64");
    EXPECT_LE(t.clock().now() - begin, serial::ByteExchange::Budget * sim::CyclesPerTick + sim::CyclesPerSecond);
    EXPECT_EQ(lines.first(), "256-" + values(0, 16));
    EXPECT_TRUE(lines.contains("272- " + values(16, 2)));
    EXPECT_EQ(lines.last(), "Dump stopped, no answer from the target at 112");
    EXPECT_EQ(sent().size(), 3u * 18 + 1) << "the READ without echo ends it";
}

TEST_F(Utilities, DumpAfterThePortWentAwayStopsAtOnce)
{
    click(ops::btnComm_Click);  // closed: every exchange fails on the port
    const QStringList lines = dump("8000", "64");
    EXPECT_EQ(lines.last(), "Dump stopped, no answer from the target at 8000");
    EXPECT_EQ(lines.count(), 2) << lines.join('\n').toStdString();
}

}  // namespace
