// The main window at start-up: its controls, captions and enabled states,
// and the wizard at the first activation.
#include "WindowFixture.h"
#include "ui/WizardWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <QProgressBar>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using session::Key::Always;
using session::Key::Filename;
using session::Key::Serial;

namespace {

// Pairs a control's object name with the text that shownText() must return for it.
struct Caption {
    const char* name;
    const char* text;
};

// Every control that shows a text, in its group and order, as it starts
// with an empty store.
// clang-format off
constexpr Caption StartCaptions[] = {
    {"btnWiz", "1 Step - Download Wizard "}, {"btnExit", "Exit Utility"},
    {"Label6", "Step 1 - Open Communications:"}, {"Label1", "Serial Port"}, {"cmbSer", "1"},
    {"btnComm", "Open Com"}, {"lblSecure", ""}, {"chkFileCode", "Code from file"},
    {"Label7", "Step 2 - Download and run Alogrythm:"}, {"Label11", "Status"}, {"lblAlogStat", "None"},
    {"btnAlog", "Download and Run Algorithm (Steps: abc)"}, {"lblFilename", "Fp4.SX"},
    {"btnAlogChoose", "<- Choose Algorithm"}, {"Label17", "Step 2a"}, {"btnDownloadAlog", "Download Algorithm"},
    {"Label18", "Step 2b"}, {"btnStack", "Show Stack/Set Stack"}, {"Label19", "Step 2c"},
    {"btnRunAlog", "Run Algorithm"},
    {"Label15", "Step 3 - Handshake/Dump"}, {"lblHandOK", ""}, {"btnHand", "Handshake/Dump"},
    {"Label13", "At Addr:"}, {"txtHandAdr", "8000"}, {"Label16", "Dump Data"},
    {"Label8", "Step 4 - Erase/Download and Program"}, {"btnErase", "Erase Flash"}, {"Label9", "Download File:"},
    {"btnDownUSer", "Download User Program"}, {"txtDownFile", "hello.s19"}, {"Command1", "<- Choose Download File"},
    {"btnVerify", "Verify Program"}, {"lblVfy", ""}, {"btnReadFile", "Read Flash to File ..."},
    {"Label10", "Monitor Utilities"}, {"btnWrite", "Write Data ->"}, {"Label4", "Data"}, {"txtDat", "0"},
    {"btnRead", "Dump Data"}, {"Label2", "Address:"}, {"txtAddrs", "0"}, {"Label5", "Bytes:"}, {"cmbBytes", "1"},
    {"Frame1", "Status Level"}, {"opt1", "None"}, {"opt2", "Normal"}, {"opt3", "All"},
    {"Label12", "Progress:"}, {"lblProg", "0"}, {"Label14", "%...  Address:"}, {"lblAddr", ""},
};
// clang-format on

struct EnabledAtStart {
    const char* name;
    bool enabled;
};
// clang-format off
constexpr EnabledAtStart StartEnabled[] = {
    {"btnAlog", false}, {"btnDownloadAlog", false}, {"btnStack", false}, {"btnRunAlog", false},
    {"btnHand", false}, {"btnErase", false}, {"btnDownUSer", false},
    {"btnVerify", true}, {"btnRead", true}, {"btnWrite", true}, {"btnComm", true}, {"btnAlogChoose", true},
    {"Command1", true}, {"btnWiz", true}, {"btnExit", true}, {"chkFileCode", true}, {"btnReadFile", false},
};
// clang-format on

QStringList items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Both ends are included, so 1 to 16 gives sixteen strings; a start above the end gives an empty
// list.
QStringList numbers(int from, int to)
{
    QStringList out;
    for (int n = from; n <= to; ++n)
        out << QString::number(n);
    return out;
}

}  // namespace

