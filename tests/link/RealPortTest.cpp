// The real port path: QSerialPort on a pseudo-terminal with an echo peer on
// its master side, driven by the Qt event loop.
#include "LogText.h"
#include "Pty.h"
#include "link/ByteExchange.h"
#include "link/LineRate.h"
#include "link/QtEventPump.h"
#include "link/QtSerialPort.h"
#include "part/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// Answers every byte with both echoes; a READ command byte ($4A) also gets
// one data byte ($A5) after its echoes.
class EchoPeer {
public:
    explicit EchoPeer(int fd)
        : fd_(fd)
        , thread_([this] { run(); })
    { }
    ~EchoPeer()
    {
        stop_ = true;
        thread_.join();
    }

private:
    void run()
    {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
                continue;
            unsigned char b = 0;
            if (::read(fd_, &b, 1) != 1)
                continue;
            unsigned char out[3] = {b, b, 0xA5};
            (void)!::write(fd_, out, b == 0x4A ? 3 : 2);
        }
    }

    int fd_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(RealPort, SenditAndGetitThroughAPseudoTerminal)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    EchoPeer peer(pty.master());

    auto port = serial::makeQtSerialPort();
    serial::QtEventPump pump;
    serial::StatusLog log;
    serial::ByteExchange x(*port, pump, log);
    ASSERT_FALSE(port->open(pty.slavePath()).has_value());

    EXPECT_TRUE(x.Sendit(0x4A));
    EXPECT_EQ(x.Getit(), 0xA5);
    EXPECT_TRUE(x.Sendit(0x00));
    EXPECT_GT(x.TimeOutCount(), 0);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
    port->close();
}

#ifdef __linux__
// An FTDI adapter imitated by a pseudo-terminal and a folder in place of
// /sys/bus/usb-serial/devices that holds a latency timer for its tty.
TEST(RealPort, LatencyTimerIsAt1MsWhileOpenAndPutBackAtClose)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    QTemporaryDir sysfs;
    const QString tty = QFileInfo(pty.slavePath()).fileName();
    ASSERT_TRUE(QDir(sysfs.path()).mkpath(tty));
    const QString timerFile = sysfs.path() + "/" + tty + "/latency_timer";
    auto timer = [&] {
        QFile f(timerFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
    };
    {
        QFile f(timerFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("16\n");
    }

    auto port = serial::makeQtSerialPort(sysfs.path());
    for (int round = 0; round < 2; ++round) {
        ASSERT_FALSE(port->open(pty.slavePath()).has_value());
        EXPECT_EQ(timer(), "1");
        const auto tuning = port->tuning();
        EXPECT_TRUE(tuning.latencyTimerSet);
        ASSERT_EQ(tuning.notes.size(), 2);
        // A pseudo-terminal refuses the driver's low-latency flag.
        EXPECT_TRUE(tuning.notes[0].startsWith("Low latency mode not available - ")) << tuning.notes[0].toStdString();
        EXPECT_EQ(tuning.notes[1], "Latency timer of " + tty + " set to 1 ms (was 16 ms)");
        if (round == 0)
            port->close();
        else
            port.reset();  // the program ends with the port open
        EXPECT_EQ(timer(), "16");
    }
}
#endif

TEST(RealPort, UnopenablePortReportsItsReason)
{
    auto port = serial::makeQtSerialPort();
    const auto error = port->open(QStringLiteral("/dev/no-such-serial-device"));
    ASSERT_TRUE(error.has_value());
    EXPECT_GT(error->number, 8000);
    EXPECT_FALSE(error->description.isEmpty());
    EXPECT_FALSE(port->isOpen());
}

TEST(RealPort, ClosedPortFailsWritesAndReadsAsPortErrors)
{
    auto port = serial::makeQtSerialPort();
    const auto w = port->write(0x4A);
    ASSERT_TRUE(w.has_value());
    EXPECT_GT(w->number, 8000);
    const auto r = port->read();
    ASSERT_TRUE(r.error.has_value());
    EXPECT_GT(r.error->number, 8000);
}

TEST(RealPort, DeviceThatGoesAwayEndsTheExchangeAtOnce)
{
    auto pty = std::make_unique<Pty>();
    ASSERT_TRUE(pty->ok());
    auto port = serial::makeQtSerialPort();
    serial::QtEventPump pump;
    serial::StatusLog log;
    serial::ByteExchange x(*port, pump, log);
    ASSERT_FALSE(port->open(pty->slavePath()).has_value());
    pty.reset();  // the device goes away
    EXPECT_FALSE(x.Sendit(0x4A));
    EXPECT_EQ(x.TimeOutCount(), 0);
    EXPECT_LE(log.lines().size(), 5);
    EXPECT_TRUE(log.lines().last().endsWith(" :No Echo from Monitor sending 4A")) << log.lines().last().toStdString();
    port->close();
}

#ifdef __linux__
// The port at the monitor's rate of each clock and at four times it, the
// checked loader's fast rate, standard Bxxx rates or not: the tty reports
// each back as asked (a pseudo-terminal keeps any rate).
TEST(RealPort, TheMonitorsRateOfEachClockAndFourTimesItAreSetAsAsked)
{
    const part::TargetClock clocks[] = {{2'000'000, 512}, {4'000'000, 512}, {4'915'200, 512},
                                        {7'372'800, 512}, {8'000'000, 512}, {16'000'000, 1024}};
    Pty pty;
    ASSERT_TRUE(pty.ok());
    auto port = serial::makeQtSerialPort();
    ASSERT_FALSE(port->open(pty.slavePath()).has_value());
    // A second descriptor of the same tty sees its settings.
    const int fd = ::open(pty.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(serial::lineRate(fd), 9600);
    for (const part::TargetClock& c : clocks) {
        const long monitor = c.monitorPortBaud();
        const long fast = std::lround(4 * c.monitorBaud());
        for (long baud : {monitor, fast}) {
            EXPECT_FALSE(port->setBaudRate(int(baud)).has_value()) << baud;
            EXPECT_EQ(serial::lineRate(fd), baud);
        }
    }
    ::close(fd);
    port->close();
}
#endif

// A rate is kept when the port makes it within 2 %; the refusal names both.
TEST(LineRate, ARateMoreThanTwoPercentOffIsRefusedWithBothRates)
{
    struct Case {
        long asked;
        std::optional<long> made;
        const char* refusal;  // nullptr: kept
    };
    const Case cases[] = {
        {15625, 15625, nullptr},
        {15625, 15937, nullptr},  // +2.0 %
        {15625, 15313, nullptr},  // -2.0 %
        {15625, 16000, "the port cannot make 15625 baud: it runs at 16000 baud, more than 2 % off"},
        {3906, 3800, "the port cannot make 3906 baud: it runs at 3800 baud, more than 2 % off"},
        {9600, std::nullopt, nullptr},  // a driver that does not say
    };
    for (const Case& c : cases) {
        const auto refusal = serial::rateRefusal(c.asked, c.made);
        if (c.refusal)
            EXPECT_EQ(refusal.value_or(QString()).toStdString(), c.refusal);
        else
            EXPECT_FALSE(refusal.has_value()) << refusal->toStdString();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
