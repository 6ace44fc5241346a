// An FTDI adapter's latency timer, on a folder that imitates
// /sys/bus/usb-serial/devices.
#include "link/LatencyTimer.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifdef __linux__

namespace {

// A fake sysfs folder with one device, ttyUSB0, whose timer holds `value`
// (no timer file at all when empty).
class FakeSysfs {
public:
    explicit FakeSysfs(const QByteArray& value, bool writable = true)
    {
        QDir(dir.path()).mkpath("ttyUSB0");
        if (value.isEmpty())
            return;
        QFile f(timerFile());
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(value + "\n");
        f.close();
        if (!writable)
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    QString root() const { return dir.path(); }
    QString timerFile() const { return dir.path() + "/ttyUSB0/latency_timer"; }
    QByteArray timer() const
    {
        QFile f(timerFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("<none>");
    }

    QTemporaryDir dir;
};

TEST(LatencyTimer, SetTo1MsForTheRunAndPutBackAtRestore)
{
    FakeSysfs sysfs("16");
    serial::LatencyTimer timer(sysfs.root());
    const auto r = timer.lower("/dev/ttyUSB0");
    EXPECT_TRUE(r.set);
    EXPECT_EQ(r.note, "Latency timer of ttyUSB0 set to 1 ms (was 16 ms)");
    EXPECT_EQ(sysfs.timer(), "1");
    timer.restore();
    EXPECT_EQ(sysfs.timer(), "16");
    timer.restore();  // a second restore changes nothing
    EXPECT_EQ(sysfs.timer(), "16");
}

TEST(LatencyTimer, PutBackWhenTheTimerObjectGoesAndBeforeTheNextDevice)
{
    FakeSysfs sysfs("16");
    {
        serial::LatencyTimer timer(sysfs.root());
        ASSERT_TRUE(timer.lower("/dev/ttyUSB0").set);
        // Another device: the first one's timer is put back first.
        EXPECT_FALSE(timer.lower("/dev/ttyUSB9").set);
        EXPECT_EQ(sysfs.timer(), "16");
        ASSERT_TRUE(timer.lower("/dev/ttyUSB0").set);
    }
    EXPECT_EQ(sysfs.timer(), "16");
}

TEST(LatencyTimer, TimersThatCannotBeSetAreLeftAsTheyAre)
{
    struct Case {
        const char* name;
        QByteArray value;
        bool writable;
        bool set;
        QString note;
        QByteArray after;
    };
    // clang-format off
    const Case cases[] = {
        {"read-only", "16", false, false, "Latency timer of ttyUSB0 stays at 16 ms - read-only", "16"},
        {"no timer (not FTDI)", "", true, false, "", "<none>"},
        {"already 1 ms", "1", false, true, "Latency timer of ttyUSB0 is 1 ms", "1"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSysfs sysfs(c.value, c.writable);
        serial::LatencyTimer timer(sysfs.root());
        const auto r = timer.lower("/dev/ttyUSB0");
        EXPECT_EQ(r.set, c.set);
        EXPECT_EQ(r.note, c.note);
        EXPECT_EQ(sysfs.timer(), c.after);
        timer.restore();
        EXPECT_EQ(sysfs.timer(), c.after);
    }
}

TEST(LatencyTimer, StableNamesAreFollowedToTheirTty)
{
    QTemporaryDir dev;
    QDir(dev.path()).mkpath("serial/by-id");
    QFile(dev.path() + "/ttyUSB3").open(QIODevice::WriteOnly);
    const QString link = dev.path() + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0";
    ASSERT_TRUE(QFile::link("../../ttyUSB3", link));
    EXPECT_EQ(serial::ttyName(link), "ttyUSB3");
    EXPECT_EQ(serial::ttyName("/dev/ttyUSB7"), "ttyUSB7");  // no such device: the name as given
}

}  // namespace

#endif
