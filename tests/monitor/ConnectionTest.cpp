#include "SessionFixture.h"
#include "monitor/Operations.h"

using session::Button;
using session::Session;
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

// What the expert window shows after an entry whose status read or code the
// line damaged (faults count the host's bytes: the code 1-8, the READ of the
// status 9-11). A status read again cleanly is shown as read; one that never
// reads cleanly shows LOCKED, so that the erase stays offered, but the log
// says the line failed; a damaged code byte closes the port.
TEST_F(Connection, AnEntryThatTheLineDamagedShowsWhatWasReadAndSaysWhatFailed)
{
    const QString notRead = "Security status not read - the line failed, the part may or may not be locked";
    const QString damaged = "Security entry damaged on the line - power the target off and on";
    struct Case {
        const char* faults;
        bool locked;  // the part's code is not the host's
        session::Outcome outcome;
        const char* secure;  // lblSecure
        QString last;        // the last log line
    };
    using O = session::Outcome;
    // clang-format off
    const Case cases[] = {
        {"drop-echo:9", false, O::Ok, "UNLOCK", "Security Ok - 40"},
        {"corrupt-echo:10", false, O::Ok, "UNLOCK", "Security Ok - 40"},
        {"drop-echo:11", false, O::Ok, "UNLOCK", "Security Ok - 40"},
        {"corrupt-echo:11", true, O::Locked, "LOCKED", "Security Locked - 0"},
        {"drop-echo:11,drop-echo:17,drop-echo:23", false, O::StatusUnread, "LOCKED", notRead},
        {"silent-after:9", false, O::StatusUnread, "LOCKED", notRead},
        {"fail-port:10", false, O::StatusUnread, "LOCKED", notRead},
        {"drop-echo:4", false, O::EntryDamaged, "", damaged},
        {"corrupt-echo:1", false, O::EntryDamaged, "", damaged},
        {"drop-echo:1", false, O::NoAnswer, "", "No Echo from Monitor sending FF"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        sim::InProcessTarget target;
        Session session{target.port(), target.clock(), settings};
        if (c.locked)
            target.setSecurityBytes({1, 2, 3, 4, 5, 6, 7, 8});
        ASSERT_TRUE(target.setFaults(c.faults));
        session::Outcome outcome = session::Outcome::Stopped;
        ASSERT_TRUE(session.runExclusive([&] { outcome = monitor::openPort(session, QStringLiteral("1")); }));
        const QStringList log = testing_support::messages(session.log());
        EXPECT_EQ(outcome, c.outcome) << log.join('\n').toStdString();
        EXPECT_EQ(session.text(Text::lblSecure), c.secure);
        EXPECT_EQ(log.last(), c.last) << log.join('\n').toStdString();
        const bool open = c.outcome != O::EntryDamaged && c.outcome != O::NoAnswer;
        EXPECT_EQ(session.text(Text::btnComm), open ? "Close Com" : "Open Com");
        EXPECT_EQ(session.enabled(Button::btnAlog), open);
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
