#pragma once

#include "LoaderFixture.h"
#include "WindowFixture.h"
#include "session/SettingsStore.h"
#include "ui/MainWindow.h"
#include "ui/WizardWindow.h"

#include <QAbstractButton>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

// The wizard's messages as the user reads them, written out here so that
// a wrong piece, blank or line end in the program shows.
namespace wizard_text {
inline const QString Instructions = QStringLiteral(
    "This Utility will re-program the Flash memory on \r\n"
    "the Pelion and other 68HC908GP32 products\r\n"
    "To Start, \r\n"
    "- Turn Off Unit\r\n"
    "- Select Pgm (On Pelion Slide Pgm/Run switch \r\n"
    "   on top of unit to the left)\r\n"
    "   On other types of targets select monitor mode\r\n"
    "- Select the Serial Port Connected to Unit\r\n"
    "- Select the File (usually a .s19 file)  to Download\r\n"
    "- Turn On Unit\r\n"
    "- Press Next\r\n");
inline const QString Starting = QStringLiteral("OK Getting Started \r\n Ok Opening Port");
inline const QString PortProblem = QStringLiteral(
    "OK There was a problem Getting Started \r\n"
    " Try turning off the power wait a few seconds and then turning on the power and \r\n"
    "then select next");
// Port problem with the line that says why the port did not open.
inline QString portProblemBecause(const QString& why) { return PortProblem + QStringLiteral("\r\n") + why; }
inline const QString Loading = QStringLiteral("Good, Now Loading  Algorithm  \r\n Please Wait");
inline const QString NotStarted = QStringLiteral(
    "OK There was a strange problem Getting Started \r\n"
    "Looks the the algorithm did not get started\r\n"
    "Try turning off and on the power and \r\n"
    "then clicking next");
inline const QString NoHandshake = QStringLiteral(
    "OK There was a strange problem Getting Started \r\n"
    "Looks the the algorithm got loaded but not started\r\n"
    "Try turning off and on the power and \r\n"
    "then clicking next");
inline const QString Erasing = QStringLiteral("Ok Erase Flash  \r\n Please Wait");
inline const QString ErasedWhileSecured = QStringLiteral(
    "OK, We just cleaned out the flash\r\n"
    "But We are not unloaded (secure), Thats ok though\r\n"
    "Now turn off and on the power and \r\n"
    "then click next");
inline const QString Programming
    = QStringLiteral("Ok Starting Programmming  \r\n This could take a few minutes\r\nPlease Wait");
inline const QString Programmed = QStringLiteral(
    "Ok Looks Like its programmed \r\n"
    " You may want to verify\r\n"
    "Or Click Next to Start Again\r\n"
    "Remember to Turn off the power and slide the Pgm/Run to the right");
inline const QString ProgrammingProblem = QStringLiteral(
    "OK There was a problem with the programming\r\n"
    "Check the status box in expert mode for more information\r\n");
inline const QString Verifying = QStringLiteral("Ok Starting Verify \r\n This could take a few minutes\r\nPlease Wait");
inline const QString Verified = QStringLiteral(
    "Ok Looks Like it Verified OK \r\n"
    " You may want to verify\r\n"
    "Or Click Next to Start Programming Again\r\n"
    "Remember to Turn off the power and slide the Pgm/Run to the right");
inline const QString ReadProblem = QStringLiteral(
    "OK There was a problem reading the download file\r\n"
    "Check the status box in expert mode for more information\r\n");
inline const QString VerifyProblem = QStringLiteral(
    "OK There was a problem with the verify\r\n"
    "Check the status box in expert mode for more information\r\n");
}  // namespace wizard_text

// The wizard over a session on the in-process virtual target, with the
// main window beside it (to see what reaches it), the algorithm and a small
// user file in a temporary folder, and the settings in memory.
class WizardTest : public ::testing::Test {
public:
    WizardTest()
    {
        s.setProgramDir(dir.path());
        algorithmFile = file("Fp4.SX", "S10B00A8A655B740A655B74068\r\n");
        for (int i = 0; i < 100; ++i)
            userData.push_back(std::uint8_t(i * 7 + 3));
        userFile = file("user.s19", testing_support::s19(0x8000, userData));
        settings.values[session::Key::Filename] = userFile;
        main.requestQuit = [this] { ++quits; };
        main.schedule = [](int, const std::function<void()>&) {};  // no wizard without an activation here
    }

    int stopQuestions = 0;              // "Stop ...?" asked
    QStringList questions;              // what each asked
    bool stopAnswer = true;             // and answered Yes
    std::function<void()> whileAsking;  // runs while the question is open

    QString file(const char* name, const QByteArray& content)
    {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return f.fileName();
    }

    // A fresh wizard, shown; every message it shows is recorded.
    void open()
    {
        wizard = std::make_unique<ui::frmWizard>(s, dialog);
        wizard->requestQuit = [this] { ++quits; };
        wizard->confirmStop = [this](const QString& question) {
            ++stopQuestions;
            questions << question;
            if (whileAsking)
                whileAsking();
            return stopAnswer;
        };
        shown = QStringList{wizard->message()};
        watchMessages(*wizard);
        wizard->show();
    }

    // Records each message of `w` as the user sees it; the text area must
    // show the same lines.
    void watchMessages(ui::frmWizard& w)
    {
        auto* box = w.findChild<QPlainTextEdit*>(QStringLiteral("txtMainBox"));
        QObject::connect(box, &QPlainTextEdit::textChanged, &w, [this, &w, box] {
            if (!shown.isEmpty() && shown.last() == w.message())
                return;
            shown << w.message();
            EXPECT_EQ(box->toPlainText(), QString(w.message()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        });
    }

    template <class W = QWidget>
    W* control(const char* name) const
    {
        W* w = wizard->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    template <class W = QWidget>
    W* mainControl(const char* name)
    {
        W* w = main.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    void click(const char* name) { control<QAbstractButton>(name)->click(); }

    // Runs `fn` inside whatever waits on the clock `seconds` from now.
    void during(double seconds, std::function<void()> fn)
    {
        t.clock().schedule(t.clock().now() + sim::Cycles(seconds * double(sim::CyclesPerSecond)), std::move(fn));
    }

    int logCount(const QString& message) const { return int(testing_support::messages(s.log()).count(message)); }

    QTemporaryDir dir;
    sim::InProcessTarget t;
    testing_support::MemorySettings settings;
    session::Session s{t.port(), t.clock(), settings};
    CannedDialog mainDialog;
    ui::frmMain main{s, mainDialog};
    CannedDialog dialog;  // the wizard's
    std::unique_ptr<ui::frmWizard> wizard;
    QStringList shown;  // the messages shown, in order
    QString algorithmFile;
    QString userFile;
    std::vector<std::uint8_t> userData;  // at $8000
    int quits = 0;
};
