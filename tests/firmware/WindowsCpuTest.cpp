// The wizard and the expert window, offscreen, programming and verifying the
// whole flash with the committed Fp4.SX executed on the CPU-level target:
// through the checked frames where the file carries them, the classic ones
// where it does not or the expert window keeps them, the same messages,
// captions and enabled states either way.
#include "CpuRunChecks.h"
#include "FirmwareFiles.h"
#include "LoaderFixture.h"
#include "LogText.h"
#include "PartPrinters.h"
#include "SessionFixture.h"
#include "WindowFixture.h"
#include "sim/core/MemoryMap.h"
#include "sim/vtarget/CpuProgram.h"
#include "ui/MainWindow.h"
#include "ui/WizardWindow.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
using session::Text;

// A fresh CPU-level target with the loader FILE and the image as user.s19.
struct OnCpu {
    explicit OnCpu(const QByteArray& loaderFile = firmware_test::readAll(firmware_test::committedLoader()))
    {
        t.setProgramFactory(vtarget::cpuCoreFactory(cpu));
        s.setProgramDir(dir.path());
        write(QStringLiteral("Fp4.SX"), loaderFile);
        s.setText(Text::txtDownFile, write(QStringLiteral("user.s19"), testing_support::s19(0x8000, image, "\n")));
        settings.values[session::Key::Filename] = s.text(Text::txtDownFile);
        settings.values[session::Key::Classic] = QStringLiteral("0");
    }

    QString write(const QString& name, const QByteArray& content)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return f.fileName();
    }

    void expectFlashAndNoViolation()
    {
        firmware_test::expectFlashHolds(t, image);
        firmware_test::expectNoViolation(t, *cpu);
    }

    // Whether the host asked the loader for its fast rate and spoke checked frames:
    // the speed switch and its sync, then the frames, each with its CRC.
    bool spokeCheckedFrames() const
    {
        const Bytes host = t.hostBytes();
        for (std::size_t i = 0; i + 1 < host.size(); ++i)
            if (host[i] == 0xB0 && host[i + 1] == 0x55)
                return true;
        return false;
    }

    QStringList logged() const { return testing_support::messages(s.log()); }

    const Bytes image = firmware_test::randomImage(23, 0x7E00);  // the user flash $8000-$FDFF and the vectors
    std::shared_ptr<vtarget::CpuRunLog> cpu = std::make_shared<vtarget::CpuRunLog>();
    QTemporaryDir dir;
    sim::InProcessTarget t;
    testing_support::MemorySettings settings;
    session::Session s{t.port(), t.clock(), settings};
    CannedDialog dialog;
};

class WindowsOnCpu : public ::testing::Test, public OnCpu { };

// The wizard's Next and Verify as a user clicks them, with the messages it
// shows in order.
struct WizardRun {
    WizardRun(session::Session& s, CannedDialog& dialog)
        : wizard(s, dialog)
    {
        shown << wizard.message();
        QObject::connect(&s.log(), &serial::StatusLog::appended, [this](const QString&) { note(); });
        wizard.show();
        click("btnNext");
        note();
        auto* verify = wizard.findChild<QAbstractButton*>(QStringLiteral("btnVerify"));
        if (verify && verify->isVisibleTo(&wizard))
            click("btnVerify");
        note();
    }
    void note()
    {
        if (shown.last() != wizard.message())
            shown << wizard.message();
    }
    void click(const char* name) { wizard.findChild<QAbstractButton*>(QString::fromLatin1(name))->click(); }

    ui::frmWizard wizard;
    QStringList shown;
};

QStringList wizardMessages(std::initializer_list<flow::WizardMessage> ms)
{
    QStringList out;
    for (flow::WizardMessage m : ms)
        out << flow::wizardText(m);
    return out;
}

using flow::WizardMessage;

// Every message of a Next and a Verify that went well, in order.
QStringList wholeRun()
{
    return wizardMessages({WizardMessage::Instructions, WizardMessage::Starting, WizardMessage::Loading,
                           WizardMessage::Erasing, WizardMessage::Programming, WizardMessage::Programmed,
                           WizardMessage::Verifying, WizardMessage::Verified});
}

TEST_F(WindowsOnCpu, TheWizardProgramsAndVerifies32KThroughTheCheckedFramesAt57600)
{
    const WizardRun run(s, dialog);
    EXPECT_EQ(run.shown, wholeRun()) << logged().join('\n').toStdString();
    expectFlashAndNoViolation();
    EXPECT_TRUE(spokeCheckedFrames());
    EXPECT_TRUE(logged().contains("Programmed (checked protocol, 57600 baud)")) << logged().join('\n').toStdString();
    EXPECT_TRUE(logged().contains("Verified (checked protocol, 57600 baud)"));
    EXPECT_TRUE(logged().contains("Verify OK"));
}

// "Classic frames" ticked in the expert window ("Classic" = 1) keeps the
// wizard on the classic frames too, with the file that carries the checked ones.
TEST_F(WindowsOnCpu, TheWizardKeepsTheClassicFramesWhenTheExpertWindowDoes)
{
    settings.values[session::Key::Classic] = QStringLiteral("1");
    const WizardRun run(s, dialog);
    EXPECT_EQ(run.shown, wholeRun()) << logged().join('\n').toStdString();
    expectFlashAndNoViolation();
    EXPECT_FALSE(spokeCheckedFrames());
    EXPECT_TRUE(logged().contains("Programmed (classic protocol, 9600 baud)")) << logged().join('\n').toStdString();
    EXPECT_TRUE(logged().contains("Verified (classic protocol, 9600 baud)"));
}

