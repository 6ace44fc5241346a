// Stop while an operation runs: it ends at the next boundary between frames
// or monitor commands, says so, and the target stays in step.
#include "LoaderFixture.h"

#include <random>

using session::Text;
using testing_support::s19;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr sim::Cycles Ms = sim::CyclesPerSecond / 1000;
// The longest frame: a row of 68 echoed bytes and 64 reply bytes.
constexpr sim::Cycles OneFrame = 200 * Ms;

class Stop : public testing_support::LoaderTest {
protected:
    // Runs `op` with a stop asked for `after` into it; returns how long the
    // operation went on after the stop.
    sim::Cycles stopDuring(Op op, sim::Cycles after)
    {
        sim::Cycles stoppedAt = 0;
        t.clock().schedule(t.clock().now() + after, [&] {
            stoppedAt = t.clock().now();
            s.cancel();
        });
        mark();
        click(op);
        EXPECT_NE(stoppedAt, 0) << "the operation ended before the stop";
        return t.clock().now() - stoppedAt;
    }

    // The loader still answers in step: a handshake dump succeeds.
    void expectHandshake()
    {
        s.setText(Text::lblHandOK, QString());
        mark();
        click(ops::btnHand_Click);
        EXPECT_EQ(logged(), QStringList{"Handshake ok"});
        EXPECT_EQ(text(Text::lblHandOK), "OK");
    }

    // After a stop the monitor is in step: the loader downloads and runs.
    void expectTheLoaderStartsAgain()
    {
        file(QStringLiteral("Fp4.SX"), algorithm());
        click(ops::btnAlog_Click);
        ASSERT_EQ(text(Text::lblAlogStat), "Running");
        expectHandshake();
    }

    QByteArray bigFile(std::size_t size)
    {
        std::mt19937 random(5);
        Bytes bytes(size);
        for (auto& b : bytes)
            b = std::uint8_t(random());
        return s19(0x8000, bytes);
    }
};

TEST_F(Stop, DuringTheAlgorithmDownloadTheMonitorStaysInStep)
{
    connect();
    QByteArray alg;
    for (int a = 0x100; a < 0x200; a += 16)
        alg += s19(a, Bytes(16, 0x9D));
    alg += algorithm();
    file(QStringLiteral("Fp4.SX"), alg);
    EXPECT_LE(stopDuring(ops::btnAlog_Click, 100 * Ms), OneFrame);
    EXPECT_EQ(logged().last(), "Operation cancelled");
    EXPECT_NE(text(Text::lblAlogStat), "Running");

    expectTheLoaderStartsAgain();
}

TEST_F(Stop, DuringADumpTheMonitorStaysInStep)
{
    connect();
    s.setText(Text::txtAddrs, QStringLiteral("100"));
    s.setText(Text::cmbBytes, QStringLiteral("64"));
    EXPECT_LE(stopDuring(ops::btnRead_Click, 30 * Ms), OneFrame);
    EXPECT_EQ(logged().last(), "Operation cancelled");
    EXPECT_LT(sent().size(), 64u * 3);

    expectTheLoaderStartsAgain();
}

TEST_F(Stop, DuringTheEraseTheEraseFrameEnds)
{
    startLoader();
    EXPECT_LE(stopDuring(ops::btnErase_Click, 5 * Ms), OneFrame);
    // Stopped before FLBPR was read back: the erase is not reported done.
    EXPECT_EQ(logged(), (QStringList{"Operation cancelled"}));
    expectHandshake();
}

TEST_F(Stop, DuringTheProgrammingTheFlashIsReportedPartlyProgrammed)
{
    startLoader();
    click(ops::btnErase_Click);
    s.setText(Text::txtDownFile, file(QStringLiteral("user.s19"), bigFile(0x4000)));
    EXPECT_LE(stopDuring(ops::btnDownUSer_Click, 1000 * Ms), OneFrame);
    const QStringList lines = logged();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(
        lines.mid(lines.size() - 2),
        (QStringList{"Operation cancelled", "The flash is only partly programmed: erase it and program it again"}));
    EXPECT_FALSE(logged().contains("File Sent and programmed Ok"));
    EXPECT_TRUE(t.violations().empty());
    expectHandshake();
}

TEST_F(Stop, DuringTheVerifyTheLoaderStaysInStep)
{
    startLoader();
    click(ops::btnErase_Click);
    s.setText(Text::txtDownFile, file(QStringLiteral("user.s19"), bigFile(0x4000)));
    programNow();
    ASSERT_TRUE(programmed());
    s.setText(Text::lblVfy, QString());
    EXPECT_LE(stopDuring(ops::btnVerify_Click, 500 * Ms), OneFrame);
    EXPECT_EQ(logged().last(), "Operation cancelled");
    EXPECT_EQ(text(Text::lblVfy), "");
    expectHandshake();
}

}  // namespace
