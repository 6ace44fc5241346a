// The expert window's part choice: one item per part of the table, the
// saved part shown and taken by the session (the wizard shares it), a pick
// saved by its full name, and a saved name that names no part the default
// with one line.
#include "LogText.h"
#include "WindowFixture.h"
#include "ui/WizardWindow.h"

#include <QComboBox>

using session::Key::Always;

namespace {

class PartChoiceTest : public WindowTest {
protected:
    QComboBox* box() const { return control<QComboBox>("cmbPart"); }
    QStringList logged() const { return testing_support::messages(session->log()); }
    static QString nameOf(const part::Part& p) { return QString::fromLatin1(p.name); }
};

TEST_F(PartChoiceTest, EveryPartIsAnItemAndTheSavedOneIsShownAndTaken)
{
    start({{Always, "0"}});
    QStringList items;
    for (int i = 0; i < box()->count(); ++i)
        items << box()->itemText(i);
    QStringList names;
    for (const part::Part& p : part::Parts)
        names << nameOf(p);
    EXPECT_EQ(items, names);
    EXPECT_EQ(box()->currentText(), nameOf(part::DefaultPart)) << "nothing saved";
    EXPECT_EQ(&session->part(), &part::DefaultPart);

    for (const part::Part& p : part::Parts) {
        for (const QString& saved : {nameOf(p), QString::fromLatin1(p.shortName).toLower()}) {
            SCOPED_TRACE(saved.toStdString());
            stop();
            start({{Always, "0"}, {session::Key::Part, saved}});
            EXPECT_EQ(box()->currentText(), nameOf(p));
            EXPECT_EQ(&session->part(), &p);
            EXPECT_TRUE(logged().isEmpty()) << logged().join('\n').toStdString();
        }
    }
}

// The line comes once, when the window starts; the wizard, which shares the
// session, starts from the part the window took without reading it again.
TEST_F(PartChoiceTest, ASavedNameThatNamesNoPartIsTheDefaultWithOneLine)
{
    start({{Always, "0"}, {session::Key::Part, "MC68HC908XX99"}});
    EXPECT_EQ(box()->currentText(), nameOf(part::DefaultPart));
    EXPECT_EQ(&session->part(), &part::DefaultPart);
    const QStringList line{QStringLiteral("The saved part \"MC68HC908XX99\" is not one this program knows: %1 is taken")
                               .arg(nameOf(part::DefaultPart))};
    EXPECT_EQ(logged(), line);
    ui::frmWizard wizard(*session, dialog);
    EXPECT_EQ(&session->part(), &part::DefaultPart);
    EXPECT_EQ(logged(), line);
    EXPECT_EQ(stored(session::Key::Part), "MC68HC908XX99") << "kept until a part is picked";
}

TEST_F(PartChoiceTest, APickIsSavedByItsFullNameAndTheChoiceWaitsWhileThePortIsOpen)
{
    start({{Always, "0"}, {session::Key::Part, "gp32"}});
    for (std::size_t i = 0; i < part::Parts.size(); ++i) {
        SCOPED_TRACE(part::Parts[i].name);
        emit box()->activated(int(i));  // as a click on the item does
        EXPECT_EQ(stored(session::Key::Part), nameOf(part::Parts[i]));
        EXPECT_EQ(&session->part(), &part::Parts[i]);
    }
    EXPECT_TRUE(logged().isEmpty()) << logged().join('\n').toStdString();

    session->setText(session::Text::btnComm, QStringLiteral("Close Com"));
    EXPECT_FALSE(box()->isEnabled());
    session->setText(session::Text::btnComm, QStringLiteral("Open Com"));
    EXPECT_TRUE(box()->isEnabled());
}

}  // namespace
