// The wizard programming and verifying the whole flash on the CPU-level
// target at the clocks boards are built with, in both protocols: the
// loaders' delays counted by the host for each bus, every flash time the
// chip saw inside the data sheet's window, and a host whose clock is not
// the target's failing before anything is erased.
#include "CpuRunChecks.h"
#include "CpuTarget.h"
#include "FirmwareFiles.h"
#include "LoaderFixture.h"
#include "LogText.h"
#include "PartPrinters.h"
#include "SessionFixture.h"
#include "WindowFixture.h"
#include "loader/FastRates.h"
#include "sim/core/MemoryMap.h"
#include "ui/WizardWindow.h"

#include <QAbstractButton>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
using session::Text;

struct ClockCase {
    const char* name;
    part::TargetClock clock;
    bool classic;
};

void PrintTo(const ClockCase& c, std::ostream* os)
{
    *os << c.name << " (";
    part::PrintTo(c.clock, os);
    *os << (c.classic ? ", classic frames)" : ", checked frames)");
}

// A wizard's Next and Verify on the CPU-level target at `target`, the host
// at `host`, the flash filled with `before` first.
struct ClockRun {
    ClockRun(const part::TargetClock& target, const part::TargetClock& host, bool classic, const Bytes& before = {})
        : ClockRun(target, host, classic ? firmware_test::classicOnly(committed(), true) : committed(), before)
    { }
    ClockRun(const part::TargetClock& target, const part::TargetClock& host, const QByteArray& loaderFile,
             const Bytes& before = {})
        : cpu(target)
    {
        s.setProgramDir(dir.path());
        write(QStringLiteral("Fp4.SX"), loaderFile);
        s.setText(Text::txtDownFile, write(QStringLiteral("user.s19"), testing_support::s19(0x8000, image, "\n")));
        settings.values[session::Key::Filename] = s.text(Text::txtDownFile);
        if (!before.empty())
            cpu.t.setFlash(0x8000, before);
        s.setClock(host);
        ui::frmWizard wizard(s, dialog);
        wizard.show();
        click(wizard, "btnNext");
        afterNext = wizard.message();
        auto* verify = wizard.findChild<QAbstractButton*>(QStringLiteral("btnVerify"));
        if (verify && verify->isVisibleTo(&wizard))
            click(wizard, "btnVerify");
    }

    static QByteArray committed() { return firmware_test::readAll(firmware_test::committedLoader()); }

    static void click(ui::frmWizard& w, const char* name)
    {
        w.findChild<QAbstractButton*>(QString::fromLatin1(name))->click();
    }

    QString write(const QString& name, const QByteArray& content)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return f.fileName();
    }

    QString log() const { return testing_support::messages(s.log()).join('\n'); }

    const Bytes image = firmware_test::randomImage(24, 0x7E00);
    QString afterNext;
    testing_support::CpuTarget cpu;
    QTemporaryDir dir;
    testing_support::MemorySettings settings;
    session::Session s{cpu.t.port(), cpu.t.clock(), settings};
    CannedDialog dialog;
};

class AtClock : public ::testing::TestWithParam<ClockCase> { };

TEST_P(AtClock, TheWizardProgramsAndVerifies32KWithEveryFlashTimeInsideItsWindow)
{
    const ClockCase& c = GetParam();
    ClockRun run(c.clock, c.clock, c.classic);
    const QString log = run.log();
    EXPECT_TRUE(log.contains(QStringLiteral("Verify OK"))) << log.toStdString();
    EXPECT_EQ(log.contains(QStringLiteral("checked protocol")), !c.classic) << log.toStdString();
    // The checked frames at the loader's fastest rate, bus / 43.
    const int fast = loader::portBaud(c.clock, loader::Fast57600);
    EXPECT_EQ(log.contains(QStringLiteral("Line at %1 baud").arg(fast)), !c.classic) << log.toStdString();
    firmware_test::expectFlashHolds(run.cpu.t, run.image);
    for (const auto& v : run.cpu.t.violations())
        ADD_FAILURE() << v.text;
    for (const auto& v : run.cpu.log->flashViolations)
        ADD_FAILURE() << "flash at cycle " << v.at << ": " << v.what;
    EXPECT_TRUE(run.cpu.log->halts.empty());
    for (const std::string& outside : testing_support::outsideFlashWindows(run.cpu.log->flashTimes))
        ADD_FAILURE() << outside;
    // The chip saw each time the loaders give it.
    const sim::FlashTimesSeen& seen = run.cpu.log->flashTimes;
    for (const auto* span :
         {&seen.tNVS, &seen.tPGS, &seen.tPROG, &seen.tNVH, &seen.tNVHL, &seen.tMERASE, &seen.rowHighVoltage})
        EXPECT_GT(span->count, 0);
}

