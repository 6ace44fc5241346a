#include "link/PortNames.h"
#include "HostPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(PortNames, NumberNamesThePlatformsPortAndOtherTextIsADevice)
{
    struct Case {
        const char* text;
        const char* device;
    };
    // clang-format off
    const Case cases[] = {
#ifdef Q_OS_WIN
        {"1", "COM1"}, {"16", "COM16"}, {"20", "COM20"},
#else
        {"1", "/dev/ttyS0"}, {"16", "/dev/ttyS15"}, {"20", "/dev/ttyS19"},
#endif
        {"/dev/ttyUSB0", "/dev/ttyUSB0"}, {"0", "0"}, {" 3", " 3"}, {"abc", "abc"}, {"", ""},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(serial::portDeviceName(QString::fromLatin1(c.text)), QString::fromLatin1(c.device)) << c.text;
}

TEST(PortNames, ListStartsWithOneToSixteen)
{
    const QStringList items = serial::portListItems();
    ASSERT_GE(items.size(), 16);
    for (int n = 1; n <= 16; ++n)
        EXPECT_EQ(items[n - 1], QString::number(n));
}

}  // namespace

namespace {

TEST(PortNames, StableNamesComeAfterTheNumbersAndBeforeTheDevices)
{
    const QList<serial::PortItem> stable = {{"/dev/serial/by-id/usb-FTDI_A50-if00-port0", "/dev/ttyUSB1"}};
    const QStringList devices = {"/dev/ttyS0", "/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyUSB1"};
    const QList<serial::PortItem> items = serial::arrangePortList(stable, devices);
    ASSERT_EQ(items.size(), 16 + 3);
    EXPECT_EQ(items[15].name, "16");
    EXPECT_EQ(items[16], stable[0]);
    EXPECT_EQ(items[17].name, "/dev/ttyUSB1") << "a device keeps its own name beside its stable one";
    EXPECT_EQ(items[18].name, "/dev/ttyACM0");
    EXPECT_TRUE(items[18].pointsTo.isEmpty());
}

TEST(PortNames, StableNamesAreTheLinksOfTheFolderWithTheDevicesTheyPointTo)
{
    QTemporaryDir dev;
    const QDir root(dev.path());
    ASSERT_TRUE(root.mkpath("serial/by-id"));
    for (const char* device : {"ttyUSB0", "ttyUSB1"}) {
        QFile f(root.filePath(device));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString byId = root.filePath("serial/by-id");
    // udev writes relative links; one that leads nowhere is listed too,
    // the device may be unplugged a moment later anyway.
    ASSERT_TRUE(QFile::link("../../ttyUSB1", byId + "/usb-FTDI_FT232R_A50-if00-port0"));
    ASSERT_TRUE(QFile::link("../../ttyUSB0", byId + "/usb-Prolific_2303-if00-port0"));
    ASSERT_TRUE(QFile::link("../../ttyUSB9", byId + "/usb-Gone-if00-port0"));
    QFile plain(byId + "/README");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));

    // clang-format off
    const QList<serial::PortItem> expected = {
        {byId + "/usb-FTDI_FT232R_A50-if00-port0", root.filePath("ttyUSB1")},
        {byId + "/usb-Gone-if00-port0", root.filePath("ttyUSB9")},
        {byId + "/usb-Prolific_2303-if00-port0", root.filePath("ttyUSB0")},
    };
    // clang-format on
    EXPECT_EQ(serial::stableNames(byId), expected);
    EXPECT_TRUE(serial::stableNames(root.filePath("absent")).isEmpty());
}

}  // namespace

namespace {

// What hc08dl-cli --list-ports prints: the same names as the windows' list,
// the stable ones first, each with the device it opens.
TEST(PortNames, ListingPutsStableNamesFirstAndSaysWhatEachOpens)
{
    const QList<serial::PortItem> stable = {{"/dev/serial/by-id/usb-FTDI_A50-if00-port0", "/dev/ttyUSB1"}};
    const QStringList lines = serial::portListing(serial::arrangePortList(stable, {"/dev/ttyUSB1", "/dev/ttyACM0"}));
    ASSERT_EQ(lines.size(), 3 + 16);
    EXPECT_EQ(lines[0], "/dev/serial/by-id/usb-FTDI_A50-if00-port0 -> /dev/ttyUSB1");
    EXPECT_EQ(lines[1], "/dev/ttyUSB1");
    EXPECT_EQ(lines[2], "/dev/ttyACM0");
#ifdef Q_OS_WIN
    EXPECT_EQ(lines[3], "1 -> COM1");
    EXPECT_EQ(lines[18], "16 -> COM16");
#else
    EXPECT_EQ(lines[3], "1 -> /dev/ttyS0");
    EXPECT_EQ(lines[18], "16 -> /dev/ttyS15");
#endif
}

}  // namespace

namespace {

// --list-ports names only ports that exist: a number whose port is absent,
// a stable name whose device is gone, are left out; order is kept.
TEST(PortNames, OnlyThePresentDevicesAreListed)
{
    const QList<serial::PortItem> stable = {{"/dev/serial/by-id/usb-FTDI_A50-if00-port0", "/dev/ttyUSB1"},
                                            {"/dev/serial/by-id/usb-Gone-if00-port0", "/dev/ttyUSB7"}};
    const QStringList devices = {serial::portDeviceName("1"), "/dev/ttyUSB1", "/dev/ttyACM0"};
    const QList<serial::PortItem> items = serial::arrangePortList(stable, devices);
    struct Case {
        QStringList present;
        QStringList listed;
    };
    // clang-format off
    const Case cases[] = {
        {devices, {"1", stable[0].name, "/dev/ttyUSB1", "/dev/ttyACM0"}},
        {{"/dev/ttyACM0"}, {"/dev/ttyACM0"}},
        {{serial::portDeviceName("3"), "/dev/ttyUSB7"}, {"3", stable[1].name}},
        {{}, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        QStringList listed;
        for (const serial::PortItem& item : serial::presentOnly(items, c.present))
            listed << item.name;
        EXPECT_EQ(listed, c.listed) << c.present.join(' ').toStdString();
    }
}

}  // namespace
