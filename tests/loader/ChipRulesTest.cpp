// The host against a target as strict as the chip, with the committed
// Fp4.SX in both modes of the target (the CPU-level core executing it, and
// the behavioural loader): block protection that holds when the part was
// entered without the high voltage on IRQ, the monitor's stack where the
// fast download expects it, a port that fails during the fast download.
#include "LoaderFixture.h"
#include "flow/WizardFlow.h"
#include "loader/Checked.h"
#include "monitor/Operations.h"
#include "sim/vtarget/CpuProgram.h"

#include <QFile>

using session::Outcome;
using session::Text;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr sim::Cycles Ms = sim::CyclesPerSecond / 1000;

const QString ErasedLine = QStringLiteral(
    "Erase failed: FLBPR at FF7E reads FE, the flash is block protected and was "
    "not erased (enter monitor mode with the high voltage on IRQ)");

// How the CPU-level flash controller reports the high voltage it refuses.
const std::string RefusedHighVoltage = "HVEN stays clear";

QByteArray readAll(const char* path)
{
    QFile f(QString::fromUtf8(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray committedLoader() { return readAll(HC08_FIRMWARE_SX); }

// Param: the CPU-level core (true) or the behavioural loader.
class ChipRules : public testing_support::LoaderTest, public ::testing::WithParamInterface<bool> {
protected:
    ChipRules()
    {
        if (GetParam())
            t.setProgramFactory(vtarget::cpuCoreFactory(run));
        file(QStringLiteral("Fp4.SX"), committedLoader());
    }

    // FLBPR at $FE protects $FF00-$FFFF; some data below it.
    void protectFlash()
    {
        t.setFlash(0xFF7E, Bytes{0xFE});
        t.setFlash(0x8000, Bytes{0x12, 0x34});
    }

    // Connects and starts the committed loader's classic image.
    void start()
    {
        connect();
        click(ops::btnAlog_Click);
        ASSERT_EQ(text(Text::lblAlogStat), "Running");
        mark();
    }

    Outcome erase()
    {
        Outcome outcome = Outcome::Stopped;
        EXPECT_TRUE(s.runExclusive([&] { outcome = loader::erase(s); }));
        return outcome;
    }

    // Starts the committed loader's checked image, with its fast download
    // (streamed at `rates`, then at the monitor's rate).
    Outcome startChecked(const std::vector<loader::FastRate>& rates = {})
    {
        auto checked = loader::findCheckedLoader(s, QStringLiteral("Fp4.SX"));
        Outcome outcome = Outcome::BadFile;
        if (checked) {
            checked->rates = rates;
            EXPECT_TRUE(s.runExclusive([&] { outcome = loader::startCheckedLoader(s, *checked); }));
        }
        return outcome;
    }

    // The violations, a line each, without those that mention `allowed`.
    std::string violations(const std::string& allowed = {}) const
    {
        std::string text;
        for (const auto& v : t.violations())
            if (allowed.empty() || v.text.find(allowed) == std::string::npos)
                text += v.text + "\n";
        return text;
    }

    bool reported(const std::string& what) const
    {
        for (const auto& v : t.violations())
            if (v.text.find(what) != std::string::npos)
                return true;
        return false;
    }

    std::shared_ptr<vtarget::CpuRunLog> run = std::make_shared<vtarget::CpuRunLog>();
};

// ---- block protection

TEST_P(ChipRules, WithTheHighVoltageOnIrqTheEraseClearsFlbprAndTheFlash)
{
    protectFlash();
    start();
    EXPECT_EQ(erase(), Outcome::Ok);
    EXPECT_EQ(logged(), QStringList{"Handshake ok"});
    EXPECT_EQ(t.flash(0x8000), 0xFF);
    EXPECT_EQ(t.flash(0xFF7E), 0xFF);
    EXPECT_EQ(violations(), "");
}

TEST_P(ChipRules, WithoutItAnEraseWithFlbprProgrammedIsReportedFailedAndLeavesTheFlash)
{
    protectFlash();
    t.setHighVoltageOnIrq(false);
    start();
    EXPECT_EQ(erase(), Outcome::Refused);
    EXPECT_EQ(logged(), QStringList{ErasedLine});
    EXPECT_EQ(t.flash(0x8000, 2), (Bytes{0x12, 0x34}));
    EXPECT_EQ(t.flash(0xFF7E), 0xFE);
    // The CPU-level flash controller says why the loader's erase did nothing
    // (and that HVEN stays clear when the loader clears ERASE under it).
    EXPECT_EQ(violations(RefusedHighVoltage), "");
    EXPECT_EQ(reported("on a block that FLBPR ($FE) protects"), GetParam()) << violations();
}

TEST_P(ChipRules, TheWizardNeverProgramsOverAnEraseThatDidNotTake)
{
    protectFlash();
    t.setHighVoltageOnIrq(false);
    const QString user = file(QStringLiteral("user.s19"), testing_support::s19(0x8000, Bytes(64, 0x5A)));
    flow::WizardFlow flow(s);
    flow.setProtocolChoice({true});
    const auto message = flow.next(QStringLiteral("1"), user, QStringLiteral("Fp4.SX"), QStringLiteral("8000"), 0);
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, flow::WizardMessage::ProgrammingProblem);
    EXPECT_TRUE(testing_support::messages(s.log()).contains(ErasedLine))
        << testing_support::messages(s.log()).join('\n').toStdString();
    EXPECT_FALSE(s.programmedSinceErase());
    EXPECT_EQ(t.flash(0x8000, 2), (Bytes{0x12, 0x34}));
    EXPECT_EQ(violations(RefusedHighVoltage), "");
}

// The same through the checked frames: the loader answers its erase done,
// FLBPR read back says otherwise, and nothing is programmed.
TEST_P(ChipRules, TheCheckedFramesNeverProgramOverAnEraseThatDidNotTakeEither)
{
    protectFlash();
    t.setHighVoltageOnIrq(false);
    const QString user = file(QStringLiteral("user.s19"), testing_support::s19(0x8000, Bytes(64, 0x5A)));
    const auto checked = loader::findCheckedLoader(s, QStringLiteral("Fp4.SX"));
    ASSERT_TRUE(checked);
    flow::WizardFlow flow(s);
    EXPECT_EQ(flow.next(QStringLiteral("1"), user, QStringLiteral("Fp4.SX"), QStringLiteral("8000"), 0),
              flow::WizardMessage::ProgrammingProblem);
    EXPECT_TRUE(testing_support::messages(s.log()).contains(ErasedLine))
        << testing_support::messages(s.log()).join('\n').toStdString();
    EXPECT_EQ(flow.flashState(), flow::FlashState::Untouched);
    EXPECT_EQ(t.flash(0x8000, 2), (Bytes{0x12, 0x34}));
    EXPECT_EQ(t.flash(0xFF7E), 0xFE);
    EXPECT_EQ(violations(RefusedHighVoltage), "");
}

// ---- the fast download

// The port fails at points spread over the fast download at 57600
// (counted in host bytes after the security entry: the READSP check 1, the
// fast download's own code 138, its start 7, the stream 443, its last
// byte 1, the READs of its two sums 6, the loader's RUN 1, the stream's
// BRA leading into its main loop, then the start frame 70); the last write
// before the failure goes through, reads fail after it. Each run stops
// within a second of the failure, with one "Comm Error" line and the line
// that points at the port, not at the target.
TEST_P(ChipRules, APortThatFailsDuringTheFastDownloadStopsItAtOnce)
{
    struct Point {
        const char* name;
        long hostBytes;
    };
    for (const Point p : {Point{"ReadSp", 1}, Point{"Boot", 60}, Point{"BootStart", 144}, Point{"Stream", 300},
                          Point{"StreamEnd", 590}, Point{"LastByte", 591}, Point{"SumsRead", 592},
                          Point{"LoaderStart", 598}, Point{"StartFrame", 634}, Point{"StartFrameEnd", 668}}) {
        SCOPED_TRACE(p.name);
        connect();
        t.port().setFailAfter(t.wire().hostBytes() + p.hostBytes);
        EXPECT_EQ(startChecked({loader::Fast57600}), Outcome::NoAnswer);
        ASSERT_TRUE(t.port().failed());
        // The failure as the one exchange that met it logs it (a monitor
        // byte's echo loops log the failed read and its retry each).
        const QStringList lines = logged();
        QStringList portLines = lines.filter(QStringLiteral("Comm Error"));
        EXPECT_LE(portLines.size(), 4) << lines.join('\n').toStdString();
        portLines.removeDuplicates();
        EXPECT_LE(portLines.size(), 2) << lines.join('\n').toStdString();
        EXPECT_EQ(lines.last(), QStringLiteral("Algorithm download stopped, the port failed: check the cable and the "
                                               "adapter, then open the port again"));
        sim::Cycles lastWrite = 0;
        for (const auto& r : t.trace())
            if (r.from == sim::WireRecord::From::Host)
                lastWrite = r.start;
        EXPECT_LT(t.clock().now() - lastWrite, sim::CyclesPerSecond);
        EXPECT_EQ(violations(), "");
        ASSERT_TRUE(s.runExclusive([&] { monitor::closePort(s); }));
        t.port().reconnect();
    }
}

// The monitor writes the fast download alone (its sums with it) and the
// stacked PC of its RUN; the rest is streamed, the RUN after its SWI goes
// on through the stream's BRA into the loader's main loop, and the loader
// starts with its start frame, no frame step of its own.
TEST_P(ChipRules, TheFastDownloadStreamsTheLoaderWhereReadSpFindsTheFrameAtFA)
{
    const auto checked = loader::findCheckedLoader(s, QStringLiteral("Fp4.SX"));
    ASSERT_TRUE(checked);
    connect();
    const long writtenBefore = t.target().monitorWrites();
    EXPECT_EQ(startChecked(), Outcome::Ok);
    EXPECT_EQ(logged(), (QStringList{"File Sent Ok", "Sent Run"}));
    EXPECT_EQ(t.target().monitorWrites() - writtenBefore, long(checked->boot.size()) + 2);
    EXPECT_LT(checked->boot.rbegin()->first, 0x0085) << "below the stream";
    EXPECT_LT(sent().size(), 700u);  // streamed; through the monitor, over 1000
    EXPECT_EQ(violations(), "");
    Outcome shaken = Outcome::Stopped;
    ASSERT_TRUE(s.runExclusive([&] { shaken = loader::handshakeChecked(s, QStringLiteral("8000")); }));
    EXPECT_EQ(shaken, Outcome::Ok);
}

// The stream goes at the fastest rate the line carries. Where the line
// passes nothing at a rate, the fast download still waits for its bytes
// when the host is back at the monitor's rate: it takes fillers until it
// has them all, its sums say the stream came in damaged, and the monitor
// writes the sums and the next rate's counts for the stream sent again.
TEST_P(ChipRules, TheStreamGoesAtTheFastestRateTheLineCarries)
{
    struct Case {
        int ceiling;  // the fastest rate the line passes; 0: any
        int baud;
        long damaged;
    };
    for (const Case c : {Case{0, 57600, 0}, Case{50000, 38400, 1}, Case{20000, 9600, 2}}) {
        SCOPED_TRACE(c.ceiling);
        t.wire().setShortestBit(c.ceiling == 0 ? 0 : sim::CyclesPerSecond / c.ceiling);
        connect();
        s.log().setLevel(serial::Level::All);
        const long writtenBefore = t.target().monitorWrites();
        EXPECT_EQ(startChecked({loader::Fast57600, loader::Fast38400}), Outcome::Ok);
        const QStringList lines = logged();
        EXPECT_EQ(lines.filter(QStringLiteral("The loader came in damaged, sent again")).size(), c.damaged);
        const auto checked = loader::findCheckedLoader(s, QStringLiteral("Fp4.SX"));
        EXPECT_EQ(t.target().monitorWrites() - writtenBefore, long(checked->boot.size()) + 2 + 6 * c.damaged)
            << "each retry: the sums, the counts and the stacked PC";
        EXPECT_TRUE(lines.contains(QStringLiteral("Loader streamed: 443 bytes at %1 baud").arg(c.baud)));
        EXPECT_EQ(violations(), "");
        Outcome shaken = Outcome::Stopped;
        ASSERT_TRUE(s.runExclusive([&] { shaken = loader::handshakeChecked(s, QStringLiteral("8000")); }));
        EXPECT_EQ(shaken, Outcome::Ok);
        ASSERT_TRUE(s.runExclusive([&] { monitor::closePort(s); }));
        t.port().reconnect();
    }
}

// The loader file of the release before (capabilities $07): its fast
// download takes the stream at the monitor's rate alone and hands back
// right after it, and this host speaks it so.
TEST_P(ChipRules, AnEarlierLoaderFileIsStreamedAtTheMonitorsRate)
{
    file(QStringLiteral("Fp4.SX"), readAll(HC08_EARLIER_SX));
    connect();
    s.log().setLevel(serial::Level::All);
    EXPECT_EQ(startChecked({loader::Fast57600, loader::Fast38400}), Outcome::Ok);
    const QStringList lines = logged();
    EXPECT_TRUE(lines.contains(QStringLiteral("Loader streamed: 443 bytes at 9600 baud")));
    EXPECT_TRUE(lines.filter(QStringLiteral("damaged")).isEmpty());
    EXPECT_EQ(violations(), "");
    Outcome shaken = Outcome::Stopped;
    ASSERT_TRUE(s.runExclusive([&] { shaken = loader::handshakeChecked(s, QStringLiteral("8000")); }));
    EXPECT_EQ(shaken, Outcome::Ok);
}

// Download Algorithm alone streams the image and has the monitor write the
// frame buffer's bytes over the fast download; the frame step and RUN at
// $00A8 then start the loader as written byte by byte, its hook set back.
TEST_P(ChipRules, TheDownloadAloneLeavesTheLoaderForTheFrameStepAndRun)
{
    const auto checked = loader::findCheckedLoader(s, QStringLiteral("Fp4.SX"));
    ASSERT_TRUE(checked);
    connect();
    Outcome downloaded = Outcome::Stopped;
    ASSERT_TRUE(s.runExclusive([&] { downloaded = loader::downloadCheckedLoader(s, *checked); }));
    EXPECT_EQ(downloaded, Outcome::Ok);
    for (int a = 0x0041; a < 0x0085; ++a)
        EXPECT_EQ(t.peek(std::uint16_t(a)), checked->ram.at(a)) << std::hex << a;
    Outcome ran = Outcome::Stopped;
    ASSERT_TRUE(s.runExclusive([&] {
        ran = monitor::setStack(s);
        if (ran == Outcome::Ok)
            ran = loader::runCheckedLoader(s);
    }));
    EXPECT_EQ(ran, Outcome::Ok);
    int baud = 0;
    Outcome fast = Outcome::Stopped;
    ASSERT_TRUE(s.runExclusive([&] { fast = loader::speedUp(s, baud, {loader::Fast38400}); }));
    EXPECT_EQ(fast, Outcome::Ok);
    EXPECT_EQ(baud, 38400) << "the speed switch as the first byte: init ran";
    Outcome shaken = Outcome::Stopped;
    ASSERT_TRUE(s.runExclusive([&] { shaken = loader::handshakeChecked(s, QStringLiteral("8000")); }));
    EXPECT_EQ(shaken, Outcome::Ok);
    EXPECT_EQ(violations(), "");
}

// The stream's last byte reaches the fast download damaged: its sums say
// so, and the stream is sent again from past the CONFIG1 write (written
// once: no rule of the chip broken), its sums written 0 first.
TEST_P(ChipRules, AStreamThatCameInDamagedIsSentAgainPastTheConfigWrite)
{
    connect();
    ASSERT_TRUE(t.setFaults("noise:" + std::to_string(t.wire().hostBytes() + 568)));
    EXPECT_EQ(startChecked(), Outcome::Ok);
    EXPECT_EQ(logged(), (QStringList{"The loader came in damaged, sent again", "File Sent Ok", "Sent Run"}));
    EXPECT_EQ(violations(), "");
    Outcome shaken = Outcome::Stopped;
    ASSERT_TRUE(s.runExclusive([&] { shaken = loader::handshakeChecked(s, QStringLiteral("8000")); }));
    EXPECT_EQ(shaken, Outcome::Ok);
}

TEST_P(ChipRules, AFrameElsewhereHasTheLoaderWrittenThroughTheMonitor)
{
    t.target().setStackPointer(0x00F0);  // the frame at $00F1
    connect();
    EXPECT_EQ(startChecked(), Outcome::Ok);
    ASSERT_FALSE(logged().isEmpty());
    EXPECT_EQ(logged().first(),
              "The monitor's frame is at F1, not at FA: the loader is written without its fast download");
    EXPECT_EQ(logged()[2], "Stack -Stack 0F1");
    EXPECT_GT(sent().size(), 1000u);  // IWRITE: two host bytes a loader byte
    EXPECT_EQ(violations(), "");
    Outcome shaken = Outcome::Stopped;
    ASSERT_TRUE(s.runExclusive([&] { shaken = loader::handshakeChecked(s, QStringLiteral("8000")); }));
    EXPECT_EQ(shaken, Outcome::Ok);
}

// ---- an adapter that holds the target's bytes

// A USB adapter whose latency timer is longer than the host's waits for an
// answer (64 ms, and the 255 ms an FTDI chip takes at most) holds the rest
// of a long answer for a whole tick after the packet its first 62 bytes
// filled. The host waits that long on top of every wait once the entry has
// measured it, and the wizard programs and verifies as through any line:
// at 57600 behind 64 ms; at 9600 behind 255 ms, where no sync can come
// within the 100 ms the loader waits for it.
TEST_P(ChipRules, AnAdapterThatHoldsBytesLongerThanTheAnswersWaitsStillProgramsAndVerifies)
{
    Bytes image(1024);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = std::uint8_t(i * 7 + 3);
    const QString user = file(QStringLiteral("user.s19"), testing_support::s19(0x8000, image));
    struct Case {
        int ms;
        const char* rate;
    };
    for (const Case c : {Case{64, "Line at 57600 baud"}, Case{255, "No sync at 38400 baud, going on at 9600"}}) {
        SCOPED_TRACE(c.ms);
        mark();
        t.setLatency(c.ms * Ms);
        flow::WizardFlow flow(s);
        EXPECT_EQ(flow.next(QStringLiteral("1"), user, QStringLiteral("Fp4.SX"), QStringLiteral("8000"), 0),
                  flow::WizardMessage::Programmed)
            << testing_support::messages(s.log()).join('\n').toStdString();
        EXPECT_EQ(flow.verify(), flow::WizardMessage::Verified)
            << testing_support::messages(s.log()).join('\n').toStdString();
        EXPECT_TRUE(logged().contains(QString::fromLatin1(c.rate))) << logged().join('\n').toStdString();
        EXPECT_EQ(t.flash(0x8000, 1024), image);
        EXPECT_EQ(violations(), "");
        ASSERT_TRUE(s.runExclusive([&] { monitor::closePort(s); }));
        t.port().reconnect();
        t.setFlash(0x8000, Bytes(1024, 0xFF));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ChipRules, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "Cpu" : "LoaderModel"; });

}  // namespace