TEST_F(WindowTest, EmptyStoreShowsEveryControlWithItsStartCaption)
{
    start();
    EXPECT_EQ(window->objectName(), "frmMain");
    EXPECT_EQ(window->windowTitle(), "HC08 Download Tool");
    for (const Caption& c : StartCaptions)
        EXPECT_EQ(shownText(control(c.name)), QString::fromLatin1(c.text)) << c.name;
    // These controls have no caption to compare, so they are only looked up by name.
    for (const char* name : {"Line1", "Line2", "Line3", "Line4", "ProgressBar1", "lstDump", "List"})
        control(name);

    // Only the first sixteen entries are compared, which leaves room for further ports in the list
    // after the numbers.
    EXPECT_EQ(items(control<QComboBox>("cmbSer")).mid(0, 16), numbers(1, 16));
    EXPECT_EQ(items(control<QComboBox>("cmbBytes")), (QStringList{"1", "16", "32", "48", "64"}));
    EXPECT_TRUE(control<QRadioButton>("opt2")->isChecked());
    EXPECT_EQ(control<QProgressBar>("ProgressBar1")->value(), 0);
    EXPECT_EQ(control<QListWidget>("List")->count(), 0);
    EXPECT_EQ(control<QListWidget>("lstDump")->count(), 0);
}

TEST_F(WindowTest, OnlyVerifyReadWriteAndTheChoicesAreEnabledAtStart)
{
    start();
    for (const EnabledAtStart& e : StartEnabled)
        EXPECT_EQ(control(e.name)->isEnabled(), e.enabled) << e.name;
}

TEST_F(WindowTest, StepHeadingsAreBoldAndTheTopButtonsAndLockStateLarger)
{
    start();
    // One heading serves as the yardstick: the other headings must be bold like it, and the top
    // buttons and the lock state must have a strictly larger point size.
    const QFont heading = control("Label6")->font();
    EXPECT_TRUE(heading.bold());
    for (const char* name : {"Label7", "Label15", "Label8", "Label10"})
        EXPECT_TRUE(control(name)->font().bold()) << name;
    for (const char* name : {"btnWiz", "btnExit", "lblSecure"}) {
        EXPECT_TRUE(control(name)->font().bold()) << name;
        EXPECT_GT(control(name)->font().pointSizeF(), heading.pointSizeF()) << name;
    }
}

TEST_F(WindowTest, GroupsStandInOneColumnAndControlsInTheirOrder)
{
    start();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // A control's own position is relative to its parent, which may be a nested container. Mapping
    // to the window puts all rectangles into one coordinate system, so they can be compared with
    // each other.
    auto at = [this](const char* name) {
        return QRect(control(name)->mapTo(window.get(), QPoint()), control(name)->size());
    };

    const char* column[] = {"btnWiz",    "Label6",  "cmbSer",   "Label7",  "btnAlog",  "btnDownloadAlog",
                            "Label15",   "btnHand", "lstDump",  "Label8",  "btnErase", "btnDownUSer",
                            "btnVerify", "Label10", "btnWrite", "btnRead", "List",     "ProgressBar1"};
    // Each entry is compared with the one before it, hence the start at 1. Only the top edges
    // count, so this proves the order from top to bottom, not that neighbours are free of overlap.
    for (size_t i = 1; i < std::size(column); ++i)
        EXPECT_GT(at(column[i]).top(), at(column[i - 1]).top()) << column[i - 1] << " above " << column[i];

    // clang-format off
    const std::pair<const char*, const char*> leftToRight[] = {
        {"btnWiz", "btnExit"}, {"Label1", "cmbSer"}, {"cmbSer", "btnComm"}, {"btnComm", "lblSecure"},
        {"Label7", "Label11"}, {"Label11", "lblAlogStat"}, {"btnAlog", "lblFilename"},
        {"lblFilename", "btnAlogChoose"}, {"btnDownloadAlog", "btnStack"}, {"btnStack", "btnRunAlog"},
        {"btnHand", "Label13"}, {"Label13", "txtHandAdr"}, {"btnDownUSer", "txtDownFile"},
        {"txtDownFile", "Command1"}, {"btnVerify", "lblVfy"}, {"btnWrite", "Label4"}, {"Label4", "txtDat"},
        {"btnRead", "Label2"}, {"Label2", "txtAddrs"}, {"txtAddrs", "Label5"}, {"Label5", "cmbBytes"},
        {"Frame1", "Label12"}, {"Label12", "lblProg"}, {"lblProg", "Label14"}, {"Label14", "lblAddr"},
        {"Label6", "Line1"}, {"lblAlogStat", "Line2"}, {"Label8", "Line3"}, {"Label10", "Line4"},
    };
    // clang-format on
    for (const auto& [left, right] : leftToRight)
        EXPECT_LE(at(left).right(), at(right).left()) << left << " left of " << right;

    const std::pair<const char*, const char*> over[] = {
        {"Label17", "btnDownloadAlog"},
        {"Label18", "btnStack"},
        {"Label19", "btnRunAlog"},
        {"Label12", "ProgressBar1"},
    };
    // QRect::bottom() is top + height - 1. A label at 10 with a height of 20 ends at 29, so a
    // control that starts at 30 directly below it passes.
    for (const auto& [upper, lower] : over)
        EXPECT_LE(at(upper).bottom(), at(lower).top()) << upper << " over " << lower;

    // The rules run to the right edge, as far as the Exit button reaches.
    for (const char* rule : {"Line1", "Line2", "Line3", "Line4"})
        EXPECT_GE(at(rule).right(), at("btnExit").right() - 2) << rule;
}

