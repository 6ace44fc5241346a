#include "PartPrinters.h"
#include "SessionFixture.h"
#include "flow/WizardFlow.h"
#include "monitor/Operations.h"

#include <QFile>
#include <QTemporaryDir>

using session::Text;

namespace {

class SessionState : public testing_support::SessionTest {
protected:
    // A user file the wizard's sequence can read.
    QString userFile()
    {
        // The file lives in `dir`, so it is there as long as the test runs. `f` is closed on
        // return, which flushes the record before the sequence opens the file by name.
        QFile f(dir.filePath(QStringLiteral("user.s19")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // One S1 record: count 04, address 8000, data AA. The checksum is the complement of the
        // sum's low byte: 04 + 80 + 00 + AA = 12E, and 2E inverted is D1.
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
    // A fresh image is zeros, not the FF of erased flash. ASSERT stops at the first wrong byte
    // instead of reporting up to 32768 of them.
    for (int i = 0; i < 32768; ++i)
        ASSERT_EQ(s.image().at(i), 0);
}

TEST_F(SessionState, WizardOpensAtStartupWhenAlwaysComparesAboveZero)
{
    struct Case {
        const char* stored;  // nullptr: absent
        bool opens;
    };
    // The stored text counts as a number, not as a string: "01" opens the wizard like "1", while
    // "-1" does not. An absent key opens it too, so a first start shows the wizard.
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
    // The whole log is compared, so a second line or another key's name would fail as well.
    EXPECT_EQ(logged(), QStringList{"Settings could not be saved: Serial"});
}

TEST_F(SessionState, TheClockIsSavedAsClockAndDivideAndASavedValueThatCannotBeReadIsTheDefault)
{
    // Clock and divide stand or fall together: 8000000 with a divide of 256 gives the standard
    // clock, not 8 MHz with the standard divide. An absent divide is no error and reads as 512.
    struct Case {
        const char* clock;  // nullptr: absent
        const char* divide;
        part::TargetClock read;
        bool logged;
    };
    // clang-format off
    const Case cases[] = {
        {nullptr, nullptr, part::StandardClock, false},
        {"8000000", "512", {8'000'000, 512}, false},
        {"16000000", "1024", {16'000'000, 1024}, false},
        {"7.3728M", nullptr, {7'372'800, 512}, false},
        {"fast", "512", part::StandardClock, true},
        {"8000000", "256", part::StandardClock, true},
        {"", "1024", part::StandardClock, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock ? c.clock : "(absent)");
        settings.values.clear();
        if (c.clock)
            settings.values[session::Key::Clock] = c.clock;
        if (c.divide)
            settings.values[session::Key::Divide] = c.divide;
        // Several cases log a line, so the count below must start afresh for each.
        mark();
        EXPECT_EQ(s.savedClock(), c.read);
        EXPECT_EQ(logged().size(), c.logged ? 1 : 0);
        if (c.logged) {
            EXPECT_TRUE(logged().first().startsWith("The saved clock cannot be read (")
                        && logged().first().endsWith("): the target is taken to run at 4.9152 MHz / 512"))
                << logged().first().toStdString();
        }
    }
    // Saving writes plain hertz, though reading also takes the "7.3728M" form.
    s.saveClock({7'372'800, 1024});
    EXPECT_EQ(settings.values[session::Key::Clock], "7372800");
    EXPECT_EQ(settings.values[session::Key::Divide], "1024");
    EXPECT_EQ(s.savedClock(), (part::TargetClock{7'372'800, 1024}));
}

// The part is saved as "Part", its full name; a saved name is read as the
// part list reads names, and one that names no part is the default.
TEST_F(SessionState, ThePartIsSavedByItsNameAndASavedNameThatNamesNoPartIsTheDefault)
{
    struct Case {
        const char* saved;  // nullptr: absent
        bool logged;
    };
    for (const Case& c : {Case{nullptr, false}, Case{"MC68HC908GP32", false}, Case{"gp32", false},
                          Case{"MC68HC908XX99", true}, Case{"", true}}) {
        SCOPED_TRACE(c.saved ? c.saved : "(absent)");
        settings.values.clear();
        if (c.saved)
            settings.values[session::Key::Part] = c.saved;
        mark();
        EXPECT_EQ(&s.savedPart(), &part::DefaultPart);
        ASSERT_EQ(logged().size(), c.logged ? 1 : 0);
        if (c.logged) {
            EXPECT_EQ(logged().first(), QStringLiteral("The saved part \"%1\" is not one this program knows: "
                                                       "MC68HC908GP32 is taken")
                                            .arg(c.saved));
        }
    }
    s.savePart(part::Gp32);
    EXPECT_EQ(settings.values[session::Key::Part], "MC68HC908GP32");
    EXPECT_EQ(&s.part(), &part::Gp32);
}

// The clock gives the monitor's rate and bit, the loader's starting rate,
// and stretches the waits for the loader's work on a bus slower than the
// standard one (never shortens them on a faster one).
TEST_F(SessionState, TheClockSetsTheMonitorsRateAndBitAndStretchesWaitsOnASlowerBus)
{
    // The rate is clock over divide, rounded to nearest: 4000000 / 512 = 7812.5 gives 7813. The
    // bit comes from the unrounded quotient, here 128000 ns. Waits grow by 9600 over the rate and
    // round up, so that none is too short: 10 x 1.2288 = 12.288 gives 13 ticks.
    struct Case {
        part::TargetClock clock;
        int baud;
        long long bitNs;
        int ticks10;  // ticksAtBus(10)
        int ticks15;
    };
    // clang-format off
    const Case cases[] = {
        {part::StandardClock, 9600, 104166, 10, 15},
        {{9'830'400, 1024}, 9600, 104166, 10, 15},
        {{2'000'000, 512}, 3906, 256000, 25, 37},
        {{4'000'000, 512}, 7813, 128000, 13, 19},
        {{7'372'800, 512}, 14400, 69444, 10, 15},
        {{8'000'000, 512}, 15625, 64000, 10, 15},
        {{16'000'000, 1024}, 15625, 64000, 10, 15},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock.oscHz);
        s.setClock(c.clock);
        EXPECT_EQ(s.monitorBaud(), c.baud);
        EXPECT_EQ(s.loaderBaud(), c.baud);
        EXPECT_EQ(s.exchange().monitorBit().count(), c.bitNs);
        EXPECT_EQ(s.ticksAtBus(10), c.ticks10);
        EXPECT_EQ(s.ticksAtBus(15), c.ticks15);
    }
}

// A port that cannot run at the clock's monitor rate is not opened: the
// line says why, and not a byte goes out.
TEST_F(SessionState, APortThatCannotMakeTheMonitorsRateIsNotOpened)
{
    s.setClock({400'000, 512});  // 781 baud, below what the port makes
    EXPECT_EQ(monitor::openPort(s, QStringLiteral("1")), session::Outcome::NotOpened);
    ASSERT_EQ(logged().size(), 1);
    EXPECT_TRUE(logged().first().startsWith("Cannot open port 1 (")) << logged().first().toStdString();
    EXPECT_TRUE(logged().first().endsWith(" - rate 781 not available")) << logged().first().toStdString();
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(t.port().isOpen());
    EXPECT_EQ(text(Text::btnComm), "Open Com");
}

TEST_F(SessionState, SecondOperationIsRefusedWhileOneRuns)
{
    // Starts as true, so only a refusal of the inner call can make it false.
    bool inner = true;
    EXPECT_TRUE(s.runExclusive([&] { inner = s.runExclusive([] {}); }));
    EXPECT_FALSE(inner);
    EXPECT_FALSE(s.busy());
}

TEST_F(SessionState, WizardVerifyDuringANextSequenceStartsNothing)
{
    const QString file = userFile();
    flow::WizardFlow flow(s);
    // Starts with a value, so the test also fails if the scheduled call never runs; only a refused
    // verify() leaves it empty.
    std::optional<flow::WizardMessage> during = flow::WizardMessage::Verified;
    // A dead line keeps next() waiting for an answer, which gives the event a second later a
    // running sequence to fall into.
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
    // The cancel falls a second into the wait, so the time limit at the end is one time-out plus
    // that second and one to spare.
    t.clock().schedule(sim::CyclesPerSecond, [&] { s.cancel(); });
    // Empty, where the same dead line without a cancel gives PortProblem: a cancelled run must not
    // be reported as a fault.
    EXPECT_FALSE(flow.next(QStringLiteral("1"), file, QStringLiteral("Fp4.SX"), QStringLiteral("8000")).has_value());
    // Only the last two lines are compared, as the sequence may log others before the cancel.
    EXPECT_EQ(logged().mid(logged().size() - 2),
              (QStringList{"Operation cancelled", "The flash is untouched: nothing was erased or programmed"}));
    // The stop waits for the frame on the wire: here one time-out.
    EXPECT_LE(t.clock().now(), serial::ByteExchange::Budget * sim::CyclesPerTick + 2 * sim::CyclesPerSecond);
}

}  // namespace
