// The target's clock on the command line: --clock, --divide and the rates
// of --baud that follow from them, and a clock refused before any port.
#include "CliOptions.h"
#include "VTarget.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using testing_support::VTarget;

namespace {

struct ClockCase {
    QStringList args;
    long oscHz;
    int divide;
    int baud;  // the checked frames' rate
};

TEST(CliClock, TheClockAndTheRatesOfBaudFollowTheOptions)
{
    // clang-format off
    const ClockCase cases[] = {
        {{}, 4'915'200, 512, 0},  // the fastest the loader takes
        {{"--baud", "9600"}, 4'915'200, 512, 9600},
        {{"--baud", "38400"}, 4'915'200, 512, 38400},
        {{"--baud", "57600"}, 4'915'200, 512, 57600},
        {{"--clock", "8M", "--baud", "62500"}, 8'000'000, 512, 62500},
        {{"--clock", "8M", "--baud", "93023"}, 8'000'000, 512, 93023},  // its bus / 43
        {{"--baud", "15625", "--clock", "8000000"}, 8'000'000, 512, 15625},  // --baud before --clock
        {{"--clock", "7.3728MHz", "--baud", "57600"}, 7'372'800, 512, 57600},  // its bus / 64
        {{"--clock", "2M", "--baud", "3906"}, 2'000'000, 512, 3906},
        {{"--clock", "16M", "--divide", "1024"}, 16'000'000, 1024, 0},
        {{"--clock", "9.8304M", "--divide", "1024", "--baud", "9600"}, 9'830'400, 1024, 9600},
    };
    // clang-format on
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const cli::Options o = cli::parseOptions(c.args + QStringList{"erase"}, "1");
        EXPECT_EQ(o.clock.oscHz, c.oscHz);
        EXPECT_EQ(o.clock.divide, c.divide);
        EXPECT_EQ(o.baud, c.baud);
    }
}

TEST(CliClock, ABadClockDivideOrRateIsAUsageErrorThatSaysWhy)
{
    struct Case {
        QStringList args;
        const char* message;
    };
    // clang-format off
    const Case cases[] = {
        {{"--clock", "fast"}, "--clock needs a frequency such as 4.9152M, 8M or 8000000: fast"},
        {{"--clock", "-8M"}, "--clock needs a frequency such as 4.9152M, 8M or 8000000: -8M"},
        {{"--clock", "8 GHz"}, "--clock needs a frequency such as 4.9152M, 8M or 8000000: 8 GHz"},
        {{"--clock", ""}, "--clock needs a frequency such as 4.9152M, 8M or 8000000: "},
        {{"--clock"}, "--clock needs a value"},
        {{"--divide", "256"}, "--divide is 512 or 1024: 256"},
        {{"--divide", "1024x"}, "--divide is 512 or 1024: 1024x"},
        {{"--clock", "8M", "--baud", "9600"}, "--baud at 8 MHz / 512 is 93023, 62500 or 15625: 9600"},
        {{"--baud", "115200"}, "--baud at 4.9152 MHz / 512 is 57600, 38400 or 9600: 115200"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        std::optional<QString> message;
        try {
            cli::parseOptions(QStringList{"erase"} + c.args, "1");
        } catch (const cli::UsageError& e) {
            message = e.message;
        }
        EXPECT_EQ(message.value_or("(none)").toStdString(), c.message);
    }
}

// A bus the part cannot run at is refused with the range, exit 2, before
// the port is opened: the target hears nothing.
TEST(CliClock, AClockOutsideTheBusRangeIsRefusedBeforeThePortOpens)
{
    struct Case {
        QStringList clock;
        QStringList command;
    };
    const Case cases[] = {
        {{"--clock", "20M"}, {"erase"}},
        {{"--clock", "1M"}, {"program", "user.s19"}},
        {{"--clock", "40M", "--divide", "1024"}, {"verify", "user.s19"}},
        {{"--clock", "20M"}, {"dump", "40", "1"}},  // the monitor's own command too
    };
    QTemporaryDir dir;
    QFile user(dir.filePath(QStringLiteral("user.s19")));
    ASSERT_TRUE(user.open(QIODevice::WriteOnly));
    user.write("S1048000AAD1\r\n");
    user.close();
    for (const Case& c : cases) {
        SCOPED_TRACE((c.clock + c.command).join(' ').toStdString());
        VTarget target({"--loader-model"});
        ASSERT_TRUE(target.ok());
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(VTarget::binary(QStringLiteral("hc08dl-cli")),
                QStringList{"--port", target.path()} + c.clock + c.command);
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 2);
        EXPECT_TRUE(err.contains("the bus must be 1 to 8 MHz (OSC1 2 to 16 MHz with / 512, 4 to 32 MHz with / 1024)"))
            << err.toStdString();
        EXPECT_FALSE(err.contains("Port Open")) << err.toStdString();
    }
}

// Several targets at once: each run gets the clock, and each refuses it.
// A loader file without delay places (the loader of an older release) holds
// counts for the standard bus only: at another clock it is refused before
// the port opens, at the standard clock it is used as it is.
TEST(CliClock, ALoaderFileWithoutDelayPlacesIsRefusedAtAnotherClockBeforeThePortOpens)
{
    QTemporaryDir dir;
    QFile user(dir.filePath(QStringLiteral("user.s19")));
    ASSERT_TRUE(user.open(QIODevice::WriteOnly));
    user.write("S1048000AAD1\r\n");
    user.close();
    // The committed file's S1 records: the classic loader without its places.
    QFile committed(VTarget::binary(QStringLiteral("Fp4.SX")));
    ASSERT_TRUE(committed.open(QIODevice::ReadOnly));
    QFile old(dir.filePath(QStringLiteral("old.SX")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    for (const QByteArray& line : committed.readAll().split('\n'))
        if (!line.startsWith("S2"))
            old.write(line + '\n');
    old.close();
    struct Case {
        QStringList clock;
        int exit;
    };
    const Case cases[] = {{{"--clock", "8M"}, 2}, {{"--clock", "9.8304M", "--divide", "1024"}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock.join(' ').toStdString());
        VTarget target(QStringList{"--loader-model"} + c.clock);
        ASSERT_TRUE(target.ok());
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(VTarget::binary(QStringLiteral("hc08dl-cli")),
                QStringList{"--port", target.path(), "--algorithm", old.fileName()} + c.clock
                    + QStringList{"program", "user.s19"});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), c.exit) << err.toStdString();
        EXPECT_EQ(err.contains("Port Open"), c.exit == 0) << err.toStdString();
        EXPECT_EQ(err.contains("names no places for its delays"), c.exit != 0) << err.toStdString();
    }
}

TEST(CliClock, EveryTargetOfSeveralGetsTheClock)
{
    VTarget first({"--loader-model"});
    VTarget second({"--loader-model"});
    ASSERT_TRUE(first.ok() && second.ok());
    QProcess p;
    p.start(VTarget::binary(QStringLiteral("hc08dl-cli")),
            {"-p", first.path(), "-p", second.path(), "--clock", "20M", "erase"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_EQ(out.count("The clock 20 MHz / 512 gives a bus of 10 MHz"), 2) << out.toStdString();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