// clang-format off
const ClockCase Clocks[] = {
    {"2MHz", {2'000'000, 512}, false},          {"2MHzClassic", {2'000'000, 512}, true},
    {"4MHz", {4'000'000, 512}, false},          {"4MHzClassic", {4'000'000, 512}, true},
    {"4_9152MHz", {4'915'200, 512}, false},     {"4_9152MHzClassic", {4'915'200, 512}, true},
    {"7_3728MHz", {7'372'800, 512}, false},     {"7_3728MHzClassic", {7'372'800, 512}, true},
    {"8MHz", {8'000'000, 512}, false},          {"8MHzClassic", {8'000'000, 512}, true},
    {"16MHzBy1024", {16'000'000, 1024}, false}, {"16MHzBy1024Classic", {16'000'000, 1024}, true},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Boards, AtClock, ::testing::ValuesIn(Clocks),
                         [](const auto& test) { return std::string(test.param.name); });

// A host told the standard clock against a target at 8 MHz, and the other
// way round: the run fails, and the flash holds what it held.
TEST(ClockMismatch, FailsWithTheFlashAsItWas)
{
    const Bytes before = firmware_test::randomImage(25, 0x7E00);
    const part::TargetClock eight{8'000'000, 512};
    for (const auto& [target, host] : {std::pair{eight, part::StandardClock}, std::pair{part::StandardClock, eight}})
        for (bool classic : {false, true}) {
            SCOPED_TRACE(std::to_string(target.oscHz) + (classic ? " classic" : " checked"));
            ClockRun run(target, host, classic, before);
            EXPECT_FALSE(run.log().contains(QStringLiteral("Verify OK"))) << run.log().toStdString();
            firmware_test::expectFlashHolds(run.cpu.t, before);
            EXPECT_TRUE(run.cpu.log->flashViolations.empty());
        }
}

// A host told 8 MHz against a target a few percent off it: the line may
// still hold. Then the run ends programmed and verified with every flash
// time inside its window (the counts keep that margin), or it fails with
// the flash as it was: never erased and then failed, never a time outside.
TEST(ClockMismatch, ATargetAFewPercentOffEndsVerifiedWithinTheWindowsOrUntouched)
{
    const Bytes before = firmware_test::randomImage(26, 0x7E00);
    const part::TargetClock host{8'000'000, 512};
    for (long oscHz : {7'600'000L, 7'760'000L, 8'240'000L, 8'400'000L})
        for (bool classic : {false, true}) {
            SCOPED_TRACE(std::to_string(oscHz) + (classic ? " classic" : " checked"));
            ClockRun run({oscHz, 512}, host, classic, before);
            EXPECT_TRUE(run.cpu.log->flashViolations.empty());
            for (const std::string& outside : testing_support::outsideFlashWindows(run.cpu.log->flashTimes))
                ADD_FAILURE() << outside;
            if (run.log().contains(QStringLiteral("Verify OK")))
                firmware_test::expectFlashHolds(run.cpu.t, run.image);
            else
                firmware_test::expectFlashHolds(run.cpu.t, before);
        }
}

// A loader file whose counts were made for the standard bus alone (no
// delay places: the S1 records of an older release) is refused at another
// clock before the port opens: the target hears nothing.
TEST(ClockWithoutPlaces, TheWizardRefusesTheLoaderFileBeforeThePortOpens)
{
    QByteArray s1Only;
    for (const QByteArray& line : ClockRun::committed().split('\n'))
        if (!line.startsWith("S2") && !line.trimmed().isEmpty())
            s1Only += line + '\n';
    const part::TargetClock eight{8'000'000, 512};
    ClockRun run(eight, eight, s1Only);
    EXPECT_EQ(run.afterNext, flow::wizardText(flow::WizardMessage::ClockProblem));
    EXPECT_TRUE(run.log().contains(QStringLiteral("names no places for its delays"))) << run.log().toStdString();
    EXPECT_TRUE(run.cpu.t.hostBytes().empty());
}

}  // namespace
