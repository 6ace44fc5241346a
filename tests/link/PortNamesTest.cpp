#include "link/PortNames.h"

#include <gtest/gtest.h>

namespace {

TEST(PortNames, NumberNamesThePlatformsPortAndOtherTextIsADevice)
{
    struct Case {
        const char* text;
        const char* device;
    };
    const Case cases[] = {
#ifdef Q_OS_WIN
        {"1", "COM1"}, {"16", "COM16"}, {"20", "COM20"},
#else
        {"1", "/dev/ttyS0"}, {"16", "/dev/ttyS15"}, {"20", "/dev/ttyS19"},
#endif
        {"/dev/ttyUSB0", "/dev/ttyUSB0"}, {"0", "0"}, {" 3", " 3"}, {"abc", "abc"}, {"", ""},
    };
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
