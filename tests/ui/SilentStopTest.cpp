// The windows' ways to stop while the target has fallen silent inside the
// algorithm's download: each ends the run within half a second, says what
// the flash holds, and leaves the port closed, since the target may be
// left inside a monitor command.
#include "WizardFixture.h"

#include <QTest>

namespace text = wizard_text;

namespace {

constexpr sim::Cycles HalfASecond = sim::CyclesPerSecond / 2;
const QString Untouched = QStringLiteral("The flash is untouched: nothing was erased or programmed");

template <class W = QWidget>
W* find(QWidget& form, const char* name)
{
    W* w = form.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

class SilentStop : public WizardTest {
protected:
    // The target falls silent a few bytes into the download, which begins
    // once the security entry has been accepted.
    void silentInTheDownload()
    {
        QObject::connect(&s.log(), &serial::StatusLog::appended, &main, [this](const QString& line) {
            if (!line.endsWith(QStringLiteral("Security Ok - 40")))
                return;
            sim::FaultPlan plan;
            plan.silentAfter = t.target().hostBytesTaken() + 5;
            t.setFaults(plan);
        });
    }

    // `stop` one second into the silence's first time-out; the time from it
    // to the run's end.
    sim::Cycles stoppedAfter(const std::function<void()>& stop, const std::function<void()>& run)
    {
        sim::Cycles stoppedAt = 0;
        std::function<void()> watch = [&] {
            if (t.target().hostBytesTaken() > 0 && s.log().lines().filter("Security Ok").size() > 0 && !stoppedAt) {
                stoppedAt = t.clock().now() + sim::CyclesPerSecond;
                t.clock().schedule(stoppedAt, stop);
                return;
            }
            t.clock().schedule(t.clock().now() + sim::CyclesPerTick, watch);
        };
        t.clock().schedule(t.clock().now(), watch);
        run();
        EXPECT_NE(stoppedAt, 0);
        return t.clock().now() - stoppedAt;
    }
};

struct Way {
    const char* how;
    std::function<void(ui::frmWizard&)> close;
};
// clang-format off
const Way CloseWays[] = {
    {"Close clicked", [](ui::frmWizard& w) { find<QAbstractButton>(w, "btnClose")->click(); }},
    {"window closed", [](ui::frmWizard& w) { w.close(); }},
    {"Escape pressed", [](ui::frmWizard& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
};
// clang-format on

TEST_F(SilentStop, ClosingTheWizardEndsTheDownloadWithinHalfASecond)
{
    file("Fp4.SX", testing_support::s19(0x0100, std::vector<std::uint8_t>(64, 0x9D)));
    silentInTheDownload();
    for (const Way& way : CloseWays) {
        SCOPED_TRACE(way.how);
        t.setFaults(sim::FaultPlan{});  // the target answers again, as after a reset
        open();
        const int cancelled = logCount("Operation cancelled");
        const int untouched = logCount(Untouched);
        const sim::Cycles took = stoppedAfter([&] { way.close(*wizard); }, [&] { click("btnNext"); });
        EXPECT_LE(took, HalfASecond);
        EXPECT_FALSE(wizard->isVisible());
        EXPECT_FALSE(s.busy());
        EXPECT_EQ(logCount("Operation cancelled"), cancelled + 1);
        EXPECT_EQ(logCount(Untouched), untouched + 1);
        EXPECT_EQ(shown, (QStringList{text::Instructions, text::Starting, text::Loading}));
        EXPECT_EQ(s.text(session::Text::btnComm), "Open Com");
    }
}

TEST_F(SilentStop, TheMainWindowsStopOrEscapeEndsTheDownloadWithinHalfASecond)
{
    file("Fp4.SX", testing_support::s19(0x0100, std::vector<std::uint8_t>(64, 0x9D)));
    silentInTheDownload();
    struct Case {
        const char* how;
        std::function<void()> stop;
    };
    // clang-format off
    const Case cases[] = {
        {"Stop clicked", [this] { find<QAbstractButton>(main, "btnStop")->click(); }},
        {"Esc pressed", [this] { QTest::keyClick(&main, Qt::Key_Escape); }},
    };
    // clang-format on
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        t.setFaults(sim::FaultPlan{});
        const int cancelled = logCount("Operation cancelled");
        const sim::Cycles took = stoppedAfter(c.stop, [&] {
            if (shownText(find(main, "btnComm")) != "Close Com")
                find<QAbstractButton>(main, "btnComm")->click();
            ASSERT_EQ(shownText(find(main, "btnComm")), "Close Com");
            find<QAbstractButton>(main, "btnAlog")->click();
        });
        EXPECT_LE(took, HalfASecond);
        EXPECT_FALSE(s.busy());
        EXPECT_EQ(logCount("Operation cancelled"), cancelled + 1);
        EXPECT_NE(s.text(session::Text::lblAlogStat), "Running");
        EXPECT_EQ(shownText(find(main, "btnComm")), "Open Com") << "the target may be inside a monitor command";
        EXPECT_FALSE(find(main, "btnAlog")->isEnabled());
        EXPECT_FALSE(find(main, "btnStop")->isEnabled());
        EXPECT_EQ(quits, 0);
    }
}

}  // namespace
