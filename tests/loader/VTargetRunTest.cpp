// The same runs through hc08-vtarget on a pseudo-terminal, with the real
// QSerialPort layer and the Qt event loop.
#include "LoaderFixture.h"
#include "LogText.h"
#include "SessionFixture.h"
#include "VTarget.h"
#include "link/QtEventPump.h"
#include "link/QtSerialPort.h"
#include "loader/Operations.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <random>

using session::Text;
using testing_support::VTarget;

namespace {

// Connects a session to a VTarget: start() launches it on a flash file in the temporary folder and
// puts its path into cmbSer, and a click on btnComm then opens the port. Tests close the port and
// call stop() before they look at errors() or the flash file.
class VTargetRun : public ::testing::Test, public testing_support::ProgrammingRun {
protected:
    void start(const QStringList& extra = {})
    {
        // On a second call the new target is made before the old one is released, and both use the
        // same flash file, so the caller stops the old one first.
        target = std::make_unique<VTarget>(QStringList{"--flash", flashFile()} + extra, true);
        ASSERT_TRUE(target->ok());
        s.setText(Text::cmbSer, target->path());
        s.setProgramDir(dir.path());
        settings.values[session::Key::Classic] = QStringLiteral("1");  // the classic loader's runs
    }

    QString flashFile() const { return dir.filePath(QStringLiteral("flash.bin")); }

    void click(void (*op)(session::Session&))
    {
        ASSERT_TRUE(s.runExclusive([&] { op(s); }));
    }
    void programNow() { programOn(s); }
    QStringList logged() const { return testing_support::messages(s.log()); }

