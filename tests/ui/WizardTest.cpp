// The download wizard against the in-process virtual target: its start,
// each way through the Next sequence, the verify, the choices and the
// start-up box.
#include "BadFiles.h"
#include "WizardFixture.h"
#include "link/PortNames.h"
#include "ui/Clicks.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSet>
#include <QTest>

#include <map>

using session::Text;
using session::Key::Always;
using session::Key::Filename;
using session::Key::Serial;
namespace text = wizard_text;

namespace {

struct Caption {
    const char* name;
    const char* text;
};
// clang-format off
constexpr Caption Captions[] = {
    {"frmStepA", "..."}, {"Label2", "Serial Port"}, {"Label9", "Download File:"},
    {"btnChooseFile", "Choose Download File"}, {"btnVerify", "Verify Program"}, {"chkAlways", "Run Wizard at startup"},
    {"btnClose", "Close Wizard - Goto Expert Mode"}, {"btnExit", "Exit Utility"}, {"btnNext", "Next -> (Start Programming)"},
};
// clang-format on

// Opens the list of `box` and clicks the item `text`.
void pickFromList(QComboBox* box, const QString& text)
{
    const QModelIndex item = box->model()->index(box->findText(text), 0);
    box->showPopup();
    QAbstractItemView* view = box->view();
    view->scrollTo(item);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
}

void typeInto(QComboBox* box, const QString& text)
{
    box->lineEdit()->setFocus();
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), text);
}

}  // namespace

TEST_F(WizardTest, OpensWithItsControlsTheStoredChoicesAndTheInstructions)
{
    struct Case {
        const char* store;
        std::map<QString, QString> values;
        const char* port;
        const char* file;
    };
    // clang-format off
    const Case cases[] = {
        {"empty", {}, "1", "hello.s19"},
        {"port outside the list", {{Serial, "20"}, {Filename, "/home/u/my file.s19"}}, "20", "/home/u/my file.s19"},
        {"port in the list", {{Serial, "7"}}, "7", "hello.s19"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.store);
        settings.values = c.values;
        open();
        EXPECT_EQ(wizard->objectName(), "frmWizard");
        EXPECT_EQ(wizard->windowTitle(), "HC08-Download Wizard");
        for (const Caption& k : Captions)
            EXPECT_EQ(shownText(control(k.name)), QString::fromLatin1(k.text)) << k.name;

        auto* ports = control<QComboBox>("cmbSer");
        QStringList items;
        for (int i = 0; i < 16; ++i)
            items << ports->itemText(i);
        EXPECT_EQ(items, QString("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16").split(' '));
        EXPECT_TRUE(ports->isEditable());
        EXPECT_EQ(ports->currentText(), c.port);
        EXPECT_EQ(shownText(control("txtDownFile")), c.file);

        auto* box = control<QPlainTextEdit>("txtMainBox");
        EXPECT_EQ(wizard->message(), text::Instructions);
        EXPECT_EQ(box->toPlainText(), QString(text::Instructions).replace("\r\n", "\n"));
        EXPECT_FALSE(box->isEnabled()) << "the user can neither edit nor select the text";
        EXPECT_EQ(box->font().pointSize(), 12);

        EXPECT_TRUE(control("frmStepA")->isVisible());
        EXPECT_TRUE(control("btnVerify")->isHidden());
        EXPECT_TRUE(control("btnNext")->isEnabled());
        EXPECT_TRUE(settings.values == c.values) << "opening saved something";
    }
}

