// How the windows use their room: the log takes the extra height and
// wraps, paths elide in the middle and never widen a window, the port
// field fits a device path, and the focus comes back after an operation.
#include "WindowFixture.h"
#include "ui/ElidedLabel.h"
#include "ui/PortField.h"
#include "ui/WizardWindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>

namespace {

// Keyboard focus is only reported inside the active window, so a test about focus calls this
// first. A failed ASSERT_TRUE returns from this helper alone: the test is marked as failed, but
// its caller runs on.
void showActive(QWidget* w)
{
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QCoreApplication::processEvents();
}

// The path is 20 characters of start, 20 folders of 14 characters and a name of 12, 312 in all,
// meant to be wider than the labels it is put into.
const QString LongPath = QStringLiteral("/home/user/projects/") + QString(QStringLiteral("nested-folder/")).repeated(20)
                         + QStringLiteral("firmware.s19");

}  // namespace

// On a small screen the log gives way first, down to two lines; the dump
// is back at its four lines before the log takes the rest of the height.
TEST_F(WindowTest, TheLogTakesTheWindowsExtraHeightAndWrapsItsLines)
{
    start({{session::Key::Always, "0"}});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* log = control<QListWidget>("List");
    auto* dump = control<QListWidget>("lstDump");
    const int lineHeight = log->fontMetrics().lineSpacing();
    window->resize(window->minimumSizeHint());
    QCoreApplication::processEvents();
    const int logHeight = log->height();
    EXPECT_GE(logHeight, 2 * lineHeight) << "two lines at the smallest";
    EXPECT_GE(dump->height(), 2 * lineHeight);
    EXPECT_LT(dump->height(), 4 * lineHeight) << "the dump gives way too";

    const int dumpGrows = dump->maximumHeight() - dump->height();
    window->resize(window->width(), window->height() + 300);
    QCoreApplication::processEvents();
    EXPECT_GE(dump->height(), 4 * lineHeight) << "four lines, the handshake's 64 bytes";
    EXPECT_EQ(dump->height(), dump->maximumHeight());
    EXPECT_EQ(log->height(), logHeight + 300 - dumpGrows);
    const int dumpHeight = dump->height();
    window->resize(window->width(), window->height() + 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(log->height(), logHeight + 600 - dumpGrows);
    EXPECT_EQ(dump->height(), dumpHeight);

    session->log().PrintMsg(QStringLiteral("Cannot open port ") + LongPath, serial::Msg::Normal);
    QCoreApplication::processEvents();
    ASSERT_EQ(log->count(), 1);
    const QRect line = log->visualItemRect(log->item(0));
    EXPECT_LE(line.width(), log->viewport()->width());
    EXPECT_GE(line.height(), 2 * log->fontMetrics().lineSpacing()) << "the long line wraps";
    EXPECT_FALSE(log->horizontalScrollBar()->isVisible());
}

// A netbook's 1024x600 screen, or an older 800x600 one, less a title bar and
// a panel: each window fits at its smallest, with every control whole.
TEST_F(WindowTest, BothWindowsFitASmallScreen)
{
    const QSize room(800, 600 - 72);
    start({{session::Key::Always, "0"}});
    // The widest captions the operations leave.
    for (const auto& [text, value] :
         std::initializer_list<std::pair<session::Text, const char*>>{{session::Text::lblSecure, "LOCKED"},
                                                                      {session::Text::lblAlogStat, "Not Loaded"},
                                                                      {session::Text::lblHandOK, "OK"},
                                                                      {session::Text::lblVfy, "OK"},
                                                                      {session::Text::lblProg, "100"},
                                                                      {session::Text::lblAddr, "FFC0"},
                                                                      {session::Text::btnComm, "Close Com"}})
        session->setText(text, QString::fromLatin1(value));
    ui::frmWizard wizard(*session, dialog);
    struct Case {
        QWidget* form;
        std::vector<const char*> mustShow;
    };
    const Case cases[] = {
        {window.get(), {"Frame1", "lblProg", "ProgressBar1", "btnStop", "List", "lstDump", "btnExit"}},
        {&wizard, {"cmbSer", "btnNext", "btnChooseFile", "txtMainBox", "chkAlways"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form->objectName().toStdString());
        const QSize smallest = c.form->minimumSizeHint();
        EXPECT_LE(smallest.width(), room.width());
        EXPECT_LE(smallest.height(), room.height());
        c.form->show();
        c.form->resize(smallest);
        QCoreApplication::processEvents();
        ASSERT_EQ(c.form->size(), smallest);
        for (QWidget* w : c.form->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(c.form) || w->objectName().isEmpty() || !w->parentWidget()->isVisibleTo(c.form))
                continue;
            const QRect at(w->mapTo(c.form, QPoint()), w->size());
            EXPECT_TRUE(c.form->rect().contains(at)) << w->objectName().toStdString();
            if (!qobject_cast<QListWidget*>(w) && w->objectName() != "txtMainBox") {
                EXPECT_GE(w->height(), w->minimumSizeHint().height()) << w->objectName().toStdString();
            }
        }
        for (const char* name : c.mustShow) {
            auto* w = c.form->findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(w, nullptr) << name;
            EXPECT_TRUE(w->isVisible()) << name;
        }
        c.form->hide();
    }
}

TEST_F(WindowTest, LongPathsAreElidedInTheMiddleAndNeverWidenAWindow)
{
    start({{session::Key::Always, "0"}});
    ui::frmWizard wizard(*session, dialog);
    // Each case names a label, the form that holds it, and the action by which a path reaches it.
    // The window name serves only the failure trace.
    struct Case {
        const char* window;
        QWidget* form;
        const char* label;
        std::function<void(const QString&)> set;
    };
    // clang-format off
    const Case cases[] = {
        {"main", window.get(), "txtDownFile", [this](const QString& p) { session->chooseUserFile(p); }},
        {"main", window.get(), "lblFilename", [this](const QString& p) { session->chooseAlgorithm(p); }},
        {"wizard", &wizard, "txtDownFile",
         [&](const QString& p) {
             // The answer has to be in place before the click, because click() runs the connected
             // slots before it returns. Setting it afterwards would hand the wizard the path of
             // the previous call.
             dialog.answer = p;
             wizard.findChild<QAbstractButton*>(QStringLiteral("btnChooseFile"))->click();
         }},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.window) + " " + c.label);
        // A short name gives the reference width. The same label then gets the long path, so a
        // size hint that depended on the text would show up as a difference between the two.
        c.set(QStringLiteral("hello.s19"));
        c.form->show();
        QCoreApplication::processEvents();
        const int width = c.form->sizeHint().width();

        c.set(LongPath);
        QCoreApplication::processEvents();
        EXPECT_EQ(c.form->sizeHint().width(), width);
        auto* label = c.form->findChild<ui::ElidedLabel*>(QString::fromLatin1(c.label));
        ASSERT_NE(label, nullptr);
        // The label keeps the full path in text() and in its tool tip; only shownText() is
        // shortened. Code that reads text() therefore still gets a usable path.
        EXPECT_EQ(label->text(), LongPath);
        EXPECT_EQ(label->toolTip(), LongPath);
        const QString shown = label->shownText();
        // Start and end must both survive, with the ellipsis character U+2026 somewhere between
        // them, which rules out cutting at either end.
        EXPECT_TRUE(shown.startsWith(QStringLiteral("/h"))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("/firmware.s19"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
        // The main window appears in two cases, so it is hidden here and each case begins by
        // showing its form afresh.
        c.form->hide();
    }
}

TEST(ElidedLabel, FoldersGiveWayBeforeTheFileName)
{
    // This label is not shown; resize() alone decides the room that shownText() has to work with.
    ui::ElidedLabel label;
    label.setPath(LongPath);
    const QFontMetrics fm = label.fontMetrics();
    const int full = fm.horizontalAdvance(LongPath);
    const int name = fm.horizontalAdvance(QStringLiteral("/firmware.s19"));
    struct Case {
        const char* room;
        int width;
        // The two flags describe three outcomes: the untouched path, a path with its start and
        // full file name around the ellipsis, and, when both are false, a text in which even the
        // file name had to be cut.
        bool whole, startAndName;
    };
    // clang-format off
    const Case cases[] = {
        {"all of it", full + 10, true, false},
        {"half", full / 2, false, true},
        {"the name and a little", name + fm.horizontalAdvance(QStringLiteral("/home/u\u2026")), false, true},
        {"less than the name", name / 2, false, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        // The frame takes its width on both sides, so it is added twice to leave exactly the
        // wanted room for the text. With a frame of 1, a room of 100 needs a label 102 wide.
        label.resize(c.width + 2 * label.frameWidth(), label.sizeHint().height());
        const QString shown = label.shownText();
        EXPECT_LE(fm.horizontalAdvance(shown), c.width) << shown.toStdString();
        EXPECT_EQ(shown == LongPath, c.whole) << shown.toStdString();
        // The ellipsis must stand directly before "/firmware.s19": no folder name may be left
        // between them, and no character of the name may be lost.
        EXPECT_EQ(shown.startsWith(QStringLiteral("/h")) && shown.endsWith(QStringLiteral("\u2026/firmware.s19")),
                  c.startAndName)
            << shown.toStdString();
        EXPECT_EQ(shown.contains(QChar(0x2026)), !c.whole) << shown.toStdString();
    }
}

TEST_F(WindowTest, ThePortFieldsFitADevicePathAndLongNamesShowInTheList)
{
    start({{session::Key::Always, "0"}});
    ui::frmWizard wizard(*session, dialog);
    // The casts give both pointers the same type, without which the braced list could not be
    // deduced.
    for (QWidget* form : {static_cast<QWidget*>(window.get()), static_cast<QWidget*>(&wizard)}) {
        SCOPED_TRACE(form->objectName().toStdString());
        form->show();
        QCoreApplication::processEvents();
        auto* box = form->findChild<QComboBox*>(QStringLiteral("cmbSer"));
        ASSERT_NE(box, nullptr);
        // lineEdit() is null for a combo box that is not editable, so this relies on cmbSer being
        // editable in both forms.
        const QFontMetrics fm = box->lineEdit()->fontMetrics();
        for (const char* path : {"/dev/ttyUSB0", "/dev/pts/3", "/dev/ttyACM10"})
            EXPECT_GE(box->lineEdit()->width(), fm.horizontalAdvance(QString::fromLatin1(path))) << path;
        form->hide();
    }

    // A stable name does not widen the field; the list shows it whole,
    // with the device it points to.
    QComboBox box;
    box.setEditable(true);
    // A field with one short entry gives the width that the second box, with the long name added,
    // must not exceed.
    ui::fillPortField(&box, {{"1", ""}});
    const int width = box.sizeHint().width();
    const QString name = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    QComboBox longer;
    longer.setEditable(true);
    ui::fillPortField(&longer, {{"1", ""}, {name, "/dev/ttyUSB0"}});
    EXPECT_EQ(longer.sizeHint().width(), width);
    EXPECT_EQ(longer.itemText(1), name) << "the text that is saved and opened";
    EXPECT_EQ(longer.itemData(1, Qt::ToolTipRole).toString(), "/dev/ttyUSB0");
    // The popup has to be wider than the field for the name to be read whole. The comparison is
    // strict, so some room beyond the bare text is required.
    EXPECT_GT(longer.view()->minimumWidth(), longer.view()->fontMetrics().horizontalAdvance(name));
}

TEST_F(WindowTest, TheFocusReturnsToTheButtonThatStartedAnOperation)
{
    start({{session::Key::Always, "0"}});
    showActive(window.get());
    for (const char* name : {"btnRead", "btnWrite", "btnVerify", "btnComm"}) {
        SCOPED_TRACE(name);
        auto* button = control<QAbstractButton>(name);
        button->setFocus();
        bool ran = false;
        // The check is set up before the key press because the operation runs inside keyClick():
        // ran is read as soon as that call returns. It records that the session was busy and the
        // button disabled at the same moment.
        during(0.5, [&] { ran = session->busy() && !button->isEnabled(); });
        QTest::keyClick(button, Qt::Key_Space);
        EXPECT_TRUE(ran) << "the operation ran with its button disabled";
        // Qt takes the focus away from a widget that is disabled, so the window has to give it
        // back once the button is enabled again.
        EXPECT_EQ(QApplication::focusWidget(), button);
    }
}
