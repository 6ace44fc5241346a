#include "SessionFixture.h"

using session::Button;
using session::Text;

namespace {

using Connection = testing_support::SessionTest;

const Button MonitorButtons[] = {Button::btnWrite,        Button::btnRead,  Button::btnAlog,
                                 Button::btnDownloadAlog, Button::btnStack, Button::btnRunAlog};

TEST_F(Connection, EntryOnAnUnlockedDevice)
{
    click(ops::btnComm_Click);
    EXPECT_EQ(logged(), (QStringList{"Port Open", "Sending Security all FFs", "Security Ok - 40"}));
    EXPECT_EQ(text(Text::btnComm), "Close Com");
    EXPECT_EQ(text(Text::lblSecure), "UNLOCK");
    EXPECT_EQ(text(Text::lblAlogStat), "Not Loaded");
    for (Button b : MonitorButtons)
        EXPECT_TRUE(s.enabled(b)) << session::ButtonNames[int(b)];
    EXPECT_TRUE(t.port().isOpen());
    // Eight security bytes without a command, then READ of $0040.
    const std::vector<std::uint8_t> expected = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x4A, 0x00, 0x40};
    EXPECT_EQ(sent(), expected);
}

TEST_F(Connection, EntryOnALockedDevice)
{
    t.setSecurityBytes({1, 2, 3, 4, 5, 6, 7, 8});
    click(ops::btnComm_Click);
    EXPECT_EQ(logged().last(), "Security Locked - 0");
    EXPECT_EQ(text(Text::lblSecure), "LOCKED");
    EXPECT_EQ(text(Text::btnComm), "Close Com");
    for (Button b : MonitorButtons)
        EXPECT_TRUE(s.enabled(b));
}

TEST_F(Connection, NoTargetLeavesThePortClosedAndTheButtonsAsTheyWere)
{
    t.setLine(sim::LineKind::Dead);
    click(ops::btnComm_Click);
    EXPECT_EQ(logged(), (QStringList{"Port Open", "Sending Security all FFs", "No Echo from Monitor sending FF"}));
    EXPECT_EQ(text(Text::btnComm), "Open Com");
    EXPECT_EQ(text(Text::lblAlogStat), "Port Open");
    EXPECT_EQ(text(Text::lblSecure), "");
    EXPECT_FALSE(t.port().isOpen());
    EXPECT_FALSE(s.enabled(Button::btnAlog));
    EXPECT_TRUE(s.enabled(Button::btnRead));
}

// A USB adapter that holds the target's bytes until its latency timer
// runs out: the entry warns once, with what to do; at 1 ms it does not.
TEST_F(Connection, AdapterThatDeliversLateIsNamedOnceAtEntry)
{
    const QString late = "the adapter delivers bytes late (16 ms): set its latency timer to 1 ms";
    struct Case {
        int ms;
        QStringList expected;
    };
    // clang-format off
    const Case cases[] = {
        {16, {"Port Open", "Sending Security all FFs", late, "Security Ok - 40"}},
        {1, {"Port Open", "Sending Security all FFs", "Security Ok - 40"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        t.setLatency(sim::Cycles(c.ms) * sim::CyclesPerSecond / 1000);
        mark();
        click(ops::btnComm_Click);
        EXPECT_EQ(logged(), c.expected);
        EXPECT_EQ(text(Text::lblSecure), "UNLOCK");
        click(ops::btnComm_Click);  // close
    }
}

TEST_F(Connection, PortThatCannotBeOpenedIsOneLineNamingIt)
{
    t.setDeviceName(QStringLiteral("/dev/ttyS0"));
    s.setText(Text::cmbSer, QStringLiteral("/dev/ttyUSB7"));
    click(ops::btnComm_Click);
    ASSERT_EQ(logged().size(), 1);
    EXPECT_TRUE(logged().first().startsWith("Cannot open port /dev/ttyUSB7 (/dev/ttyUSB7) - "))
        << logged().first().toStdString();
    EXPECT_EQ(text(Text::btnComm), "Open Com");
    EXPECT_FALSE(t.port().isOpen());
}

TEST_F(Connection, PortThatCannotBeOpenedLeavesTheAlgorithmStateAsItWas)
{
    t.setDeviceName(QStringLiteral("/dev/ttyS0"));
    s.setText(Text::cmbSer, QStringLiteral("/dev/ttyUSB7"));
    for (const char* before : {"None", "Running"}) {
        s.setText(Text::lblAlogStat, QString::fromLatin1(before));
        click(ops::btnComm_Click);
        EXPECT_EQ(text(Text::lblAlogStat), before) << "not \"Port Open\" beside \"Open Com\"";
    }
}

TEST_F(Connection, NumberInThePortListOpensThePlatformsPort)
{
    t.setDeviceName(QStringLiteral("/dev/ttyS2"));
    s.setText(Text::cmbSer, QStringLiteral("3"));
    click(ops::btnComm_Click);
    EXPECT_EQ(text(Text::btnComm), "Close Com");
}

TEST_F(Connection, ClosingKeepsTheMonitorUtilitiesAndTheLockState)
{
    connect();
    s.setText(Text::lblHandOK, QStringLiteral("OK"));
    click(ops::btnComm_Click);
    EXPECT_EQ(text(Text::btnComm), "Open Com");
    EXPECT_EQ(text(Text::lblHandOK), "");
    EXPECT_EQ(text(Text::lblSecure), "UNLOCK");
    EXPECT_EQ(text(Text::lblAlogStat), "Not Loaded");
    EXPECT_TRUE(logged().isEmpty());
    EXPECT_FALSE(t.port().isOpen());
    for (Button b : {Button::btnAlog, Button::btnDownloadAlog, Button::btnStack, Button::btnRunAlog, Button::btnHand,
                     Button::btnErase, Button::btnDownUSer, Button::btnVerify})
        EXPECT_FALSE(s.enabled(b)) << session::ButtonNames[int(b)];
    EXPECT_TRUE(s.enabled(Button::btnRead));
    EXPECT_TRUE(s.enabled(Button::btnWrite));
}

TEST_F(Connection, SecondEntryOverwritesTheLockState)
{
    t.setSecurityBytes({1, 2, 3, 4, 5, 6, 7, 8});
    connect();
    click(ops::btnComm_Click);  // close
    t.setSecurityBytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    click(ops::btnComm_Click);
    EXPECT_EQ(text(Text::lblSecure), "UNLOCK");
}

}  // namespace