// A line that cannot carry 57600 (43 cycles a bit) but does 38400 (64): the
// sync at 57600 does not come, the start frame goes again with 38400's
// parameters, the loader executed on the chip takes the second switch, and
// the run ends at 38400 with the same messages.
TEST_F(WindowsOnCpu, TheWizardFallsBackTo38400WhereTheLineCannotCarry57600)
{
    t.wire().setShortestBit(50);
    const WizardRun run(s, dialog);
    EXPECT_EQ(run.shown, wholeRun()) << logged().join('\n').toStdString();
    expectFlashAndNoViolation();
    EXPECT_TRUE(logged().contains("No sync at 57600 baud, going on at 38400")) << logged().join('\n').toStdString();
    EXPECT_TRUE(logged().contains("Line at 38400 baud"));
    EXPECT_TRUE(logged().contains("Verified (checked protocol, 38400 baud)"));
}

// The clock saved by the expert window reaches the wizard: 9.8304 MHz with
// the divide 1024 is the standard bus, so the target runs it as it is.
TEST_F(WindowsOnCpu, TheWizardRunsAtTheClockTheExpertWindowSaved)
{
    settings.values[session::Key::Clock] = QStringLiteral("9830400");
    settings.values[session::Key::Divide] = QStringLiteral("1024");
    settings.values[session::Key::Always] = QStringLiteral("0");
    CannedDialog mainDialog;
    const ui::frmMain main(s, mainDialog);
    EXPECT_EQ(s.clock(), (part::TargetClock{9'830'400, 1024}));
    const WizardRun run(s, dialog);
    EXPECT_EQ(run.shown, wholeRun()) << logged().join('\n').toStdString();
    expectFlashAndNoViolation();
    EXPECT_TRUE(logged().contains("Line at 57600 baud")) << logged().join('\n').toStdString();
}

class ClassicFileOnCpu : public ::testing::Test, public OnCpu {
protected:
    ClassicFileOnCpu()
        : OnCpu(firmware_test::classicOnly(firmware_test::readAll(firmware_test::committedLoader())))
    { }
};

TEST_F(ClassicFileOnCpu, TheWizardSpeaksTheClassicFramesToALoaderFileWithoutTheSignature)
{
    const WizardRun run(s, dialog);
    EXPECT_EQ(run.shown, wholeRun()) << logged().join('\n').toStdString();
    expectFlashAndNoViolation();
    EXPECT_FALSE(spokeCheckedFrames());
    EXPECT_TRUE(logged().contains("Programmed (classic protocol, 9600 baud)")) << logged().join('\n').toStdString();
}

// The expert window's steps, each clicked as a user does, after each the
// captions and the enabled state of every button.
struct ExpertRun {
    ExpertRun(session::Session& s, CannedDialog& dialog, bool classic)
        : main(s, dialog)
    {
        main.schedule = [](int, const std::function<void()>&) {};  // no wizard at start-up
        auto* keepClassic = main.findChild<QCheckBox*>(QStringLiteral("chkClassic"));
        EXPECT_FALSE(keepClassic->isChecked());
        if (classic)
            keepClassic->click();
        for (const char* name : {"btnComm", "btnDownloadAlog", "btnStack", "btnRunAlog", "btnHand", "btnErase",
                                 "btnDownUSer", "btnVerify"}) {
            auto* b = main.findChild<QAbstractButton*>(QString::fromLatin1(name));
            EXPECT_TRUE(b->isEnabled()) << name;
            b->click();
            QStringList state{QString::fromLatin1(name)};
            for (Text t : {Text::btnComm, Text::lblSecure, Text::lblAlogStat, Text::lblHandOK, Text::lblVfy})
                state << s.text(t);
            for (int i = 0; i < session::ButtonCount; ++i)
                state << (s.enabled(session::Button(i)) ? "on" : "off");
            states << state.join(' ');
        }
    }
    ui::frmMain main;
    QStringList states;
};

TEST_F(WindowsOnCpu, TheExpertWindowProgramsAndVerifies32KThroughTheCheckedFramesWithTheClassicCaptions)
{
    QStringList classicStates;
    QStringList classicLog;
    {
        OnCpu classic;  // a second target, the classic frames kept
        const ExpertRun run(classic.s, classic.dialog, true);
        classic.expectFlashAndNoViolation();
        EXPECT_FALSE(classic.spokeCheckedFrames());
        EXPECT_EQ(classic.settings.values[session::Key::Classic], "1");
        classicStates = run.states;
        classicLog = classic.logged();
    }
    const ExpertRun run(s, dialog, false);
    expectFlashAndNoViolation();
    EXPECT_TRUE(spokeCheckedFrames());
    EXPECT_EQ(settings.values[session::Key::Classic], "0");
    EXPECT_EQ(run.states, classicStates);
    // Each step's own line, in the same order.
    const QStringList steps = {"File Sent Ok", "Handshake ok", "File Read Ok, Starting programming",
                               "File Sent and programmed Ok", "Verify OK"};
    auto stepsIn = [&](const QStringList& log) {
        QStringList found;
        for (const QString& line : log)
            if (steps.contains(line))
                found << line;
        return found;
    };
    EXPECT_EQ(stepsIn(logged()), stepsIn(classicLog)) << logged().join('\n').toStdString();
    for (const QString& step : steps)
        EXPECT_TRUE(classicLog.contains(step)) << step.toStdString();
}

}  // namespace
