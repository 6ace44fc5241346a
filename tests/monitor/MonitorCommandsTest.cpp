#include "monitor/MonitorCommands.h"
#include "SessionFixture.h"

using serial::Level;
using Bytes = std::vector<std::uint8_t>;

namespace {

class MonitorCommands : public testing_support::SessionTest {
protected:
    void SetUp() override { connect(); }
    serial::ByteExchange& x() { return s.exchange(); }
};

TEST_F(MonitorCommands, ReadSendsCommandAndAddressAndReturnsTheByte)
{
    t.memory().write(0x0123, 0xFF);
    EXPECT_EQ(monitor::ReadVal(x(), 0x0123), 255);
    EXPECT_EQ(sent(), (Bytes{0x4A, 0x01, 0x23}));
    mark();
    monitor::ReadVal(x(), 0x1234);
    EXPECT_EQ(sent(), (Bytes{0x4A, 0x12, 0x34}));
}

TEST_F(MonitorCommands, WriteSendsTheLowByteAndLogsTheValueAsGivenWithAll)
{
    s.log().setLevel(Level::All);
    monitor::WriteVal(x(), 0x00A9, 0x1A8);
    EXPECT_EQ(sent(), (Bytes{0x49, 0x00, 0xA9, 0xA8}));
    EXPECT_EQ(t.peek(0x00A9), 0xA8);
    EXPECT_EQ(logged().last(), "Value wrote 1A8");

    s.log().setLevel(Level::Normal);
    mark();
    monitor::WriteVal(x(), 0x00AA, 0x01);
    EXPECT_TRUE(logged().isEmpty());
}

TEST_F(MonitorCommands, WriteThenIwritesFillConsecutiveAddresses)
{
    monitor::WriteVal(x(), 0x0080, 0x11);
    monitor::WriteNext(x(), 0x3C);
    monitor::WriteNext(x(), 0x33);
    EXPECT_EQ(sent(), (Bytes{0x49, 0x00, 0x80, 0x11, 0x19, 0x3C, 0x19, 0x33}));
    EXPECT_EQ(t.peek(0x0080), 0x11);
    EXPECT_EQ(t.peek(0x0081), 0x3C);
    EXPECT_EQ(t.peek(0x0082), 0x33);
}

TEST_F(MonitorCommands, FailedEchoOfTheCommandByteStopsTheCommand)
{
    // Host bytes are numbered over the target's life: the entry took 11.
    const long next = t.target().hostBytesTaken() + 1;
    ASSERT_TRUE(t.setFaults("drop-echo:" + std::to_string(next) + ",drop-echo:" + std::to_string(next + 1)));
    EXPECT_EQ(monitor::ReadVal(x(), 0x0040), 0);
    s.log().setLevel(Level::All);
    monitor::WriteVal(x(), 0x0040, 1);
    EXPECT_EQ(sent(), (Bytes{0x4A, 0x49}));
    EXPECT_FALSE(logged().contains("Value wrote 1"));
    EXPECT_EQ(logged().first(), "No Echo from Monitor sending 4A");
}

TEST_F(MonitorCommands, ReadWhoseDataByteNeverComesGivesZero)
{
    const long next = t.target().hostBytesTaken();
    ASSERT_TRUE(t.setFaults("silent-after:" + std::to_string(next + 2)));
    // The low address byte is taken but neither echoed nor answered.
    EXPECT_EQ(monitor::ReadVal(x(), 0x0040), 0);
    EXPECT_EQ(x().TimeOutCount(), 0);
}

}  // namespace
