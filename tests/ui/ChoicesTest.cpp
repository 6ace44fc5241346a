// The port and file choices, and the binding of inputs and captions to the
// session in both directions.
#include "WindowFixture.h"
#include "link/PortNames.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QTest>

using session::Text;
using session::Key::Filename;
using session::Key::Serial;

namespace {

QModelIndex itemOf(QComboBox* box, const QString& text) { return box->model()->index(box->findText(text), 0); }

// Opens the list of `box` and clicks the item `text`.
void clickInList(QComboBox* box, const QString& text)
{
    box->showPopup();
    QAbstractItemView* view = box->view();
    view->scrollTo(itemOf(box, text));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(itemOf(box, text)).center());
}

// Opens the list of `box`, moves to the item `text` and presses Enter.
void enterInList(QComboBox* box, const QString& text)
{
    box->showPopup();
    box->view()->setCurrentIndex(itemOf(box, text));
    QTest::keyClick(box->view(), Qt::Key_Return);
}

// Replaces what is in the field of `edit` by typing `text`.
void typeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

}  // namespace

TEST_F(WindowTest, OnlyAPortPickedFromTheListIsSaved)
{
    struct Case {
        const char* how;
        std::function<void(QComboBox*)> enter;
        const char* used;   // what the next opening uses
        const char* saved;  // "Serial" afterwards
    };
    auto type7 = [](QComboBox* box) { typeInto(box->lineEdit(), QStringLiteral("7")); };
    auto leave = [this] {
        control("txtAddrs")->setFocus();
        QCoreApplication::processEvents();
    };
    // clang-format off
    const Case cases[] = {
        {"clicked in the list", [](QComboBox* box) { clickInList(box, QStringLiteral("5")); }, "5", "5"},
        {"Enter in the list", [](QComboBox* box) { enterInList(box, QStringLiteral("12")); }, "12", "12"},
        {"arrow key in the field", [](QComboBox* box) { QTest::keyClick(box, Qt::Key_Down); }, "2", "2"},
        {"typed, Enter", [&](QComboBox* box) { type7(box); QTest::keyClick(box->lineEdit(), Qt::Key_Return); }, "7", "<absent>"},
        {"typed, focus leaves", [&](QComboBox* box) { type7(box); leave(); }, "7", "<absent>"},
        {"typed, list opened and closed, focus leaves",
         [&](QComboBox* box) {
             type7(box);
             box->showPopup();
             QTest::keyClick(box->view(), Qt::Key_Escape);
             QCoreApplication::processEvents();
             leave();
         },
         "7", "<absent>"},
        {"typed, then the same number picked",
         [&](QComboBox* box) { type7(box); enterInList(box, QStringLiteral("7")); }, "7", "7"},
        {"typed, not in the list", [&](QComboBox* box) { typeInto(box->lineEdit(), QStringLiteral("20")); leave(); }, "20", "<absent>"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        stop();
        storeDir = dir.filePath(QString::fromLatin1(c.how));
        start({{session::Key::Always, "0"}});
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        auto* ports = control<QComboBox>("cmbSer");
        c.enter(ports);
        QCoreApplication::processEvents();

        EXPECT_EQ(session->text(Text::cmbSer), c.used);
        EXPECT_EQ(shownText(ports), c.used);
        EXPECT_EQ(stored(Serial), c.saved);
        EXPECT_EQ(ports->count(), serial::portListItems().size()) << "typed text became an item";
    }
}

// What typing leaves unsaved is saved once an opening uses it, so that the
// wizard, which reads "Serial", offers the same port.
TEST_F(WindowTest, ATypedPortIsSavedWhenItIsOpened)
{
    start({{session::Key::Always, "0"}});
    window->show();
    auto* ports = control<QComboBox>("cmbSer");
    typeInto(ports->lineEdit(), QStringLiteral("/dev/ttyUSB7"));
    EXPECT_EQ(stored(Serial), "<absent>");
    control<QAbstractButton>("btnComm")->click();
    EXPECT_EQ(stored(Serial), "/dev/ttyUSB7");
    EXPECT_EQ(shownText(ports), "/dev/ttyUSB7");
}

TEST_F(WindowTest, PortSetByTheSessionIsShown)
{
    start();
    session->setText(Text::cmbSer, QStringLiteral("12"));
    EXPECT_EQ(shownText(control("cmbSer")), "12");
    session->setText(Text::cmbSer, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(shownText(control("cmbSer")), "/dev/ttyUSB0");
    EXPECT_EQ(stored(Serial), "<absent>");
}

TEST_F(WindowTest, FileChoicesPresetTheDialogAndKeepTheChosenPath)
{
    struct Case {
        const char* button;
        std::optional<QString> answer;
        const char* shows;   // control that shows the file
        const char* preset;  // what the dialog is preset with
        const char* after;   // what it shows afterwards
        const char* saved;   // "Filename" afterwards
    };
    // clang-format off
    const Case cases[] = {
        {"Command1", "/data/prog.s19", "txtDownFile", "hello.s19", "/data/prog.s19", "/data/prog.s19"},
        {"Command1", std::nullopt, "txtDownFile", "hello.s19", "hello.s19", "<absent>"},
        {"btnAlogChoose", "/data/loader.sx", "lblFilename", "Fp4.SX", "/data/loader.sx", "<absent>"},
        {"btnAlogChoose", std::nullopt, "lblFilename", "Fp4.SX", "Fp4.SX", "<absent>"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.answer ? " chosen" : " cancelled"));
        stop();
        storeDir = dir.filePath(QString::fromLatin1(c.button) + (c.answer ? "-chosen" : "-cancelled"));
        dialog.presets.clear();
        dialog.answer = c.answer;
        start();

        control<QAbstractButton>(c.button)->click();
        EXPECT_EQ(dialog.presets, QStringList{c.preset});
        EXPECT_EQ(shownText(control(c.shows)), c.after);
        EXPECT_EQ(stored(Filename), c.saved);
        EXPECT_TRUE(session->log().lines().isEmpty());
    }
}

TEST_F(WindowTest, EveryTextOfTheSessionIsShownByItsControl)
{
    start();
    for (int i = 0; i < session::TextCount; ++i) {
        const QString value = QStringLiteral("v-") + QString::fromLatin1(session::TextNames[i]);
        session->setText(Text(i), value);
        EXPECT_EQ(shownText(control(session::TextNames[i])), value) << session::TextNames[i];
    }
}

TEST_F(WindowTest, ButtonsFollowTheEnabledStatesOfTheSession)
{
    start();
    for (int i = 0; i < session::ButtonCount; ++i) {
        for (bool on : {true, false}) {
            session->setEnabled(session::Button(i), on);
            EXPECT_EQ(control(session::ButtonNames[i])->isEnabled(), on) << session::ButtonNames[i];
        }
    }
}

TEST_F(WindowTest, ProgressAndDumpFollowTheSession)
{
    start();
    session->setProgress(42);
    EXPECT_EQ(control<QProgressBar>("ProgressBar1")->value(), 42);
    EXPECT_EQ(shownText(control("lblProg")), "42");

    session->addDumpLine(QStringLiteral("32768 FF FF"));
    session->addDumpLine(QStringLiteral("32784 00 01"));
    auto* dump = control<QListWidget>("lstDump");
    ASSERT_EQ(dump->count(), 2);
    EXPECT_EQ(dump->item(1)->text(), "32784 00 01");
    session->clearDump();
    EXPECT_EQ(dump->count(), 0);
}

TEST_F(WindowTest, TypedInputGoesIntoTheSessionAsTheUserTypes)
{
    start();
    // clang-format off
    const std::pair<Text, const char*> fields[] = {
        {Text::txtAddrs, "txtAddrs"}, {Text::txtDat, "txtDat"}, {Text::txtHandAdr, "txtHandAdr"},
        {Text::cmbSer, "cmbSer"}, {Text::cmbBytes, "cmbBytes"},
    };
    // clang-format on
    for (const auto& [text, name] : fields) {
        QWidget* w = control(name);
        auto* box = qobject_cast<QComboBox*>(w);
        QLineEdit* edit = box ? box->lineEdit() : qobject_cast<QLineEdit*>(w);
        ASSERT_NE(edit, nullptr) << name;
        typeInto(edit, QStringLiteral("1F"));
        EXPECT_EQ(session->text(text), "1F") << name;
        QTest::keyClicks(edit, QStringLiteral("A"));  // one more key: followed at once
        EXPECT_EQ(session->text(text), "1FA") << name;
    }
    EXPECT_EQ(stored(Serial), "<absent>");
}
