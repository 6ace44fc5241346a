// Small faults of the windows: the log's newest line after the window has
// become smaller, Enter in the wizard's port field, the address shown after
// the wizard has read its file.
#include "WindowFixture.h"
#include "WizardFixture.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

namespace {

bool inView(const QListWidget* list, int row)
{
    return list->viewport()->rect().contains(list->visualItemRect(list->item(row)));
}

}  // namespace

TEST_F(WindowTest, TheNewestLogLineStaysInViewWhenTheWindowShrinks)
{
    start();
    window->resize(1000, 1400);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* list = control<QListWidget>("List");
    for (int i = 0; i < 200; ++i)
        session->log().PrintMsg(QStringLiteral("line %1").arg(i), serial::Msg::Normal);
    ASSERT_TRUE(inView(list, 199));
    const int tall = list->viewport()->height();

    // As after un-maximising: the list loses most of its height.
    window->resize(1000, window->minimumSizeHint().height());
    QCoreApplication::processEvents();
    ASSERT_LT(list->viewport()->height(), tall / 2);
    EXPECT_TRUE(inView(list, 199));

    // A line the user picked stays in view instead.
    list->setCurrentRow(150);
    window->resize(1000, 1400);
    QCoreApplication::processEvents();
    window->resize(1000, window->minimumSizeHint().height());
    QCoreApplication::processEvents();
    EXPECT_TRUE(inView(list, 150));
}

namespace {

using session::Text;

// The user file of the run: its vectors end at $FFFF.
class WizardFaults : public WizardTest {
protected:
    WizardFaults()
    {
        userFile
            = file("vectors.s19", testing_support::s19(0x8000, {1, 2, 3}) + testing_support::s19(0xFFFE, {0x80, 0}));
        settings.values[session::Key::Filename] = userFile;
    }
};

}  // namespace

TEST_F(WizardFaults, EnterInThePortFieldPressesNext)
{
    open();
    auto* port = control<QComboBox>("cmbSer");
    port->setFocus();
    port->lineEdit()->clear();
    QTest::keyClicks(port->lineEdit(), QStringLiteral("1"));
    QTest::keyClick(port->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(shown.last(), wizard_text::Programmed);
    EXPECT_EQ(shown.count(wizard_text::Starting), 1) << "one run";
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(t.flash(0xFFFE, 2), (std::vector<std::uint8_t>{0x80, 0}));
}

// The address shown is one of the target's, also after a file whose last
// byte is at $FFFF has been read and nothing more happened.
TEST_F(WizardFaults, AddressIsATargetAddressAfterTheWizardHasReadItsFile)
{
    t.setLine(sim::LineKind::Dead);
    open();
    click("btnNext");
    ASSERT_EQ(shown.last(), wizard_text::PortProblem);
    EXPECT_EQ(s.text(Text::lblAddr), "FFFF");
    EXPECT_EQ(mainControl<QLabel>("lblAddr")->text(), "FFFF");
}