TEST_F(WindowTest, StoredPortAndFileAreShownAsTheyAre)
{
    // "20" lies outside the first sixteen entries of the port list, and the path contains a space;
    // both must come through from the store unchanged.
    start({{Serial, "20"}, {Filename, "/home/u/my file.s19"}, {Always, "0"}});
    EXPECT_EQ(shownText(control("cmbSer")), "20");
    EXPECT_EQ(session->text(session::Text::cmbSer), "20");
    EXPECT_EQ(shownText(control("txtDownFile")), "/home/u/my file.s19");
}

// Shows the window and waits until it is the active window.
static void showActive(QWidget* w)
{
    w->show();
    // A failure here ends only this helper, so the calling test carries on with its own checks.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QCoreApplication::processEvents();
}

TEST_F(WindowTest, WithAlwaysOffTheWizardOpensOnlyFromItsButton)
{
    start({{Always, "0"}});
    showActive(window.get());
    // Start-up counts as done after the first activation even when the setting keeps the wizard
    // closed.
    EXPECT_TRUE(window->startupDone());
    EXPECT_EQ(wizardOpened, 0);

    // The limit of one opening applies to start-up only; every click on the button opens the
    // wizard again, so two clicks give 2.
    control<QAbstractButton>("btnWiz")->click();
    control<QAbstractButton>("btnWiz")->click();
    EXPECT_EQ(wizardOpened, 2);
}

TEST_F(WindowTest, EmptyStoreOpensTheWizardAtFirstActivationOnly)
{
    start();
    // defaultOpenWizard brings up a real modal window, so in this test the timer below does the
    // counting.
    window->openWizard = defaultOpenWizard;

    // Closes the modal window as soon as it is up, by its own button.
    QString title;
    bool closedByButton = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // There is no modal window until the wizard is up, and until then a tick does nothing.
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // Counting and closing happen in the same tick, so that one wizard adds one to the count
        // although the timer keeps firing.
        ++wizardOpened;
        title = modal->windowTitle();
        if (auto* close = modal->findChild<QAbstractButton*>(QStringLiteral("btnClose"))) {
            closedByButton = true;
            close->click();
        } else {
            // Without the expected button the window is still closed, so the test fails on
            // closedByButton instead of hanging in the modal loop.
            modal->close();
        }
    });
    // The timer must run before the window is shown. A modal wizard holds up the calling code in
    // its own event loop, and only something that fires inside that loop can close it.
    closer.start(5);

    showActive(window.get());
    // The window can become active before start-up has finished, so the test waits for the flag
    // before it looks at the count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->startupDone(); }));
    EXPECT_EQ(wizardOpened, 1);
    EXPECT_EQ(title, "HC08-Download Wizard");
    EXPECT_TRUE(closedByButton);

    // Another window takes the focus and the main window gets it back.
    QWidget other;
    // Taking the focus away and back sends the main window a second activation, which must leave
    // the count at 1.
    showActive(&other);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QCoreApplication::processEvents();
    EXPECT_EQ(wizardOpened, 1);
}

