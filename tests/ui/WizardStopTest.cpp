// A stop, a close or Escape at each stage of the wizard's sequences: the log
// says what the flash holds, the question says what a stop would leave, and
// No lets the run go on to a programmed and verified flash however long the
// question stays open.
#include "WizardFixture.h"

#include <QTest>

#include <utility>

namespace text = wizard_text;

namespace {

const QString Untouched = QStringLiteral("The flash is untouched: nothing was erased or programmed");
const QString Erased = QStringLiteral("The flash is erased and holds no program: program it again");
const QString Partly = QStringLiteral("The flash is only partly programmed: erase it and program it again");
const QString NotVerified = QStringLiteral("The flash is programmed but not verified: verify it");
const QString StateLines[]
    = {Untouched, Erased, Partly, NotVerified, QStringLiteral("The flash is programmed and verified")};

const QString AskUntouched
    = QStringLiteral("Stop now? Nothing has been erased or programmed yet: the flash stays as it is.");
const QString AskErased
    = QStringLiteral("Stop now? The erase ends first: the flash will be left erased, without a program.");
const QString AskPartly = QStringLiteral("Stop the programming? The flash will be left partly programmed.");

// Where the stop comes: at the `count`th log line `line` (or, with an empty
// line, at the first progress of the programming), then what the question
// says and what the stop leaves.
struct Stage {
    const char* name;
    const char* line;
    int count;
    bool inVerify;
    QString question;
    QString state;
};
// clang-format off
const Stage Stages[] = {
    {"the port is opening", "Port Open", 1, false, AskUntouched, Untouched},
    {"the algorithm is loading", "File Sent Ok", 1, false, AskUntouched, Untouched},
    {"the handshake", "Handshake ok", 1, false, AskUntouched, Untouched},
    {"the erase frame", "Handshake ok", 2, false, AskErased, Erased},
    {"the programming", "", 0, false, AskPartly, Partly},
    {"the verify", "Start Verify", 1, true, QString(), NotVerified},
};
// clang-format on

// How the user stops: one of the three ways to close the wizard, or Stop,
// which asks the running operation to end without closing anything.
struct Way {
    const char* how;
    bool closes;
    std::function<void(ui::frmWizard&, session::Session&)> stop;
};
// clang-format off
const Way Ways[] = {
    {"Close clicked", true, [](ui::frmWizard& w, session::Session&) {
         w.findChild<QAbstractButton*>(QStringLiteral("btnClose"))->click(); }},
    {"window closed", true, [](ui::frmWizard& w, session::Session&) { w.close(); }},
    {"Escape pressed", true, [](ui::frmWizard& w, session::Session&) { QTest::keyClick(&w, Qt::Key_Escape); }},
    {"Stop", false, [](ui::frmWizard&, session::Session& s) { s.cancel(); }},
};
// clang-format on

// A test's name from words.
std::string testName(std::string words)
{
    for (char& c : words)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return words;
}

class WizardStop : public WizardTest {
public:
    WizardStop()
    {
        // Rows enough that the programming takes a while.
        userData.clear();
        for (int i = 0; i < 1024; ++i)
            userData.push_back(std::uint8_t(i * 13 + 5));
        userFile = file("user.s19", testing_support::s19(0x8000, userData));
        settings.values[session::Key::Filename] = userFile;
    }

    // Calls `fn` once, when the run reaches `stage`.
    void atStage(const Stage& stage, std::function<void()> fn)
    {
        auto fired = std::make_shared<bool>(false);
        auto once = [fired, fn = std::move(fn)] {
            if (!*fired) {
                *fired = true;
                fn();
            }
        };
        if (*stage.line == '\0') {
            QObject::connect(&s, &session::Session::progressChanged, wizard.get(), [this, once](int percent) {
                if (percent > 0 && shown.last() == text::Programming)
                    once();
            });
            return;
        }
        QObject::connect(&s.log(), &serial::StatusLog::appended, wizard.get(), [this, stage, once](const QString&) {
            if (logCount(QString::fromLatin1(stage.line)) == stage.count)
                once();
        });
    }