TEST_F(WizardTest, MessagesLeftChoicesRightAndFourControlsAlongTheBottom)
{
    open();
    wizard->resize(wizard->sizeHint());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
    auto at = [this](const char* name) {
        return QRect(control(name)->mapTo(wizard.get(), QPoint()), control(name)->size());
    };
    EXPECT_LE(at("txtMainBox").right(), at("frmStepA").left());
    EXPECT_LE(at("txtMainBox").right(), at("btnVerify").left());
    EXPECT_LE(at("frmStepA").bottom(), at("btnVerify").top());
    EXPECT_LE(at("Label2").right(), at("cmbSer").left());
    EXPECT_LE(at("Label9").right(), at("btnChooseFile").left());
    EXPECT_LE(at("Label9").bottom(), at("txtDownFile").top());
    const char* bottom[] = {"chkAlways", "btnClose", "btnExit", "btnNext"};
    for (size_t i = 0; i < std::size(bottom); ++i) {
        EXPECT_LE(at("txtMainBox").bottom(), at(bottom[i]).top()) << bottom[i];
        if (i > 0) {
            EXPECT_LE(at(bottom[i - 1]).right(), at(bottom[i]).left()) << bottom[i - 1] << " left of " << bottom[i];
        }
    }
}

// One way through the Next sequence, and the Next that follows it.
struct NextPath {
    const char* name;
    std::function<void(WizardTest&)> arrange;
    QStringList first;  // the messages of the first Next
    QStringList again;  // of the Next after it
    bool programmed;    // the target holds the file after the first Next
};

void PrintTo(const NextPath& p, std::ostream* os)
{
    *os << p.name << ": first ";
    PrintTo(p.first, os);
    *os << ", again ";
    PrintTo(p.again, os);
    *os << (p.programmed ? ", programmed" : ", not programmed");
}

const QStringList ProgrammedRun = {text::Starting, text::Loading, text::Erasing, text::Programming, text::Programmed};

class WizardNext : public WizardTest, public ::testing::WithParamInterface<NextPath> {
public:
    // Verify is offered as soon as a Next has programmed the target.
    void expectFinished(bool verifyOffered)
    {
        EXPECT_TRUE(control("btnNext")->isEnabled());
        // Shown again after a file that could not be read or a port that did
        // not answer, for another choice.
        EXPECT_EQ(control("frmStepA")->isHidden(),
                  shown.last() != text::ReadProblem && !shown.last().startsWith(text::PortProblem));
        EXPECT_EQ(control("btnVerify")->isVisible(), verifyOffered);
        EXPECT_FALSE(s.busy());
    }
};

TEST_P(WizardNext, ShowsTheOutcomeAndNextStartsOver)
{
    const NextPath& p = GetParam();
    open();
    p.arrange(*this);

    click("btnNext");
    EXPECT_EQ(shown, QStringList{text::Instructions} + p.first);
    expectFinished(p.programmed);
    EXPECT_EQ(t.flash(0x8000, userData.size()) == userData, p.programmed);

    shown.clear();
    click("btnNext");
    EXPECT_EQ(shown, p.again);
    const bool programmedAgain = p.again.last() == text::Programmed;
    expectFinished(p.programmed || programmedAgain);
    EXPECT_EQ(t.flash(0x8000, userData.size()) == userData, p.programmed || programmedAgain);
}

// The target stops answering once the programming has begun.
void silentDuringProgramming(WizardTest& f, QPlainTextEdit* box, const ui::frmWizard& w)
{
    QObject::connect(box, &QPlainTextEdit::textChanged, box, [&f, &w] {
        if (w.message() == text::Programming) {
            sim::FaultPlan plan;
            plan.silentAfter = f.t.target().hostBytesTaken() + 100;  // in the second row
            f.t.setFaults(plan);
        }
    });
}

