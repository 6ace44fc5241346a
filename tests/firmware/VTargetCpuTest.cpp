// hc08dl-cli programming and verifying through hc08-vtarget on a
// pseudo-terminal, with the target executing the downloaded Fp4.SX on its
// CPU core (its default) and the algorithm file taken from beside the
// programs, where the build put it.
#include "FirmwareFiles.h"
#include "UserFiles.h"
#include "VTarget.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::VTarget;

namespace {

class VTargetCpu : public ::testing::TestWithParam<firmware_test::UserFile> {
protected:
    QString write(const QString& name, const QByteArray& content)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return f.fileName();
    }

    QTemporaryDir dir;
};

TEST_P(VTargetCpu, TheCommandLineProgramsAndVerifiesWithTheExecutedLoader)
{
    const QByteArray userFile = GetParam().content;
    if (userFile.isEmpty())
        GTEST_SKIP() << "sdcc was not found at configure time";
    const QString user = write(QStringLiteral("user.s19"), userFile);
    const QString flashFile = dir.filePath(QStringLiteral("flash.bin"));

    QProcess target;
    target.start(VTarget::binary(QStringLiteral("hc08-vtarget")), {"--flash", flashFile});
    ASSERT_TRUE(target.waitForReadyRead(10000));
    const QString port = QString::fromLocal8Bit(target.readLine()).trimmed();

    QProcess cli;
    cli.start(VTarget::binary(QStringLiteral("hc08dl-cli")), {"--port", port, "program", user, "--verify"});
    ASSERT_TRUE(cli.waitForFinished(280000));
    const QString log = QString::fromLocal8Bit(cli.readAllStandardError());
    EXPECT_EQ(cli.exitCode(), 0) << log.toStdString();
    const QByteArray out = cli.readAllStandardOutput();
    EXPECT_TRUE(out.startsWith("programmed and verified")) << log.toStdString();
    // Unpaced, the target still waits for the host's sync after the speed switch.
    EXPECT_TRUE(out.contains("(checked protocol, 57600 baud)")) << out.toStdString() << log.toStdString();

    target.terminate();
    ASSERT_TRUE(target.waitForFinished(10000));
    // The target reports every flash violation and CPU halt here.
    EXPECT_EQ(QString::fromLocal8Bit(target.readAllStandardError()), QString());

    const QByteArray flash = firmware_test::readAll(flashFile);
    ASSERT_EQ(flash.size(), 0x8000);
    const auto expected = firmware_test::flashImage(userFile);
    for (int i = 0; i < 0x8000; ++i) {
        const bool neverProgrammed = i >= 0x7FC0 && i <= 0x7FDB;
        ASSERT_EQ(std::uint8_t(flash[i]), neverProgrammed ? 0xFF : expected[std::size_t(i)]) << std::hex << 0x8000 + i;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, VTargetCpu, ::testing::ValuesIn(firmware_test::userFiles()),
                         [](const auto& info) { return info.param.name; });

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
