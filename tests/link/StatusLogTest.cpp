#include "link/StatusLog.h"
#include "LogText.h"

#include <gtest/gtest.h>

using serial::Level;
using serial::StatusLog;

namespace {

class StatusLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log.setDateFormat(QStringLiteral("dd/MM/yyyy"));
        log.setClock([] { return QDateTime(QDate(2024, 12, 21), QTime(9, 5, 3)); });
    }
    StatusLog log;
};

TEST_F(StatusLogTest, LineIsStampColonMessage)
{
    log.PrintMsg(QStringLiteral("Port Open"), serial::Msg::Normal);
    log.PrintMsg(QString(), serial::Msg::Normal);
    EXPECT_EQ(log.lines(), (QStringList{"21/12/2024 9:05:03 :Port Open", "21/12/2024 9:05:03 :"}));
}

TEST_F(StatusLogTest, HourOfTheAfternoonHasTwoDigits)
{
    log.setClock([] { return QDateTime(QDate(2024, 1, 2), QTime(17, 0, 9)); });
    log.PrintMsg(QStringLiteral("x"), serial::Msg::Normal);
    EXPECT_EQ(log.lines().first(), "02/01/2024 17:00:09 :x");
}

TEST_F(StatusLogTest, LevelFiltersMessages)
{
    struct Case {
        Level level;
        serial::Msg messageLevel;
        bool shown;
    };
    using serial::Msg;
    // clang-format off
    const Case cases[] = {
        {Level::None, Msg::Normal, false}, {Level::None, Msg::Detail, false}, {Level::Normal, Msg::Normal, true},
        {Level::Normal, Msg::Detail, false}, {Level::All, Msg::Normal, true},  {Level::All, Msg::Detail, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        StatusLog fresh;
        fresh.setLevel(c.level);
        fresh.PrintMsg(QStringLiteral("m"), c.messageLevel);
        EXPECT_EQ(fresh.lines().size() == 1, c.shown) << int(c.level) << " " << int(c.messageLevel);
    }
}

TEST_F(StatusLogTest, SwitchingLevelsKeepsTheExistingLines)
{
    log.setLevel(Level::All);
    log.PrintMsg(QStringLiteral("a"), serial::Msg::Detail);
    log.setLevel(Level::None);
    log.PrintMsg(QStringLiteral("b"), serial::Msg::Normal);
    log.setLevel(Level::All);
    log.PrintMsg(QStringLiteral("c"), serial::Msg::Normal);
    EXPECT_EQ(testing_support::messages(log), (QStringList{"a", "c"}));
}

TEST_F(StatusLogTest, NewestLineIsSelected)
{
    log.PrintMsg(QStringLiteral("a"), serial::Msg::Normal);
    log.PrintMsg(QStringLiteral("b"), serial::Msg::Normal);
    EXPECT_EQ(log.selected(), 1);
}

TEST_F(StatusLogTest, The2002ndLineTrimsTheHundredOldest)
{
    int trimmed = 0;
    QObject::connect(&log, &StatusLog::trimmed, [&](int n) { trimmed += n; });
    for (int i = 1; i <= 2001; ++i)
        log.PrintMsg(QString::number(i), serial::Msg::Normal);
    EXPECT_EQ(log.lines().size(), 2001);
    EXPECT_EQ(trimmed, 0);

    log.PrintMsg(QStringLiteral("2002"), serial::Msg::Normal);
    EXPECT_EQ(trimmed, 100);
    EXPECT_EQ(log.lines().size(), 1902);
    EXPECT_TRUE(log.lines().first().endsWith(" :101"));
    EXPECT_TRUE(log.lines().last().endsWith(" :2002"));
    EXPECT_EQ(log.selected(), 1901);  // the newest line stays selected and in view
}

}  // namespace
