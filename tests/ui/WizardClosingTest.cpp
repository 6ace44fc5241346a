// The ways out of the wizard, idle and while a sequence waits, and the
// wizard as the main window opens it: modal, afresh, gone once closed.
#include "WizardFixture.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace text = wizard_text;

namespace {

// A stop ends a wait within half a second, also on a silent line: asked
// for a second in, the sequence is over a second and a half after it began.
constexpr sim::Cycles StopEnds = sim::CyclesPerSecond * 3 / 2;

template <class W = QWidget>
W* find(QWidget& form, const char* name)
{
    W* w = form.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

void press(QWidget& form, const char* name) { find<QAbstractButton>(form, name)->click(); }

struct Way {
    const char* how;
    std::function<void(ui::frmWizard&)> close;
};
// clang-format off
const Way CloseWays[] = {
    {"Close clicked", [](ui::frmWizard& w) { press(w, "btnClose"); }},
    {"window closed", [](ui::frmWizard& w) { w.close(); }},
    {"Escape pressed", [](ui::frmWizard& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
};
// clang-format on

}  // namespace

TEST_F(WizardTest, CloseWhenIdleClosesAtOnce)
{
    for (const Way& way : CloseWays) {
        SCOPED_TRACE(way.how);
        open();
        way.close(*wizard);
        EXPECT_FALSE(wizard->isVisible());
        EXPECT_EQ(quits, 0);
    }
}

TEST_F(WizardTest, CloseDuringAWaitAsksThenStopsAfterTheFrameAndCloses)
{
    t.setLine(sim::LineKind::Dead);  // the first security byte waits for its echo
    for (const Way& way : CloseWays) {
        SCOPED_TRACE(way.how);
        open();
        const int cancelledBefore = logCount("Operation cancelled");
        const int asked = stopQuestions;
        const sim::Cycles begin = t.clock().now();
        during(1.0, [&] {
            way.close(*wizard);
            EXPECT_TRUE(wizard->isVisible()) << "closed with the sequence still on the stack";
        });
        click("btnNext");

        EXPECT_EQ(stopQuestions, asked + 1);
        EXPECT_FALSE(wizard->isVisible());
        EXPECT_LE(t.clock().now() - begin, StopEnds) << "the stop waited for the line";
        EXPECT_EQ(logCount("Operation cancelled"), cancelledBefore + 1);
        EXPECT_EQ(shown, (QStringList{text::Instructions, text::Starting})) << "no outcome after the cancel";
        EXPECT_FALSE(s.busy());
        EXPECT_EQ(quits, 0);
    }
}

TEST_F(WizardTest, CloseAnsweredNoLetsTheSequenceGoOn)
{
    stopAnswer = false;
    open();
    during(0.5, [&] { click("btnClose"); });
    click("btnNext");
    EXPECT_EQ(stopQuestions, 1);
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(shown.last(), text::Programmed);
    EXPECT_EQ(logCount("Operation cancelled"), 0);
}

TEST_F(WizardTest, CloseDuringVerifyStopsItWithoutAsking)
{
    open();
    click("btnNext");
    ASSERT_EQ(shown.last(), text::Programmed);
    sim::FaultPlan silent;
    silent.silentAfter = t.target().hostBytesTaken() + 3;
    t.setFaults(silent);

    const sim::Cycles begin = t.clock().now();
    const int asked = stopQuestions;
    during(1.0, [&] { click("btnClose"); });
    click("btnVerify");
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(stopQuestions, asked) << "a verify stops without asking";
    EXPECT_LE(t.clock().now() - begin, StopEnds);
    EXPECT_EQ(logCount("Operation cancelled"), 1);
    EXPECT_EQ(shown.last(), text::Verifying);
}

TEST_F(WizardTest, ExitEndsTheProgramIdleOrDuringAWait)
{
    open();
    click("btnExit");
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(wizard->isVisible());

    t.setLine(sim::LineKind::Dead);
    open();
    const auto before = settings.values;
    const sim::Cycles begin = t.clock().now();
    during(1.0, [&] {
        click("btnExit");
        EXPECT_EQ(quits, 2) << "at once, not after the sequence";
        EXPECT_FALSE(wizard->isVisible()) << "the program's end closes every window at once";
    });
    click("btnNext");
    EXPECT_EQ(quits, 2);
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_LE(t.clock().now() - begin, StopEnds);
    EXPECT_EQ(logCount("Operation cancelled"), 1);
    EXPECT_TRUE(settings.values == before) << "Exit saved something";
}

// The wizard as the main window's btnWiz opens it: modal, created afresh,
// deleted once closed.
class WizardFromMain : public WizardTest {
public:
    WizardFromMain() { settings.values[session::Key::Always] = "0"; }  // btnWiz alone opens it

    // Clicks btnWiz; `whileOpen` runs inside the modal wizard, whose Close
    // button ends it afterwards if it is still open. True when the wizard
    // was gone by the time the click returned.
    bool openFromMain(const std::function<void(ui::frmWizard&)>& whileOpen)
    {
        QPointer<ui::frmWizard> opened;
        bool ran = false;
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "frmWizard" && w->isVisible())
                    opened = qobject_cast<ui::frmWizard*>(w);
            if (!opened) {
                ADD_FAILURE() << "no wizard open";
                return;
            }
            EXPECT_EQ(QApplication::activeModalWidget(), opened.data());
            ran = true;
            shown.clear();
            watchMessages(*opened);
            whileOpen(*opened);
            if (opened && opened->isVisible())
                press(*opened, "btnClose");
        });
        find<QAbstractButton>(main, "btnWiz")->click();
        EXPECT_TRUE(ran) << "the wizard never opened";
        return opened.isNull();
    }
};

