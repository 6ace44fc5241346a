// The status log list follows the log: each line appended, the newest
// selected and in view, the oldest trimmed in one batch; the level options.
#include "HostPrinters.h"
#include "WindowFixture.h"

#include <QListWidget>
#include <QRadioButton>
#include <QTest>

using serial::Level;

namespace {

QStringList texts(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// The whole row must lie inside the viewport; a row that is partly scrolled out does not count as
// in view.
bool inView(const QListWidget* list, int row)
{
    return list->viewport()->rect().contains(list->visualItemRect(list->item(row)));
}

}  // namespace

TEST_F(WindowTest, EachLoggedLineIsAppendedSelectedAndBroughtIntoView)
{
    start();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* list = control<QListWidget>("List");
    // Forty lines must be more than the list can show, since row 0 is later expected to be out of
    // view.
    for (int i = 0; i < 40; ++i)
        session->log().PrintMsg(QStringLiteral("line %1").arg(i), serial::Msg::Normal);

    EXPECT_EQ(texts(list), session->log().lines());
    // Only the end is compared, because the log puts text of its own before each message.
    EXPECT_TRUE(list->item(39)->text().endsWith(" :line 39"));
    EXPECT_EQ(list->currentRow(), 39);
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->selectedItems().first(), list->item(39));
    EXPECT_TRUE(inView(list, 39));
    EXPECT_FALSE(inView(list, 0));
}

TEST_F(WindowTest, The2002ndLineTrimsTheHundredOldestFromTheList)
{
    start();
    auto* list = control<QListWidget>("List");
    for (int i = 0; i < 2002; ++i)
        session->log().PrintMsg(QStringLiteral("line %1").arg(i), serial::Msg::Normal);

    ASSERT_EQ(list->count(), 1902);
    EXPECT_EQ(texts(list), session->log().lines());
    EXPECT_TRUE(list->item(0)->text().endsWith(" :line 100"));
    EXPECT_TRUE(list->item(1901)->text().endsWith(" :line 2001"));
    // Right after a trim the list must follow the row the log reports as selected; the next line
    // then makes the last row current again.
    EXPECT_EQ(list->currentRow(), session->log().selected());

    session->log().PrintMsg(QStringLiteral("next"), serial::Msg::Normal);
    EXPECT_EQ(list->count(), 1903);
    EXPECT_EQ(list->currentRow(), 1902);
}

TEST_F(WindowTest, LevelOptionsSetTheLogLevelAndFollowIt)
{
    start();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Normal is checked at start and comes last here, so each click, and each setLevel() in the
    // second loop, is a real change.
    const std::pair<const char*, Level> options[]
        = {{"opt3", Level::All}, {"opt1", Level::None}, {"opt2", Level::Normal}};
    for (const auto& [name, level] : options) {
        QTest::mouseClick(control(name), Qt::LeftButton);
        EXPECT_EQ(session->log().level(), level) << name;
    }
    for (const auto& [name, level] : options) {
        session->log().setLevel(level);
        EXPECT_TRUE(control<QRadioButton>(name)->isChecked()) << name;
    }

    // At level None even a Normal message must leave the list empty.
    QTest::mouseClick(control("opt1"), Qt::LeftButton);
    session->log().PrintMsg(QStringLiteral("dropped"), serial::Msg::Normal);
    EXPECT_EQ(control<QListWidget>("List")->count(), 0);
}
