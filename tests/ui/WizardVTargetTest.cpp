// A whole wizard run through hc08-vtarget on a pseudo-terminal, with the
// real QSerialPort layer and the Qt event loop: Next, then Verify.
#include "LoaderFixture.h"
#include "VTarget.h"
#include "WizardFixture.h"
#include "link/QtEventPump.h"
#include "link/QtSerialPort.h"

namespace text = wizard_text;

TEST(WizardOnAPty, NextProgramsTheTargetAndVerifyFindsTheFile)
{
    QTemporaryDir dir;
    const QString flashFile = dir.filePath(QStringLiteral("flash.bin"));
    testing_support::VTarget target({"--flash", flashFile, "--loader-model"}, true);
    ASSERT_TRUE(target.ok());

    QFile algorithm(dir.filePath(QStringLiteral("Fp4.SX")));
    ASSERT_TRUE(algorithm.open(QIODevice::WriteOnly));
    algorithm.write("S10B00A8A655B740A655B74068\r\n");
    algorithm.close();
    // A small file keeps the run short: two rows and the reset vector.
    const std::vector<std::uint8_t> data = {0x45, 0x00, 0x50, 0x94, 0xA6, 0x5A, 0xB7, 0x40, 0x20, 0xFE};
    QFile user(dir.filePath(QStringLiteral("hello.s19")));
    ASSERT_TRUE(user.open(QIODevice::WriteOnly));
    user.write(testing_support::s19(0x8000, data) + testing_support::s19(0x8040, data)
               + testing_support::s19(0xFFFE, {0x80, 0x00}));
    user.close();

    const auto port = serial::makeQtSerialPort();
    serial::QtEventPump pump;
    testing_support::MemorySettings settings;
    settings.values[session::Key::Serial] = target.path();
    settings.values[session::Key::Filename] = user.fileName();
    session::Session s(*port, pump, settings);
    s.setProgramDir(dir.path());
    CannedDialog dialog;
    ui::frmWizard wizard(s, dialog);
    wizard.show();
    auto next = wizard.findChild<QAbstractButton*>(QStringLiteral("btnNext"));
    auto verify = wizard.findChild<QAbstractButton*>(QStringLiteral("btnVerify"));
    const auto log = [&s] { return testing_support::messages(s.log()).join('\n').toStdString(); };

    next->click();
    ASSERT_EQ(wizard.message(), text::Programmed) << log();
    ASSERT_TRUE(verify->isVisible());
    verify->click();
    EXPECT_EQ(wizard.message(), text::Verified) << log();
    EXPECT_EQ(s.text(session::Text::lblVfy), "OK");
    ASSERT_TRUE(s.runExclusive([&s] { ops::btnComm_Click(s); }));  // closes the port

    target.stop();
    EXPECT_EQ(target.errors(), QString());  // no breach of the target's rules, the monitor's timing included
    QFile flash(flashFile);
    ASSERT_TRUE(flash.open(QIODevice::ReadOnly));
    const QByteArray bytes = flash.readAll();
    ASSERT_EQ(bytes.size(), 0x8000);
    EXPECT_EQ(bytes.mid(0, int(data.size())), QByteArray(reinterpret_cast<const char*>(data.data()), int(data.size())));
    EXPECT_EQ(bytes.mid(0x40, int(data.size())), bytes.mid(0, int(data.size())));
    EXPECT_EQ(bytes.mid(0x7FFE, 2), QByteArray("\x80\x00", 2));
}