// Keeps the activations from reaching a window, as without a window
// manager (the offscreen platform activates every window it shows).
class NoActivation : public QObject {
public:
    // Returning true swallows the event, so the watched window does not get to handle its
    // activation. All other event types pass through.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::WindowActivate)
            return false;
        ++kept;
        return true;
    }
    int kept = 0;
};

// Without a window manager, or with focus-stealing prevention, no
// activation arrives; the first show then opens the wizard by itself.
TEST_F(WindowTest, WithoutAnActivationTheFirstShowOpensTheWizardOnce)
{
    start();
    NoActivation noActivation;
    // The filter has to be in place before show(), or the first activation would slip past it and
    // open the wizard at once.
    window->installEventFilter(&noActivation);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QCoreApplication::processEvents();
    EXPECT_EQ(wizardOpened, 0);
    // The first show leaves one delayed call of 500 ms in scheduled. The test holds that call and
    // decides itself when the wait ends, so no real time has to pass.
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].ms, 500);

    // Runs the held call as if the 500 ms were over; the events are handled afterwards in case the
    // opening is queued.
    scheduled[0].fn();
    QCoreApplication::processEvents();
    EXPECT_EQ(wizardOpened, 1);
    EXPECT_TRUE(window->startupDone());

    // A later show or activation opens nothing more.
    window->removeEventFilter(&noActivation);
    // With the filter gone a real activation can arrive, and the window is shown a second time.
    // Neither may open another wizard or schedule another wait.
    window->hide();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QCoreApplication::processEvents();
    EXPECT_EQ(wizardOpened, 1);
    EXPECT_EQ(scheduled.size(), 1u) << "only the first show waits";
}

TEST_F(WindowTest, AnActivationBeforeTheWaitEndsOpensTheWizardOnce)
{
    struct Case {
        const char* always;
        // The count expected after the activation, and again after the end of the wait.
        int opened;
    };
    for (const Case c : {Case{"1", 1}, Case{"0", 0}}) {
        SCOPED_TRACE(c.always);
        start({{Always, c.always}});
        // Both rounds run in the same fixture object, so the calls and the count left by the first
        // round are cleared before the window of the second is shown.
        scheduled.clear();
        wizardOpened = 0;
        // The activation arrives while the delayed call is still held, so it is the activation
        // that settles whether the wizard opens.
        showActive(window.get());
        EXPECT_EQ(wizardOpened, c.opened);
        ASSERT_EQ(scheduled.size(), 1u);
        // The wait now ends late and must change nothing: with "1" the count stays at 1 instead of
        // reaching 2, and with "0" it stays at 0.
        scheduled[0].fn();
        QCoreApplication::processEvents();
        EXPECT_EQ(wizardOpened, c.opened) << "the end of the wait after the activation";
        // Each round ends with stop(), so that the next start() begins with the other value of the
        // setting.
        stop();
    }
}

// Both windows carry the program's icon, drawn at the sizes a desktop asks
// for, and the desktop entry names the icon the package installs.
TEST_F(WindowTest, BothWindowsCarryTheProgramsIcon)
{
    start({{Always, "0"}});
    ui::frmWizard wizard(*session, dialog);
    for (QWidget* w : {static_cast<QWidget*>(window.get()), static_cast<QWidget*>(&wizard)}) {
        SCOPED_TRACE(w->objectName().toStdString());
        const QIcon icon = w->windowIcon();
        ASSERT_FALSE(icon.isNull());
        for (int size : {16, 32, 48, 256}) {
            const QImage drawn = icon.pixmap(size, size).toImage();
            ASSERT_EQ(drawn.size(), QSize(size, size)) << size;
            int opaque = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    opaque += qAlpha(drawn.pixel(x, y)) == 255;
            EXPECT_GT(opaque, size * size / 3) << "drawn, not blank, at " << size;
        }
    }

    QFile entry(QStringLiteral(HC08_SOURCE_DIR "/packaging/linux/io.github.hc08dl.hc08dl.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(entry.readAll()).split('\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("Icon=hc08dl")));
    EXPECT_TRUE(QFile::exists(QStringLiteral(HC08_SOURCE_DIR "/packaging/linux/hc08dl.svg")));
}