    // Opens the wizard and, for a stage of the verify, programs first.
    void openAt(const Stage& stage)
    {
        open();
        if (!stage.inVerify)
            return;
        click("btnNext");
        ASSERT_EQ(shown.last(), text::Programmed);
    }

    void run(const Stage& stage) { click(stage.inVerify ? "btnVerify" : "btnNext"); }

    bool flashHoldsTheFile() const { return t.flash(0x8000, userData.size()) == userData; }

    int stateLines() const
    {
        int n = 0;
        for (const QString& line : StateLines)
            n += logCount(line);
        return n;
    }
};

class WizardStopAt : public WizardStop, public ::testing::WithParamInterface<std::tuple<int, int>> { };

TEST_P(WizardStopAt, TheLogSaysWhatTheFlashHolds)
{
    const Stage& stage = Stages[std::get<0>(GetParam())];
    const Way& way = Ways[std::get<1>(GetParam())];
    openAt(stage);
    atStage(stage, [&] { way.stop(*wizard, s); });
    run(stage);

    EXPECT_EQ(logCount("Operation cancelled"), 1);
    EXPECT_EQ(logCount(stage.state), 1) << testing_support::messages(s.log()).join('\n').toStdString();
    EXPECT_EQ(stateLines(), 1) << "one line says what the flash holds";
    EXPECT_FALSE(s.busy());
    EXPECT_EQ(wizard->isVisible(), !way.closes);
    if (way.closes && !stage.inVerify)
        EXPECT_EQ(questions, QStringList{stage.question});
    else
        EXPECT_TRUE(questions.isEmpty()) << "Stop and a close during Verify do not ask";
    EXPECT_NE(shown.last(), text::Programmed) << "an outcome after the stop";
    EXPECT_NE(shown.last(), text::Verified);
    EXPECT_TRUE(t.violations().empty());
    EXPECT_EQ(flashHoldsTheFile(), stage.state == NotVerified);
}

INSTANTIATE_TEST_SUITE_P(EveryStageEveryWay, WizardStopAt,
                         ::testing::Combine(::testing::Range(0, int(std::size(Stages))),
                                            ::testing::Range(0, int(std::size(Ways)))),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& test) {
                             return testName(std::string(Stages[std::get<0>(test.param)].name) + " "
                                             + Ways[std::get<1>(test.param)].how);
                         });

// The question comes while an exchange waits for the target; the user takes
// longer to answer No than the exchange's time-out, and the run does not
// notice.
class WizardNoAt : public WizardStop, public ::testing::WithParamInterface<int> { };

TEST_P(WizardNoAt, TheRunGoesOnToAProgrammedAndVerifiedFlash)
{
    const Stage& stage = Stages[GetParam()];
    stopAnswer = false;
    whileAsking = [this] { t.clock().runUntil(t.clock().now() + 6 * sim::CyclesPerSecond); };
    open();
    // Inside the next wait of the exchange.
    atStage(stage, [&] { during(0.0005, [&] { click("btnClose"); }); });
    click("btnNext");

    EXPECT_EQ(questions.size(), 1);
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(shown.last(), text::Programmed) << testing_support::messages(s.log()).join('\n').toStdString();
    EXPECT_EQ(logCount("File Sent and programmed Ok"), 1);
    EXPECT_EQ(logCount("Operation cancelled"), 0);
    EXPECT_EQ(stateLines(), 0);
    click("btnVerify");
    EXPECT_EQ(shown.last(), text::Verified);
    EXPECT_TRUE(flashHoldsTheFile());
    EXPECT_EQ(s.exchange().failures(), 0) << "an exchange failed while the question was open";
    // The classic loader waits for a frame's next byte as long as it takes,
    // so a frame that paused for the question and then went on is whole;
    // the model marks the pause, and nothing else may be marked.
    for (const sim::Violation& v : t.violations())
        if (v.kind != sim::Violation::Kind::FrameCutOff)
            ADD_FAILURE() << v.text;
}

// Every stage of Next (a close during Verify does not ask).
INSTANTIATE_TEST_SUITE_P(EveryStageOfNext, WizardNoAt, ::testing::Range(0, int(std::size(Stages)) - 1),
                         [](const ::testing::TestParamInfo<int>& test) { return testName(Stages[test.param].name); });

}  // namespace