// clang-format off
const NextPath NextPaths[] = {
    {"PortProblemWithoutEcho", [](WizardTest& f) { f.t.setLine(sim::LineKind::Dead); },
     {text::Starting, text::PortProblem}, {text::Starting, text::PortProblem}, false},
    {"PortProblemWhenThePortCannotOpen", [](WizardTest& f) { f.t.setDeviceName("/dev/elsewhere"); },
     {text::Starting, text::portProblemBecause("cannot open 1 (" + serial::portDeviceName("1") + "): no such device")},
     {text::Starting, text::portProblemBecause("cannot open 1 (" + serial::portDeviceName("1") + "): no such device")},
     false},
    {"NotStartedWithoutAlgorithmFile", [](WizardTest& f) { QFile::remove(f.algorithmFile); },
     {text::Starting, text::Loading, text::NotStarted}, {text::Starting, text::Loading, text::NotStarted}, false},
    {"NoHandshakeWhenTheLoaderIsSilent", [](WizardTest& f) { f.t.setProgramFactory(sim::Hc08Target::silent()); },
     {text::Starting, text::Loading, text::NoHandshake}, {text::Starting, text::Loading, text::NoHandshake}, false},
    // The erase cleared the security bytes too, so the next opening enters.
    {"ErasedWhileSecuredOnALockedTarget", [](WizardTest& f) { f.t.setSecurityBytes({1, 2, 3, 4, 5, 6, 7, 8}); },
     {text::Starting, text::Loading, text::Erasing, text::ErasedWhileSecured}, ProgrammedRun, false},
    // The file is read before the port opens: nothing else happens.
    {"ReadProblemWithoutUserFile", [](WizardTest& f) { QFile::remove(f.userFile); }, {text::ReadProblem},
     {text::ReadProblem}, false},
    {"ProgrammingProblemWhenTheTargetStopsAnswering",
     [](WizardTest& f) { silentDuringProgramming(f, f.control<QPlainTextEdit>("txtMainBox"), *f.wizard); },
     {text::Starting, text::Loading, text::Erasing, text::Programming, text::ProgrammingProblem},
     {text::Starting, text::PortProblem}, false},
    {"Programmed", [](WizardTest&) {}, ProgrammedRun, ProgrammedRun, true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Paths, WizardNext, ::testing::ValuesIn(NextPaths),
                         [](const auto& test) { return std::string(test.param.name); });

// A run that fails after it changed the flash says, once, what it left
// there, as a stop does.
TEST_F(WizardTest, ARunThatFailsWhileProgrammingSaysThatTheFlashIsOnlyPartlyProgrammed)
{
    open();
    silentDuringProgramming(*this, control<QPlainTextEdit>("txtMainBox"), *wizard);
    click("btnNext");
    EXPECT_EQ(shown.last(), text::ProgrammingProblem);
    EXPECT_EQ(testing_support::messages(s.log()).count(
                  "The flash is only partly programmed (the file's rows below $8040 are in it, the rest is "
                  "erased): erase it and program it again"),
              1);
    EXPECT_EQ(t.flash(0x8000, 64), std::vector<std::uint8_t>(userData.begin(), userData.begin() + 64));
    EXPECT_EQ(t.flash(0x8040), 0xFF);
}

// A file that cannot be used is found before the port opens: the target
// keeps its firmware, and the frame is back for another choice.
TEST_F(WizardTest, NextWithAFileThatCannotBeUsedOpensNothing)
{
    const std::vector<std::uint8_t> firmware = {0x12, 0x34, 0x56};
    t.setFlash(0x8000, firmware);
    for (const auto& bad : testing_support::makeBadFiles(dir.path())) {
        SCOPED_TRACE(bad.name);
        settings.values[session::Key::Filename] = bad.path;
        open();
        const std::size_t bytesBefore = t.hostBytes().size();
        click("btnNext");
        EXPECT_EQ(shown, (QStringList{text::Instructions, text::ReadProblem}));
        EXPECT_EQ(testing_support::messages(s.log()).mid(s.log().lines().size() - bad.log.size()), bad.log);
        EXPECT_EQ(t.hostBytes().size(), bytesBefore) << "something was sent";
        EXPECT_EQ(s.text(Text::btnComm), "Open Com");
        EXPECT_EQ(t.flash(0x8000, firmware.size()), firmware);
        EXPECT_TRUE(control("frmStepA")->isVisible());
        EXPECT_TRUE(control("btnNext")->isEnabled());
    }
}

// A clock the part cannot run at is refused after the file was read and
// before the port opens: one line in the log says why, nothing is sent.
TEST_F(WizardTest, NextAtAClockOutsideTheBusRangeOpensNothing)
{
    const std::vector<std::uint8_t> firmware = {0x12, 0x34, 0x56};
    t.setFlash(0x8000, firmware);
    s.setClock({20'000'000, 512});
    open();
    click("btnNext");
    EXPECT_EQ(shown,
              (QStringList{text::Instructions, QStringLiteral("OK The target's clock does not suit the algorithm\r\n"
                                                              "Check the status box in expert mode for more "
                                                              "information\r\n")}));
    EXPECT_EQ(logCount(QStringLiteral("The clock 20 MHz / 512 gives a bus of 10 MHz: the bus must be 1 to 8 MHz "
                                      "(OSC1 2 to 16 MHz with / 512, 4 to 32 MHz with / 1024)")),
              1);
    EXPECT_TRUE(t.hostBytes().empty()) << "something was sent";
    EXPECT_EQ(s.text(Text::btnComm), "Open Com");
    EXPECT_EQ(t.flash(0x8000, firmware.size()), firmware);
    EXPECT_TRUE(control("btnNext")->isEnabled());
}

// Records longer than 255 characters, as srec_cat writes them (-obs 250 and
// 252, the longest a count allows), are read whole: the flash then holds
// every byte of the file, and the verify says so.
TEST_F(WizardTest, NextProgramsLongRecordsWhole)
{
    std::vector<std::uint8_t> data(0x1000);
    std::uint32_t seed = 11;
    for (auto& b : data)
        b = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    const QString source = file("source.s19", testing_support::s19(0x8000, data));
    for (const char* length : {"250", "252"}) {
        SCOPED_TRACE(length);
        const QString made = dir.filePath(QStringLiteral("obs-%1.s19").arg(length));
        if (!testing_support::runSrecCat({source, "-o", made, "-obs", length}))
            GTEST_SKIP() << "srec_cat not installed";
        t.setFlash(0x8000, std::vector<std::uint8_t>(data.size(), 0xFF));
        settings.values[session::Key::Filename] = made;
        open();
        click("btnNext");
        ASSERT_EQ(shown.last(), text::Programmed);
        EXPECT_EQ(t.flash(0x8000, data.size()), data);
        click("btnVerify");
        EXPECT_EQ(shown.last(), text::Verified);
    }
}

TEST_F(WizardTest, NextWithThePortOpenClosesItAndEntersAgain)
{
    ASSERT_TRUE(s.runExclusive([this] { ops::btnComm_Click(s); }));
    ASSERT_EQ(s.text(Text::btnComm), "Close Com");
    open();
    click("btnNext");
    EXPECT_EQ(shown.last(), text::Programmed);
    EXPECT_EQ(logCount("Sending Security all FFs"), 2);
}

// Programs the target through Next and verifies through Verify.
TEST_F(WizardTest, VerifyTellsWhetherTheFlashHoldsTheFile)
{
    struct Case {
        const char* target;
        const char* faults;
        QString outcome;
    };
    // clang-format off
    const Case cases[] = {
        {"programs", "", text::Verified},
        {"acknowledges rows without programming", "no-program", text::VerifyProblem},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        ASSERT_TRUE(t.setFaults(c.faults));
        open();
        click("btnNext");
        ASSERT_EQ(shown.last(), text::Programmed);
        ASSERT_TRUE(control("btnVerify")->isVisible());

        shown.clear();
        click("btnVerify");
        EXPECT_EQ(shown, (QStringList{text::Verifying, c.outcome}));
        EXPECT_EQ(wizard->message(), c.outcome);
        EXPECT_TRUE(control("btnNext")->isEnabled());
        EXPECT_TRUE(control("btnVerify")->isVisible());
        EXPECT_TRUE(control("frmStepA")->isHidden());
        EXPECT_EQ(shownText(mainControl("lblVfy")), c.outcome == text::Verified ? "OK" : "");
    }
}

TEST_F(WizardTest, PortAndFileReachTheMainWindowOnlyAtNext)
{
    settings.values[Serial] = "1";
    const QString chosen = file("chosen.s19", testing_support::s19(0x8000, {0x5A, 0xA5}));
    open();
    auto* ports = control<QComboBox>("cmbSer");
    const QString mainFile = s.text(Text::txtDownFile);
    ASSERT_NE(mainFile, userFile);

    pickFromList(ports, "4");
    EXPECT_EQ(settings.values[Serial], "4");
    typeInto(ports, "9");
    QTest::keyClick(ports->lineEdit(), Qt::Key_Tab);  // leaving the field; Enter would press Next
    EXPECT_EQ(settings.values[Serial], "4") << "typing saves nothing";
    EXPECT_EQ(ports->currentText(), "9");

    dialog.answer = chosen;
    click("btnChooseFile");
    EXPECT_EQ(dialog.presets, QStringList{userFile});
    EXPECT_EQ(shownText(control("txtDownFile")), chosen);
    EXPECT_EQ(settings.values[Filename], chosen);

    dialog.answer.reset();  // cancelled: nothing changes
    click("btnChooseFile");
    EXPECT_EQ(shownText(control("txtDownFile")), chosen);
    EXPECT_EQ(settings.values[Filename], chosen);

    EXPECT_EQ(shownText(mainControl("cmbSer")), "1");
    EXPECT_EQ(shownText(mainControl("txtDownFile")), mainFile);

    // A Next that ends before the programming hands over the port only.
    t.setLine(sim::LineKind::Dead);
    click("btnNext");
    ASSERT_EQ(shown.last(), text::PortProblem);
    EXPECT_EQ(shownText(mainControl("cmbSer")), "9");
    EXPECT_EQ(shownText(mainControl("txtDownFile")), mainFile);
    EXPECT_EQ(settings.values[Serial], "9") << "the port Next used is saved, typed as it was";

    t.setLine(sim::LineKind::Target);
    click("btnNext");
    ASSERT_EQ(shown.last(), text::Programmed);
    EXPECT_EQ(shownText(mainControl("txtDownFile")), chosen);
    EXPECT_EQ(t.flash(0x8000, 2), (std::vector<std::uint8_t>{0x5A, 0xA5}));
    EXPECT_EQ(settings.values[Serial], "9");
}

// A port that cannot be opened: the message says why, as the log does, and
// the port can be corrected for the next Next without closing the wizard.
TEST_F(WizardTest, APortThatCannotBeOpenedIsNamedWithItsReasonAndCanBeCorrected)
{
    struct Case {
        const char* stored;
        QString why;
    };
    // clang-format off
    const Case cases[] = {
        {"/dev/ttyUSB0", "cannot open /dev/ttyUSB0: no such device"},
        {"3", "cannot open 3 (" + serial::portDeviceName("3") + "): no such device"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        t.setDeviceName(QStringLiteral("/dev/ttyUSB1"));
        settings.values[Serial] = c.stored;
        open();
        click("btnNext");
        EXPECT_EQ(shown, (QStringList{text::Instructions, text::Starting, text::portProblemBecause(c.why)}));
        EXPECT_EQ(logCount("Cannot open port " + QString::fromLatin1(c.stored) + " (" + serial::portDeviceName(c.stored)
                           + ") - No such device"),
                  1);
        ASSERT_TRUE(control("frmStepA")->isVisible());
        auto* ports = control<QComboBox>("cmbSer");
        EXPECT_TRUE(ports->isEnabled());
        typeInto(ports, "/dev/ttyUSB1");
        QTest::keyClick(ports->lineEdit(), Qt::Key_Return);  // Enter is Next
        EXPECT_EQ(shown.last(), text::Programmed);
        EXPECT_EQ(t.flash(0x8000, userData.size()), userData);
        EXPECT_EQ(settings.values[Serial], "/dev/ttyUSB1");
        EXPECT_TRUE(control("frmStepA")->isHidden());
        if (s.portOpen())
            s.runExclusive([this] { ops::btnComm_Click(s); });
    }
}

// The default "hello.s19" is not in the working directory but where the
// package puts the example: the first Next with the defaults programs it,
// and both file dialogs open in its folder. One in the working directory
// comes first.
TEST_F(WizardTest, TheDefaultFileIsFoundAmongTheInstalledExamples)
{
    struct Case {
        const char* layout;
        const char* programDir;  // under the prefix
        bool inWorkingDir;
    };
    // clang-format off
    const Case cases[] = {
        {"Unix", "libexec/hc08dl", false},
        {"Windows", "bin", false},
        {"one in the working directory too", "libexec/hc08dl", true},
    };
    // clang-format on
    const QString before = QDir::currentPath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        const QDir prefix(dir.filePath(QString::fromLatin1(c.layout)));
        const QDir work(prefix.filePath(QStringLiteral("work")));
        const QString programs = prefix.filePath(QString::fromLatin1(c.programDir));
        const QString examples = prefix.filePath(QStringLiteral("share/doc/hc08dl/examples"));
        for (const QString& folder : {work.path(), programs, examples})
            ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(algorithmFile, QDir(programs).filePath(QStringLiteral("Fp4.SX"))));
        const QString example = QDir(examples).filePath(QStringLiteral("hello.s19"));
        const QString local = work.filePath(QStringLiteral("hello.s19"));
        const std::vector<std::uint8_t> exampleData = {0xE1, 0xE2, 0xE3}, localData = {0x1C, 0x2C};
        QFile f(example);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(testing_support::s19(0x8000, exampleData));
        f.close();
        if (c.inWorkingDir) {
            QFile l(local);
            ASSERT_TRUE(l.open(QIODevice::WriteOnly));
            l.write(testing_support::s19(0x8000, localData));
        }
        QDir::setCurrent(work.path());
        s.setProgramDir(programs);
        settings.values.erase(Filename);
        s.setText(Text::txtDownFile, QStringLiteral("hello.s19"));
        const QString found = c.inWorkingDir ? local : example;

        mainDialog.presets.clear();
        mainControl<QAbstractButton>("Command1")->click();
        EXPECT_EQ(mainDialog.presets, QStringList{found});
        open();
        EXPECT_EQ(shownText(control("txtDownFile")), "hello.s19");
        dialog.presets.clear();
        click("btnChooseFile");
        EXPECT_EQ(dialog.presets, QStringList{found});
        click("btnNext");
        EXPECT_EQ(shown.last(), text::Programmed);
        const std::vector<std::uint8_t> expected
            = c.inWorkingDir ? std::vector<std::uint8_t>{0x1C, 0x2C, 0xFF} : exampleData;
        EXPECT_EQ(t.flash(0x8000, 3), expected);
        QDir::setCurrent(before);
        if (s.portOpen())
            s.runExclusive([this] { ops::btnComm_Click(s); });
    }
}

