// One operation at a time, and the way out of the program during a wait.
// The wait: btnComm on the silent port waits 4 virtual seconds for the
// echoes of the first security byte.
#include "LogText.h"
#include "WindowFixture.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QTest>

using session::Key::Always;
using session::Key::Filename;
using session::Key::Serial;

namespace {

constexpr sim::Cycles FullWait = serial::ByteExchange::Budget * sim::CyclesPerTick;

// clang-format off
constexpr const char* BlockedWhileBusy[] = {
    "btnComm", "btnAlog", "btnDownloadAlog", "btnStack", "btnRunAlog", "btnHand", "btnErase",
    "btnDownUSer", "btnVerify", "btnRead", "btnWrite", "btnWiz", "btnAlogChoose", "Command1",
    "cmbSer", "txtAddrs", "txtDat", "cmbBytes", "txtHandAdr", "chkFileCode", "btnReadFile",
};
// clang-format on
constexpr const char* UsableWhileBusy[] = {"btnExit", "btnStop", "opt1", "opt2", "opt3"};

}  // namespace

TEST_F(WindowTest, ClickDuringAWaitStartsNothing)
{
    start();
    bool secondRan = false;
    bool refused = false;
    during(1.0, [&] {
        for (const char* name : BlockedWhileBusy)
            EXPECT_FALSE(control(name)->isEnabled()) << name;
        for (const char* name : UsableWhileBusy)
            EXPECT_TRUE(control(name)->isEnabled()) << name;
        QTest::mouseClick(control("btnRead"), Qt::LeftButton);
        control<QAbstractButton>("btnWiz")->click();
        control<QAbstractButton>("Command1")->click();
        refused = !session->runExclusive([&] { secondRan = true; });
    });

    control<QAbstractButton>("btnComm")->click();

    EXPECT_GE(clock.now(), FullWait) << "the wait ran to its time-out";
    EXPECT_TRUE(refused);
    EXPECT_FALSE(secondRan);
    EXPECT_EQ(wizardOpened, 0);
    EXPECT_TRUE(dialog.presets.isEmpty());
    EXPECT_EQ(port.written(), std::vector<int>{0xFF}) << "only the first security byte went out";
    EXPECT_EQ(shownText(control("btnComm")), "Open Com");
}

TEST_F(WindowTest, AfterTheOperationEveryButtonShowsTheSessionsStateAgain)
{
    start();
    session->setEnabled(session::Button::btnHand, true);
    session->setEnabled(session::Button::btnVerify, false);
    control<QAbstractButton>("btnComm")->click();

    for (int i = 0; i < session::ButtonCount; ++i)
        EXPECT_EQ(control(session::ButtonNames[i])->isEnabled(), session->enabled(session::Button(i)))
            << session::ButtonNames[i];
    EXPECT_TRUE(control("btnHand")->isEnabled());
    EXPECT_FALSE(control("btnVerify")->isEnabled());
    EXPECT_FALSE(control("btnStop")->isEnabled()) << "Stop only while an operation runs";
    for (const char* name :
         {"btnComm", "btnWiz", "btnAlogChoose", "Command1", "cmbSer", "txtAddrs", "txtDat", "cmbBytes", "txtHandAdr"})
        EXPECT_TRUE(control(name)->isEnabled()) << name;
}

