// The real port path: QSerialPort on a pseudo-terminal with an echo peer on
// its master side, driven by the Qt event loop.
#include "LogText.h"
#include "Pty.h"
#include "link/ByteExchange.h"
#include "link/QtEventPump.h"
#include "link/QtSerialPort.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