TEST_F(WizardTest, StartupBoxFollowsAlwaysAndSavesAtOnce)
{
    struct Case {
        std::optional<QString> stored;
        bool checked;
    };
    const Case cases[] = {
        {std::nullopt, true}, {"1", true}, {"0", false}, {"", false}, {"00", true}, {"-1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? ("\"" + c.stored->toStdString() + "\"") : "absent");
        settings.values.clear();
        if (c.stored)
            settings.values[Always] = *c.stored;
        open();
        auto* box = control<QCheckBox>("chkAlways");
        EXPECT_EQ(box->isChecked(), c.checked);
        box->click();
        EXPECT_EQ(settings.values[Always], c.checked ? "0" : "1");
        box->click();
        EXPECT_EQ(settings.values[Always], c.checked ? "1" : "0");
    }
}

TEST_F(WizardTest, DuringNextOnlyNextIsDisabledAndVerifyStartsNothing)
{
    open();
    click("btnNext");
    ASSERT_TRUE(control("btnVerify")->isVisible());
    settings.values[Always] = "1";
    shown.clear();

    bool checked = false;
    during(0.5, [&] {
        checked = true;
        EXPECT_TRUE(s.busy());
        EXPECT_FALSE(control("btnNext")->isEnabled());
        EXPECT_TRUE(control("frmStepA")->isHidden());
        for (const char* name : {"btnClose", "btnExit", "chkAlways", "btnVerify"})
            EXPECT_TRUE(control(name)->isEnabled() && control(name)->isVisible()) << name;
        click("btnVerify");
        click("chkAlways");
        EXPECT_EQ(settings.values[Always], "0") << "the box saves during a sequence";
    });
    click("btnNext");
    EXPECT_TRUE(checked);
    EXPECT_EQ(shown, ProgrammedRun) << "Verify ran inside Next";
}

