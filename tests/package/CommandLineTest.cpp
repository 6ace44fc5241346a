// hc08dl-cli as a user sets it up: the port from the environment, the list
// of ports, millisecond stamps, a dump of nothing.
#include "CliOptions.h"
#include "QtPrinters.h"
#include "VTarget.h"
#include "link/PortNames.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using testing_support::VTarget;

namespace {

struct Result {
    int status;
    QStringList out;  // lines of standard output
    QStringList err;  // lines of standard error
};

// Runs hc08dl-cli with HC08DL_PORT set to `portVariable` (unset when null).
Result cli(const QStringList& args, const QString& portVariable = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QString::fromLatin1(cli::PortVariable));
    if (!portVariable.isNull())
        env.insert(QString::fromLatin1(cli::PortVariable), portVariable);
    p.setProcessEnvironment(env);
    p.start(VTarget::binary(QStringLiteral("hc08dl-cli")), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    const auto lines = [](const QByteArray& text) {
        return QString::fromLocal8Bit(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    return {p.exitCode(), lines(p.readAllStandardOutput()), lines(p.readAllStandardError())};
}

TEST(CommandLine, ThePortIsTheOptionElseTheVariableElseOne)
{
    struct Case {
        QStringList args;
        QString variable;
        QStringList ports;
    };
    // clang-format off
    const Case cases[] = {
        {{"erase"}, {}, {"1"}},
        {{"erase"}, "", {"1"}},
        {{"erase"}, "/dev/ttyUSB3", {"/dev/ttyUSB3"}},
        {{"-p", "2", "erase"}, "/dev/ttyUSB3", {"2"}},
        {{"-p", "2", "--port", "/dev/ttyACM0", "program", "a.s19"}, "/dev/ttyUSB3", {"2", "/dev/ttyACM0"}},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(cli::parseOptions(c.args, c.variable).ports, c.ports) << c.args.join(' ').toStdString();
}

TEST(CommandLine, HC08DL_PORTNamesThePortAndPOverridesIt)
{
    VTarget target({"--loader-model"});
    ASSERT_TRUE(target.ok());
    Result r = cli({"-l", "none", "dump", "8000", "4"}, target.path());
    EXPECT_EQ(r.status, 0) << r.err.join('\n').toStdString();
    EXPECT_EQ(r.out, QStringList{"8000: FF FF FF FF"});

    // -p wins: the variable's target is not asked.
    r = cli({"-p", "/nonexistent/tty", "dump", "8000", "4"}, target.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.join('\n').contains("/nonexistent/tty")) << r.err.join('\n').toStdString();
}

TEST(CommandLine, ListPortsPrintsOnlyPortsThatExistStableNamesFirstAndOpensNothing)
{
    // A port in the variable is not opened either.
    const Result r = cli({"--list-ports"}, QStringLiteral("/nonexistent/tty"));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.join('\n').toStdString();
    EXPECT_EQ(r.out, serial::portListing(serial::presentOnly(serial::portList(), serial::presentDevices())));
    // Every line names a device that is there: "1 -> /dev/ttyS0", a stable
    // name and the device it points to, or a device.
    const QStringList present = serial::presentDevices();
    for (const QString& line : r.out) {
        const QString device = line.contains(" -> ") ? line.section(" -> ", 1) : serial::portDeviceName(line);
        EXPECT_TRUE(present.contains(device)) << line.toStdString();
    }
}

TEST(CommandLine, MillisecondsStampEveryLogLineToTheMillisecond)
{
    // "<date> 9:05:03.120 :message": the time right before " :".
    const QRegularExpression whole(QStringLiteral(" \\d{1,2}:\\d\\d:\\d\\d :"));
    const QRegularExpression milli(QStringLiteral(" \\d{1,2}:\\d\\d:\\d\\d\\.\\d\\d\\d :"));
    for (const bool ms : {false, true}) {
        VTarget target({"--loader-model"});
        ASSERT_TRUE(target.ok());
        QStringList args{"-p", target.path(), "dump", "8000", "1"};
        if (ms)
            args.prepend(QStringLiteral("--milliseconds"));
        const Result r = cli(args);
        EXPECT_EQ(r.status, 0);
        ASSERT_FALSE(r.err.isEmpty());
        for (const QString& line : r.err)
            EXPECT_TRUE((ms ? milli : whole).match(line).hasMatch()) << ms << " " << line.toStdString();
    }
}

TEST(CommandLine, DumpOfNoBytesIsAUsageError)
{
    for (const char* count : {"0", "00"}) {
        const Result r = cli({"-p", "/nonexistent/tty", "dump", "8000", count});
        EXPECT_EQ(r.status, 2) << count;
        EXPECT_TRUE(r.out.isEmpty());
        ASSERT_FALSE(r.err.isEmpty());
        EXPECT_EQ(r.err.first().toStdString(),
                  "hc08dl-cli: dump needs a hexadecimal address up to FFFF and a decimal count from 1 that stays "
                  "within FFFF");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
