// Closing the main window while one of its operations talks to the target:
// the question says what a stop leaves in the flash; Yes ends the program
// as Exit does, No lets the operation go on.
#include "WizardFixture.h"
#include "ui/Clicks.h"

#include <QAbstractButton>

using session::Text;

namespace {

struct CloseCase {
    const char* button;
    const char* question;
};
// clang-format off
const CloseCase CloseCases[] = {
    {"btnErase", "End the program? The erase ends first: the flash will be left erased, without a program."},
    {"btnDownUSer", "End the program? The programming stops: the flash will be left partly programmed."},
    {"btnVerify", "End the program? The running operation stops; the flash stays as it was."},
};
// clang-format on

}  // namespace

TEST_F(WizardTest, ClosingTheMainWindowDuringAnOperationAsksWhatTheStopLeaves)
{
    for (const CloseCase& c : CloseCases) {
        for (bool yes : {false, true}) {
            const std::string name = c.button;
            SCOPED_TRACE(name + (yes ? " Yes" : " No"));
            t.setFlash(0x8000, std::vector<std::uint8_t>(userData.size(), 0xFF));
            s.setText(Text::txtDownFile, userFile);
            ui::frmMain window(s, mainDialog);  // a window of its own: Yes ends it for good
            int quitsHere = 0;
            window.requestQuit = [&] { ++quitsHere; };
            window.schedule = [](int, const std::function<void()>&) {};
            window.show();
            auto click = [&window](const char* button) {
                window.findChild<QAbstractButton*>(QString::fromLatin1(button))->click();
            };
            click("btnComm");
            click("btnAlog");
            ASSERT_TRUE(s.loaderRunning());
            if (name != "btnErase")
                click("btnErase");
            if (name == "btnVerify")
                click("btnDownUSer");

            QStringList asked;
            window.confirmStop = [&](const QString& question) {
                asked << question;
                return yes;
            };
            const int cancelled = logCount("Operation cancelled");
            bool closed = !yes;
            during(0.05, [&] { closed = window.close(); });
            click(c.button);

            EXPECT_EQ(asked, QStringList{c.question});
            EXPECT_EQ(closed, yes);
            EXPECT_EQ(quitsHere, yes ? 1 : 0);
            EXPECT_EQ(logCount("Operation cancelled") - cancelled, yes ? 1 : 0);
            if (name == "btnDownUSer") {
                EXPECT_EQ(t.flash(0x8000, userData.size()) == userData, !yes);
            }
            if (s.portOpen())
                s.runExclusive([this] { ops::btnComm_Click(s); });
        }
    }
}