TEST_F(WizardTest, NextDuringVerifyStartsNothing)
{
    open();
    click("btnNext");
    ASSERT_EQ(shown.last(), text::Programmed);
    shown.clear();
    const long bytesBefore = t.target().hostBytesTaken();

    during(0.2, [&] {
        EXPECT_TRUE(control("btnNext")->isEnabled());
        click("btnNext");
    });
    click("btnVerify");
    EXPECT_EQ(shown, (QStringList{text::Verifying, text::Verified}));
    EXPECT_EQ(logCount("Sending Security all FFs"), 1) << "no second opening";
    EXPECT_GT(t.target().hostBytesTaken(), bytesBefore);
}

// While the wizard says "This could take a few minutes" its own bar moves
// with the main window's, under the name of the stage.
TEST_F(WizardTest, TheStageAndItsProgressShowInTheWizard)
{
    open();
    auto* stage = control<QLabel>("lblStage");
    auto* bar = control<QProgressBar>("barStage");
    auto* mainBar = mainControl<QProgressBar>("ProgressBar1");
    EXPECT_TRUE(stage->isHidden());
    EXPECT_TRUE(bar->isHidden());

    struct Seen {
        QString stage;
        bool busy;
    };
    std::map<QString, Seen> atMessage;  // the stage line as each message appears
    QObject::connect(control<QPlainTextEdit>("txtMainBox"), &QPlainTextEdit::textChanged, wizard.get(), [&] {
        atMessage[wizard->message()]
            = {stage->isVisible() ? stage->text() : QStringLiteral("<hidden>"), bar->maximum() == 0};
    });
    QSet<int> values;
    int mismatches = 0;
    QObject::connect(&s, &session::Session::progressChanged, wizard.get(), [&](int percent) {
        if (bar->maximum() == 0)
            return;
        values << percent;
        mismatches += bar->value() != mainBar->value();
    });

    click("btnNext");
    ASSERT_EQ(shown, (QStringList{text::Instructions} + ProgrammedRun));
    struct Expected {
        const QString& message;
        const char* stage;
        bool busy;
    };
    // clang-format off
    const Expected expected[] = {
        {text::Starting, "Opening the port", true}, {text::Loading, "Loading the algorithm", false},
        {text::Erasing, "Erasing the flash", true}, {text::Programming, "Programming", false},
        {text::Programmed, "Programming", false},
    };
    // clang-format on
    for (const Expected& e : expected) {
        EXPECT_EQ(atMessage[e.message].stage, e.stage) << e.stage;
        EXPECT_EQ(atMessage[e.message].busy, e.busy) << e.stage;
    }
    EXPECT_EQ(mismatches, 0) << "the wizard's bar follows the main window's";
    EXPECT_TRUE(values.contains(50) || values.size() > 3) << "the bar moved on the way";
    EXPECT_EQ(bar->value(), 100);

    click("btnVerify");
    EXPECT_EQ(atMessage[text::Verifying].stage, "Verifying");
    EXPECT_EQ(atMessage[text::Verified].stage, "Verifying");
    EXPECT_EQ(bar->value(), 100);
    EXPECT_EQ(mismatches, 0);
}

TEST_F(WizardTest, NextHasTheFocusAgainAfterItsSequence)
{
    open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wizard.get()));
    auto* next = control<QAbstractButton>("btnNext");
    next->setFocus();
    QTest::keyClick(next, Qt::Key_Space);
    ASSERT_EQ(shown.last(), text::Programmed);
    EXPECT_EQ(QApplication::focusWidget(), next);
}