    // The order matters: the session refers to the port, pump and settings declared before it, and
    // target, being last, is destroyed first.
    QTemporaryDir dir;
    std::unique_ptr<serial::SerialPort> port = serial::makeQtSerialPort();
    serial::QtEventPump pump;
    testing_support::MemorySettings settings;
    session::Session s{*port, pump, settings};
    std::unique_ptr<VTarget> target;
};

TEST_F(VTargetRun, EntryAndDump)
{
    start();
    click(ops::btnComm_Click);
    EXPECT_EQ(logged(), (QStringList{"Port Open", "Sending Security all FFs", "Security Ok - 40"}));
    EXPECT_EQ(s.text(Text::lblSecure), "UNLOCK");
    s.setText(Text::txtAddrs, QStringLiteral("8000"));
    // The count is decimal: 20 bytes make one line of 16 and one of 4.
    s.setText(Text::cmbBytes, QStringLiteral("20"));
    click(ops::btnRead_Click);
    // The first three lines come from connecting. The address typed as hex 8000 is logged in
    // decimal, 32768, and the second line is 16 further.
    EXPECT_EQ(logged().mid(3),
              (QStringList{"32768-" + QString("FF ").repeated(16), "32784- " + QString("FF ").repeated(4)}));
    // With the port open this click closes it, so the target sees the end of the session before it
    // is stopped.
    click(ops::btnComm_Click);
    // The target reports every breach of its rules, the monitor's one bit
    // of quiet line after each of its bytes among them.
    target->stop();
    EXPECT_EQ(target->errors(), QString());
}

TEST_F(VTargetRun, FullProgrammingAndVerify)
{
    start({"--loader-model"});
    QFile alg(dir.filePath(QStringLiteral("Fp4.SX")));
    ASSERT_TRUE(alg.open(QIODevice::WriteOnly));
    // One record with 8 bytes for $00A8: the count $0B is 2 address bytes, 8 data bytes and the
    // checksum.
    alg.write("S10B00A8A655B740A655B74068\r\n");
    alg.close();

    std::mt19937 random(7);
    std::vector<std::uint8_t> image(0x8000);
    for (auto& b : image)
        b = std::uint8_t(random());
    // Has to come before the S-records are made: random data at $FFC0 to $FFDB or where there is
    // no flash would have the whole file refused.
    testing_support::blankWhereNoFlash(image);
    QFile user(dir.filePath(QStringLiteral("user.s19")));
    ASSERT_TRUE(user.open(QIODevice::WriteOnly));
    user.write(testing_support::s19(0x8000, image, "\n"));
    user.close();
    s.setText(Text::txtDownFile, user.fileName());

    // The order is fixed: the port must be open for the download, the algorithm must run before
    // the handshake and the erase, and the erase comes before the programming.
    click(ops::btnComm_Click);
    click(ops::btnAlog_Click);
    ASSERT_EQ(s.text(Text::lblAlogStat), "Running");
    click(ops::btnHand_Click);
    ASSERT_EQ(s.text(Text::lblHandOK), "OK");
    click(ops::btnErase_Click);
    programNow();
    ASSERT_TRUE(programmed()) << logged().join('\n').toStdString();
    click(ops::btnVerify_Click);
    EXPECT_EQ(s.text(Text::lblVfy), "OK") << logged().join('\n').toStdString();
    click(ops::btnComm_Click);

    // Stopped before the flash file is read, so the comparison sees its final content.
    target->stop();
    EXPECT_EQ(target->errors(), QString());
    QFile flash(flashFile());
    ASSERT_TRUE(flash.open(QIODevice::ReadOnly));
    const QByteArray bytes = flash.readAll();
    ASSERT_EQ(bytes.size(), 0x8000);
    for (int i = 0; i < 0x8000; ++i) {
        // File offsets, $8000 below the addresses: $7FC0 to $7FDB is $FFC0 to $FFDB.
        const bool neverProgrammed = i >= 0x7FC0 && i <= 0x7FDB;
        ASSERT_EQ(std::uint8_t(bytes[i]), neverProgrammed ? 0xFF : image[std::size_t(i)]) << i;
    }
}

// --no-vtst: block protection holds, in both modes; the classic erase
// reads FLBPR back and reports the erase failed, and the flash file keeps
// what it held.
TEST_F(VTargetRun, WithoutTheHighVoltageOnIrqAProtectedFlashIsNotErased)
{
    // Both modes download this same algorithm file.
    ASSERT_TRUE(QFile::copy(VTarget::binary(QStringLiteral("Fp4.SX")), dir.filePath(QStringLiteral("Fp4.SX"))));
    for (const char* mode : {"--loader-model", "--cpu"}) {
        SCOPED_TRACE(mode);
        QByteArray flash(0x8000, char(0xFF));
        // A byte at $8000 that an erase would turn into $FF; without it an erase of that area
        // would go unnoticed.
        flash[0] = char(0x12);
        flash[0x7F7E] = char(0xFE);  // FLBPR: $FF00-$FFFF protected
        QFile f(flashFile());
        // Written anew for each mode and before start(), so the target begins with the protected
        // content.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(flash);
        f.close();
        start({mode, "--no-vtst"});
        click(ops::btnComm_Click);
        click(ops::btnAlog_Click);
        ASSERT_EQ(s.text(Text::lblAlogStat), "Running");
        // Starts as Ok, so Refused can come only from the call. loader::erase() is called directly
        // because a click does not hand back its outcome.
        session::Outcome erased = session::Outcome::Ok;
        ASSERT_TRUE(s.runExclusive([&] { erased = loader::erase(s); }));
        EXPECT_EQ(erased, session::Outcome::Refused);
        EXPECT_EQ(logged().last(),
                  "Erase failed: FLBPR at FF7E reads FE, the flash is block protected and was not "
                  "erased (enter monitor mode with the high voltage on IRQ)");
        click(ops::btnComm_Click);
        // Ends this mode's target before its file is read and before the next pass starts another
        // one on the same file.
        target->stop();
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The whole 32 KB are compared, so a partial erase or a changed FLBPR would fail too.
        EXPECT_EQ(f.readAll(), flash);
        f.close();
        // The CPU-level flash controller says that the loader's high voltage
        // was refused; nothing else is reported.
        const QStringList errors = target->errors().split('\n', Qt::SkipEmptyParts);
        // With --loader-model the list is empty and the loop checks nothing; the comparison below
        // it makes sure of that.
        for (const QString& line : errors)
            EXPECT_TRUE(line.contains("HVEN stays clear")) << line.toStdString();
        // Works in both directions: --loader-model must report nothing, and --cpu must report at
        // least one line.
        EXPECT_EQ(errors.isEmpty(), QString(mode) == "--loader-model");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // The event loop behind the serial port needs an application object, so it is created before
    // the tests run and lives until they have ended.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
