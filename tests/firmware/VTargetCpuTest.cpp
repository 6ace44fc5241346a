// hc08dl-cli programming and verifying through hc08-vtarget on a
// pseudo-terminal, with the target executing the downloaded Fp4.SX on its
// CPU core (its default) and the algorithm file taken from beside the
// programs, where the build put it.
#include "FirmwareFiles.h"
#include "QtPrinters.h"
#include "UserFiles.h"
#include "VTarget.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "part/Part.h"

#include <algorithm>
#include <optional>
#include <random>

using testing_support::VTarget;

namespace {

// The rate of the last log line that moved the line, or kept it, at one.
std::optional<int> lastLineRate(const QString& log)
{
    static const QRegularExpression moved(
        QStringLiteral("(?:Line at|Line back at|going on at|The loader stays at) (\\d+)(?: baud)?$"),
        QRegularExpression::MultilineOption);
    std::optional<int> rate;
    for (auto m = moved.globalMatch(log); m.hasNext();)
        rate = m.next().captured(1).toInt();
    return rate;
}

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
    target.start(VTarget::binary(QStringLiteral("hc08-vtarget")),
                 {"--flash", flashFile, "--fault", "garble-after-rate"});
    ASSERT_TRUE(target.waitForReadyRead(10000));
    const QString port = QString::fromLocal8Bit(target.readLine()).trimmed();

    QProcess cli;
    cli.start(VTarget::binary(QStringLiteral("hc08dl-cli")), {"--port", port, "program", user, "--verify"});
    ASSERT_TRUE(cli.waitForFinished(280000));
    const QString log = QString::fromLocal8Bit(cli.readAllStandardError());
    EXPECT_EQ(cli.exitCode(), 0) << log.toStdString();
    const QString out = QString::fromLocal8Bit(cli.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith("programmed and verified")) << log.toStdString();
    // At whatever rate the run ended: on a busy machine one answer late at
    // the fast rate moves it to the monitor's. The closing line names the
    // rate the log last put the line at.
    const auto rate = lastLineRate(log);
    ASSERT_TRUE(rate) << log.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("(checked protocol, %1 baud)").arg(*rate)))
        << out.toStdString() << log.toStdString();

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
                         [](const auto& test) { return test.param.name; });

// An S-record file of random bytes over every range where `p` takes data,
// 32 bytes a record; FLBPR stays erased, so that nothing is protected.
QByteArray randomImageOf(const part::Part& p, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray text;
    for (const part::Range& r : part::loadRanges(p)) {
        for (int a = r.first; a <= r.last; a += 32) {
            const int n = std::min(32, r.last - a + 1);
            QByteArray body;
            body.append(char(n + 3)).append(char(a >> 8)).append(char(a & 0xFF));
            for (int k = 0; k < n; ++k)
                body.append(char(a + k == p.flbpr ? 0xFF : random() & 0xFF));
            unsigned sum = 0;
            for (char c : body)
                sum += std::uint8_t(c);
            text += "S1" + body.toHex().toUpper() + QByteArray::number(~sum & 0xFF, 16).rightJustified(2, '0').toUpper()
                    + "\n";
        }
    }
    return text + "S9030000FC\n";
}

class VTargetCpuPart : public VTargetCpu { };

// Each part with the CPU core (the target's default) and the behavioural loader.
std::vector<std::pair<const part::Part*, QString>> partsAndModels()
{
    std::vector<std::pair<const part::Part*, QString>> out;
    for (const part::Part& p : part::Parts)
        for (const QString& model : {QString(), QStringLiteral("--loader-model")})
            out.emplace_back(&p, model);
    return out;
}

// Every part of the table end to end, by its name on both sides and with
// both target models: a random image over its whole flash and vectors ends
// verified, and the target's flash file is what `image` writes of the same
// file.
TEST_F(VTargetCpuPart, EveryPartIsProgrammedOverItsWholeFlashAsImageWritesIt)
{
    for (const auto& [p, model] : partsAndModels()) {
        SCOPED_TRACE(std::string(p->name) + " " + model.toStdString());
        const QString name = QString::fromLatin1(p->name);
        const QString user = write(name + QStringLiteral(".s19"), randomImageOf(*p, 33));
        const QString flashFile = dir.filePath(name + model + QStringLiteral("-flash.bin"));  // a fresh target each
        const QString wanted = dir.filePath(name + QStringLiteral("-image.bin"));

        QProcess image;
        image.start(VTarget::binary(QStringLiteral("hc08dl-cli")), {"--part", name, "image", user, wanted});
        ASSERT_TRUE(image.waitForFinished(60000));
        ASSERT_EQ(image.exitCode(), 0) << image.readAllStandardError().toStdString();

        QProcess target;
        QStringList targetArgs{"--part", name, "--flash", flashFile};
        if (!model.isEmpty())
            targetArgs << model;
        target.start(VTarget::binary(QStringLiteral("hc08-vtarget")), targetArgs);
        ASSERT_TRUE(target.waitForReadyRead(10000));
        const QString port = QString::fromLocal8Bit(target.readLine()).trimmed();
        QProcess cli;
        cli.start(VTarget::binary(QStringLiteral("hc08dl-cli")), {"--part", name, "--port", port, "program", user});
        ASSERT_TRUE(cli.waitForFinished(280000));
        EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
        target.terminate();
        ASSERT_TRUE(target.waitForFinished(10000));
        EXPECT_EQ(QString::fromLocal8Bit(target.readAllStandardError()), QString());

        const QByteArray flash = firmware_test::readAll(flashFile);
        EXPECT_EQ(flash.size(), p->imageWindow.size());
        EXPECT_TRUE(flash == firmware_test::readAll(wanted)) << "the flash differs from image's output";
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
