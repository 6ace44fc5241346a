#include "SessionFixture.h"
#include "flow/WizardFlow.h"

#include <QFile>
#include <QTemporaryDir>

using session::Text;

namespace {

class SessionState : public testing_support::SessionTest {
protected:
    // A user file the wizard's sequence can read.
    QString userFile()
    {
        QFile f(dir.filePath(QStringLiteral("user.s19")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("S1048000AAD1\r\n");
        return f.fileName();
    }
    QTemporaryDir dir;
};

TEST_F(SessionState, StartsWithTheCaptionsOfAFreshWindow)
{
    EXPECT_EQ(text(Text::btnComm), "Open Com");
    EXPECT_EQ(text(Text::lblAlogStat), "None");
    EXPECT_EQ(text(Text::lblFilename), "Fp4.SX");
    EXPECT_EQ(text(Text::txtDownFile), "hello.s19");
    EXPECT_EQ(text(Text::cmbSer), "1");
    EXPECT_EQ(text(Text::txtHandAdr), "8000");
    EXPECT_EQ(s.exchange().TimeOutCount(), 0);
    for (int i = 0; i < 32768; ++i)
        ASSERT_EQ(s.image().at(i), 0);
}

TEST_F(SessionState, WizardOpensAtStartupWhenAlwaysComparesAboveZero)
{
    struct Case {
        const char* stored;  // nullptr: absent
        bool opens;
    };
    const Case cases[] = {{nullptr, true}, {"1", true}, {"0", false}, {"", false}, {"01", true}, {"-1", false}};
    for (const Case& c : cases) {
        settings.values.clear();
        if (c.stored)
            settings.values[session::Key::Always] = c.stored;
        EXPECT_EQ(s.wizardAtStartup(), c.opens) << (c.stored ? c.stored : "(absent)");
    }
}

TEST_F(SessionState, UnwritableStoreIsOneLineAndTheChoiceStillHolds)
{
    settings.readOnly = true;
    s.pickPort(QStringLiteral("3"));
    EXPECT_EQ(text(Text::cmbSer), "3");
    EXPECT_EQ(logged(), QStringList{"Settings could not be saved: Serial"});
}

TEST_F(SessionState, SecondOperationIsRefusedWhileOneRuns)
{
    bool inner = true;
    EXPECT_TRUE(s.runExclusive([&] { inner = s.runExclusive([] {}); }));
    EXPECT_FALSE(inner);
    EXPECT_FALSE(s.busy());
}

TEST_F(SessionState, WizardVerifyDuringANextSequenceStartsNothing)
{
    const QString file = userFile();
    flow::WizardFlow flow(s);
    std::optional<flow::WizardMessage> during = flow::WizardMessage::Verified;
    t.setLine(sim::LineKind::Dead);
    t.clock().schedule(sim::CyclesPerSecond, [&] { during = flow.verify(); });
    EXPECT_EQ(flow.next(QStringLiteral("1"), file, QStringLiteral("Fp4.SX"), QStringLiteral("8000")),
              flow::WizardMessage::PortProblem);
    EXPECT_FALSE(during.has_value());
}

TEST_F(SessionState, CancelEndsAWaitingSequenceWithoutAnOutcome)
{
    const QString file = userFile();
    flow::WizardFlow flow(s);
    t.setLine(sim::LineKind::Dead);
    t.clock().schedule(sim::CyclesPerSecond, [&] { s.cancel(); });
    EXPECT_FALSE(flow.next(QStringLiteral("1"), file, QStringLiteral("Fp4.SX"), QStringLiteral("8000")).has_value());
    EXPECT_EQ(logged().mid(logged().size() - 2),
              (QStringList{"Operation cancelled", "The flash is untouched: nothing was erased or programmed"}));
    // The stop waits for the frame on the wire: here one time-out.
    EXPECT_LE(t.clock().now(), serial::ByteExchange::Budget * sim::CyclesPerTick + 2 * sim::CyclesPerSecond);
}

}  // namespace