TEST_F(WizardFromMain, EveryOpeningStartsAfresh)
{
    main.show();
    const bool firstGone = openFromMain([&](ui::frmWizard& w) {
        EXPECT_EQ(w.message(), text::Instructions);
        press(w, "btnNext");
        EXPECT_EQ(w.message(), text::Programmed);
        EXPECT_TRUE(find(w, "btnVerify")->isVisible());
        EXPECT_TRUE(find(w, "frmStepA")->isHidden());
    });
    EXPECT_TRUE(firstGone);

    const bool secondGone = openFromMain([&](ui::frmWizard& w) {
        EXPECT_EQ(w.message(), text::Instructions);
        EXPECT_TRUE(find(w, "frmStepA")->isVisible());
        EXPECT_TRUE(find(w, "btnVerify")->isHidden());
        EXPECT_TRUE(find(w, "btnNext")->isEnabled());
    });
    EXPECT_TRUE(secondGone);
    EXPECT_EQ(shownText(find(main, "btnComm")), "Close Com") << "the port stays as the wizard left it";
}

TEST_F(WizardFromMain, CloseDuringAWaitReturnsToTheMainWindow)
{
    main.show();
    t.setLine(sim::LineKind::Dead);
    const bool gone = openFromMain([&](ui::frmWizard& w) {
        w.confirmStop = [](const QString&) { return true; };
        during(1.0, [&] { press(w, "btnClose"); });
        press(w, "btnNext");
    });
    EXPECT_TRUE(gone);
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(s.busy());
    EXPECT_EQ(logCount("Operation cancelled"), 1);
    EXPECT_EQ(shownText(find(main, "btnComm")), "Open Com");
    EXPECT_TRUE(find(main, "btnWiz")->isEnabled());
}

TEST_F(WizardFromMain, ExitDuringAWaitEndsTheProgramThroughTheMainWindow)
{
    main.show();
    t.setLine(sim::LineKind::Dead);
    const bool gone = openFromMain([&](ui::frmWizard& w) {
        during(1.0, [&] { press(w, "btnExit"); });
        press(w, "btnNext");
    });
    EXPECT_TRUE(gone);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(s.busy());
    EXPECT_EQ(logCount("Operation cancelled"), 1);
}

// As in the program: the main window's first activation opens the wizard
// inside the application's event loop, and Exit during a wait leaves it.
TEST_F(WizardFromMain, ExitDuringAWaitEndsTheApplicationsEventLoop)
{
    settings.values[session::Key::Always] = "1";
    main.requestQuit = [] { QCoreApplication::quit(); };
    t.setLine(sim::LineKind::Dead);

    bool exitClicked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* w = qobject_cast<ui::frmWizard*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible() || exitClicked)
            return;
        during(1.0, [&, w] {
            exitClicked = true;
            press(*w, "btnExit");
        });
        press(*w, "btnNext");
    });
    poll.start(5);
    QTimer::singleShot(20000, [] { QCoreApplication::exit(2); });  // guards against a hang only

    main.show();
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(exitClicked);
    EXPECT_TRUE(main.startupDone());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the wizard outlived the event loop";
    EXPECT_FALSE(s.busy());
    EXPECT_EQ(logCount("Operation cancelled"), 1);
}
