#include "SessionFixture.h"

using serial::Level;
using session::Button;
using session::Text;
using Bytes = std::vector<std::uint8_t>;

namespace {

class Frame : public testing_support::SessionTest {
protected:
    void SetUp() override { connect(); }
};

TEST_F(Frame, ReadsTheFrameInItsOrderAndPointsThePcAtTheLoader)
{
    // H 0, CCR 68, A 0, X F0, PC FE3C at $00FA.
    const Bytes frame = {0x00, 0x68, 0x00, 0xF0, 0xFE, 0x3C};
    for (std::size_t i = 0; i < frame.size(); ++i)
        t.memory().write(std::uint16_t(0xFA + i), frame[i]);
    s.log().setLevel(Level::All);
    click(ops::btnStack_Click);

    QStringList normal;
    for (const QString& line : logged())
        if (!line.startsWith("Dat in") && !line.startsWith("HW Echo") && !line.startsWith("Mon Echo"))
            normal << line;
    EXPECT_EQ(normal, (QStringList{"Stack -Stack 0FA", "X -0 F0", "CCR, ACC -68, 0", "PC -FE 3C", "Value wrote 0",
                                   "Value wrote A8", "PC Modified to $A8"}));
    const Bytes expected = {0x0C, 0x4A, 0x00, 0xFA, 0x4A, 0x00, 0xFD, 0x4A, 0x00, 0xFB, 0x4A, 0x00, 0xFC, 0x4A,
                            0x00, 0xFE, 0x4A, 0x00, 0xFF, 0x49, 0x00, 0xFE, 0x00, 0x49, 0x00, 0xFF, 0xA8};
    EXPECT_EQ(sent(), expected);
    EXPECT_EQ(t.peek(0xFE), 0x00);
    EXPECT_EQ(t.peek(0xFF), 0xA8);
    EXPECT_EQ(text(Text::lblAlogStat), "Stack Set");
}

// RUN restores the stacked CCR: one that leaves interrupts enabled gets
// its I bit set before the loader runs, one that masks them is left alone.
TEST_F(Frame, AStackedCcrWithInterruptsEnabledGetsItsIBitSet)
{
    const struct {
        std::uint8_t ccr, after;
        QStringList lines;
    } cases[] = {
        {0x68, 0x68, {"Stack -Stack 0FA", "PC Modified to $A8"}},
        {0x60, 0x68, {"Stack -Stack 0FA", "CCR Modified to $68: interrupts masked", "PC Modified to $A8"}},
        {0xE3, 0xEB, {"Stack -Stack 0FA", "CCR Modified to $EB: interrupts masked", "PC Modified to $A8"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.ccr));
        t.memory().write(0xFB, c.ccr);
        mark();
        click(ops::btnStack_Click);
        EXPECT_EQ(logged(), c.lines);
        EXPECT_EQ(t.peek(0xFB), c.after);
        EXPECT_EQ(t.peek(0xFF), 0xA8);
    }
}

TEST_F(Frame, AtNormalOnlyTheTwoOutcomeLinesShow)
{
    t.target().setStackPointer(0x0104);
    click(ops::btnComm_Click);  // close
    click(ops::btnComm_Click);  // power on again with the new stack
    mark();
    click(ops::btnStack_Click);
    EXPECT_EQ(logged(), (QStringList{"Stack -Stack 15", "PC Modified to $A8"}));
}

// A target that stops answering ends the step at the first exchange that
// ran out of time: one time-out, not one per command, and no "Stack Set".
TEST_F(Frame, StopsAtTheFirstExchangeWithoutAnswer)
{
    struct Case {
        const char* how;
        int answeredBytes;  // host bytes the target still answers; -1: dead line
        Bytes sent;
        const char* noAnswer;
    };
    // clang-format off
    const Case cases[] = {
        {"dead line", -1, {0x0C}, "No Echo from Monitor sending C"},
        {"silent after READSP", 1, {0x0C, 0x4A}, "No Echo from Monitor sending 4A"},
        {"silent after three reads", 10, {0x0C, 0x4A, 0x00, 0xFA, 0x4A, 0x00, 0xFD, 0x4A, 0x00, 0xFB, 0x4A},
         "No Echo from Monitor sending 4A"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        click(ops::btnComm_Click);  // close
        t.setLine(sim::LineKind::Target);
        t.setFaults(sim::FaultPlan{});
        click(ops::btnComm_Click);  // power on again
        s.setText(Text::lblAlogStat, QStringLiteral("Loaded"));
        if (c.answeredBytes < 0) {
            t.setLine(sim::LineKind::Dead);
        } else {
            sim::FaultPlan silent;
            silent.silentAfter = t.target().hostBytesTaken() + c.answeredBytes;
            t.setFaults(silent);
        }
        mark();
        const sim::Cycles begin = t.clock().now();
        click(ops::btnStack_Click);
        EXPECT_LE(t.clock().now() - begin, serial::ByteExchange::Budget * sim::CyclesPerTick + sim::CyclesPerSecond);
        EXPECT_EQ(sent(), c.sent);
        const QStringList lines = logged();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.first() == "Stack -Stack 0FA", c.answeredBytes >= 1) << lines.first().toStdString();
        EXPECT_TRUE(lines.contains(c.noAnswer));
        EXPECT_EQ(lines.last(), "Stack not set, no answer from the target");
        EXPECT_FALSE(lines.contains("PC Modified to $A8"));
        EXPECT_EQ(text(Text::lblAlogStat), "Loaded");
    }
}

TEST_F(Frame, RunHandsTheTargetToTheLoader)
{
    click(ops::btnStack_Click);
    s.setText(Text::lblHandOK, QStringLiteral("OK"));
    mark();
    click(ops::btnRunAlog_Click);
    EXPECT_EQ(sent(), Bytes{0x28});
    EXPECT_EQ(logged(), QStringList{"Sent Run"});
    EXPECT_EQ(text(Text::lblAlogStat), "Running");
    EXPECT_EQ(text(Text::lblHandOK), "");
    EXPECT_FALSE(s.enabled(Button::btnRead));
    EXPECT_FALSE(s.enabled(Button::btnWrite));
    EXPECT_TRUE(s.enabled(Button::btnHand));
    EXPECT_TRUE(s.enabled(Button::btnErase));
    EXPECT_TRUE(s.enabled(Button::btnDownUSer));
    EXPECT_TRUE(s.enabled(Button::btnAlog));
}

TEST_F(Frame, RunOnALockedDeviceDoesNotOfferProgramming)
{
    s.setText(Text::lblSecure, QStringLiteral("LOCKED"));
    click(ops::btnRunAlog_Click);
    EXPECT_TRUE(s.enabled(Button::btnHand));
    EXPECT_TRUE(s.enabled(Button::btnErase));
    EXPECT_FALSE(s.enabled(Button::btnDownUSer));
}

TEST_F(Frame, RunOnASilentTargetChangesNothing)
{
    click(ops::btnStack_Click);
    s.setText(Text::lblHandOK, QStringLiteral("OK"));
    t.setLine(sim::LineKind::Dead);
    mark();
    click(ops::btnRunAlog_Click);
    EXPECT_EQ(logged(), QStringList{"No Echo from Monitor sending 28"});
    EXPECT_EQ(text(Text::lblAlogStat), "Stack Set");
    EXPECT_EQ(text(Text::lblHandOK), "OK");
    EXPECT_TRUE(s.enabled(Button::btnRead));
    EXPECT_FALSE(s.enabled(Button::btnHand));
}

}  // namespace
