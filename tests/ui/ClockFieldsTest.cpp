// The expert window's fields for the target's clock: what the store holds
// is shown and taken, what the user enters is saved, and a text that is no
// frequency changes nothing.
#include "LogText.h"
#include "PartPrinters.h"
#include "WindowFixture.h"
#include "flow/ClockCheck.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using session::Key::Always;
using session::Key::Clock;
using session::Key::Divide;

namespace {

class ClockFieldsTest : public WindowTest {
protected:
    void startShown(Stored stored = {{Always, "0"}})
    {
        start(stored);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // Types `text` into txtClock and presses Enter.
    void enterClock(const QString& text)
    {
        auto* field = control<QLineEdit>("txtClock");
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    QStringList logged() const { return testing_support::messages(session->log()); }
};

TEST_F(ClockFieldsTest, TheSavedClockIsShownAndTakenByTheSession)
{
    startShown({{Always, "0"}, {Clock, "16000000"}, {Divide, "1024"}});
    EXPECT_EQ(control<QLineEdit>("txtClock")->text(), "16 MHz");
    EXPECT_EQ(control<QComboBox>("cmbDivide")->currentText(), "1024");
    EXPECT_EQ(session->clock(), (part::TargetClock{16'000'000, 1024}));
    EXPECT_TRUE(logged().isEmpty()) << logged().join('\n').toStdString();

    stop();
    storeDir = dir.filePath(QStringLiteral("empty"));
    startShown();
    EXPECT_EQ(control<QLineEdit>("txtClock")->text(), "4.9152 MHz");
    EXPECT_EQ(control<QComboBox>("cmbDivide")->currentText(), "512");
    EXPECT_EQ(session->clock(), part::StandardClock);
}

TEST_F(ClockFieldsTest, AClockEnteredIsSavedAndATextThatIsNoFrequencyChangesNothing)
{
    struct Case {
        const char* typed;
        const char* shown;
        const char* saved;
        QStringList lines;
    };
    // clang-format off
    const Case cases[] = {
        {"7.3728M", "7.3728 MHz", "7372800", {"Clock 7.3728 MHz / 512: the monitor's line at 14400 baud"}},
        {"8000000", "8 MHz", "8000000", {"Clock 8 MHz / 512: the monitor's line at 15625 baud"}},
        {"fast", "4.9152 MHz", "<absent>",
         {"Not a frequency: \"fast\" (write it as 4.9152M, 8 MHz or 8000000); the clock stays 4.9152 MHz / 512"}},
        {"4.9152 MHz", "4.9152 MHz", "<absent>", {}},
        {"20M", "20 MHz", "20000000",
         {"Clock 20 MHz / 512: the monitor's line at 39063 baud",
          "The clock 20 MHz / 512 gives a bus of 10 MHz: the bus must be 1 to 8 MHz "
          "(OSC1 2 to 16 MHz with / 512, 4 to 32 MHz with / 1024)"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        stop();
        storeDir = dir.filePath(QString::fromLatin1(c.typed));
        startShown();
        enterClock(QString::fromLatin1(c.typed));
        EXPECT_EQ(control<QLineEdit>("txtClock")->text(), c.shown);
        EXPECT_EQ(stored(Clock), c.saved);
        EXPECT_EQ(logged(), c.lines);
        const long hz = c.saved == QStringLiteral("<absent>") ? part::StandardClock.oscHz : QString(c.saved).toLong();
        EXPECT_EQ(session->clock(), (part::TargetClock{hz, 512}));
    }
}

TEST_F(ClockFieldsTest, TheDividePickedIsSavedAndTheFieldsWaitWhileThePortIsOpen)
{
    startShown({{Always, "0"}, {Clock, "9830400"}});
    auto* divide = control<QComboBox>("cmbDivide");
    divide->setFocus();
    QTest::keyClick(divide, Qt::Key_Down);
    EXPECT_EQ(divide->currentText(), "1024");
    EXPECT_EQ(stored(Divide), "1024");
    EXPECT_EQ(session->clock(), (part::TargetClock{9'830'400, 1024}));
    EXPECT_EQ(session->monitorBaud(), 9600);
    EXPECT_EQ(logged(), QStringList{"Clock 9.8304 MHz / 1024: the monitor's line at 9600 baud"});

    // The port keeps the rate it was opened at.
    session->setText(session::Text::btnComm, QStringLiteral("Close Com"));
    EXPECT_FALSE(control("txtClock")->isEnabled());
    EXPECT_FALSE(divide->isEnabled());
    session->setText(session::Text::btnComm, QStringLiteral("Open Com"));
    EXPECT_TRUE(control("txtClock")->isEnabled());
    EXPECT_TRUE(divide->isEnabled());
}

// Open Com at a clock the part cannot run at opens nothing: the line says why.
TEST_F(ClockFieldsTest, OpenComRefusesAClockOutsideTheBusRange)
{
    startShown({{Always, "0"}, {Clock, "40000000"}});
    control<QAbstractButton>("btnComm")->click();
    EXPECT_EQ(session->text(session::Text::btnComm), "Open Com");
    EXPECT_EQ(logged(), QStringList{"The clock 40 MHz / 512 gives a bus of 20 MHz: the bus must be 1 to 8 MHz "
                                    "(OSC1 2 to 16 MHz with / 512, 4 to 32 MHz with / 1024)"});
    EXPECT_TRUE(port.written().empty());
}

}  // namespace

namespace {

// The bus range that a clock is checked against is the part's: a part
// whose bus stops at 4 MHz refuses a clock the GP32 takes, and says so
// with its own range.
TEST(BusRange, IsThePartsOwn)
{
    part::Part slower = part::Gp32;
    slower.busMaxHz = 4'000'000;
    const part::TargetClock clock{12'000'000, 512};  // a 6 MHz bus
    EXPECT_EQ(flow::busRefusal(part::Gp32, clock), std::nullopt);
    EXPECT_EQ(flow::busRefusal(slower, clock),
              QStringLiteral("The clock 12 MHz / 512 gives a bus of 6 MHz: the bus must be 1 to 4 MHz "
                             "(OSC1 2 to 8 MHz with / 512, 4 to 16 MHz with / 1024)"));
}

}  // namespace