TEST_F(WindowTest, EndingTheProgramDuringAWaitStopsAfterTheFrameAndQuits)
{
    struct Case {
        const char* how;
        std::function<void()> end;
        int questions;  // the close asks first, Exit does not
    };
    // clang-format off
    const Case cases[] = {
        {"window closed, Yes", [this] { window->close(); }, 1},
        {"Exit clicked", [this] { control<QAbstractButton>("btnExit")->click(); }, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        stop();
        quitRequests = 0;
        questions.clear();
        start({{Always, "0"}});
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        auto* list = control<QListWidget>("List");

        const sim::Cycles begin = clock.now();
        int linesShownAtEnd = -1;
        during(1.0, [&] {
            linesShownAtEnd = list->count();
            c.end();
        });
        control<QAbstractButton>("btnComm")->click();

        EXPECT_EQ(quitRequests, 1);
        EXPECT_EQ(questions.size(), c.questions);
        EXPECT_LE(clock.now() - begin, FullWait + sim::CyclesPerSecond) << "the stop waited past the frame on the wire";
        EXPECT_TRUE(testing_support::messages(session->log()).contains("Operation cancelled"));
        EXPECT_EQ(list->count(), linesShownAtEnd) << "lines after the end reached the window";
        for (const QString& key : {Serial, Filename, Always})
            EXPECT_EQ(stored(key), key == Always ? "0" : "<absent>") << key.toStdString();

        // The window goes first, as when exec() has returned; the session outlives it.
        window.reset();
        session->log().PrintMsg(QStringLiteral("after the window"), serial::Msg::Normal);
    }
}

// No to the close's question: the operation goes on as if nothing was
// asked, also when the answer takes longer than the wait's time-out, and
// the window stays.
TEST_F(WindowTest, NoToTheQuestionOfACloseLetsTheOperationGoOn)
{
    start({{Always, "0"}});
    window->show();
    stopAnswer = false;
    whileAsking = [this] { clock.pause(std::chrono::seconds(8)); };  // the user thinks it over, twice the wait
    during(1.0, [&] { EXPECT_FALSE(window->close()); });
    control<QAbstractButton>("btnComm")->click();

    EXPECT_EQ(questions, QStringList{"End the program? The running operation stops; the flash stays as it was."});
    EXPECT_EQ(quitRequests, 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(testing_support::messages(session->log()).contains("Operation cancelled"));
    EXPECT_EQ(port.written(), std::vector<int>{0xFF});
    EXPECT_GE(clock.now(), 3 * FullWait) << "the wait went on for the rest of its time-out after the answer";
    EXPECT_TRUE(window->close()) << "idle again: closes without a question";
    EXPECT_EQ(quitRequests, 1);
    EXPECT_EQ(questions.size(), 1);
}

TEST_F(WindowTest, EndingTheProgramWhenIdleQuitsAtOnceAndSavesNothing)
{
    // clang-format off
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Exit clicked", [this] { control<QAbstractButton>("btnExit")->click(); }},
        {"window closed", [this] { window->close(); }},
    };
    // clang-format on
    for (const auto& [how, end] : ways) {
        SCOPED_TRACE(how);
        stop();
        quitRequests = 0;
        start();
        session->setText(session::Text::cmbSer, QStringLiteral("9"));  // typed, never saved
        end();
        EXPECT_EQ(quitRequests, 1);
        EXPECT_TRUE(session->log().lines().isEmpty());
        for (const QString& key : {Serial, Filename, Always})
            EXPECT_EQ(stored(key), "<absent>") << key.toStdString();
    }
}

namespace {

// Stop (or Esc) while an operation waits: the operation ends after the frame
// on the wire, the log says so, and the program goes on.
TEST_F(WindowTest, StopOrEscapeEndsTheRunningOperation)
{
    struct Case {
        const char* how;
        std::function<void()> stop;
    };
    // clang-format off
    const Case cases[] = {
        {"Stop clicked", [this] { control<QAbstractButton>("btnStop")->click(); }},
        {"Esc pressed", [this] { QTest::keyClick(window.get(), Qt::Key_Escape); }},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        stop();
        start();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        during(1.0, [&] {
            EXPECT_TRUE(control("btnStop")->isEnabled());
            c.stop();
        });
        control<QAbstractButton>("btnComm")->click();
        EXPECT_TRUE(testing_support::messages(session->log()).contains("Operation cancelled"));
        EXPECT_FALSE(control("btnStop")->isEnabled());
        EXPECT_EQ(quitRequests, 0);
    }
}

}  // namespace
