// The committed Fp4.SX downloaded into the CPU-level virtual target and
// executed there instruction by instruction, driven by the host's own
// operations on the in-process wire.
#include "FirmwareFiles.h"
#include "LoaderFixture.h"
#include "SimPrinters.h"
#include "UserFiles.h"
#include "loader/LoaderCommands.h"
#include "sim/core/MemoryMap.h"
#include "sim/vtarget/CpuProgram.h"

#include <algorithm>
#include <random>

using firmware_test::flashImage;
using session::Text;
using Bytes = std::vector<std::uint8_t>;

namespace {

class CpuLoader : public testing_support::LoaderTest {
protected:
    CpuLoader() { t.setProgramFactory(vtarget::cpuCoreFactory(run)); }

    // Connects, downloads the loader, starts it and shakes hands at $8000.
    void startLoader(const char* security = "UNLOCK")
    {
        click(ops::btnComm_Click);
        ASSERT_EQ(text(Text::lblSecure), security);
        file(QStringLiteral("Fp4.SX"), firmware_test::readAll(firmware_test::committedLoader()));
        click(ops::btnAlog_Click);
        ASSERT_EQ(text(Text::lblAlogStat), "Running");
        loaderFrom = t.trace().size();
        click(ops::btnHand_Click);
        ASSERT_EQ(text(Text::lblHandOK), "OK") << logged().join('\n').toStdString();
        mark();
    }

    void eraseProgramAndVerify(const QByteArray& userFile)
    {
        click(ops::btnErase_Click);
        program(userFile);
        ASSERT_TRUE(programmed()) << logged().join('\n').toStdString();
        click(ops::btnVerify_Click);
        EXPECT_EQ(text(Text::lblVfy), "OK") << logged().join('\n').toStdString();
    }

    // The target's flash against the file's bytes; $FFC0-$FFDB is never
    // programmed.
    void expectFlashHolds(const QByteArray& userFile)
    {
        const auto expected = flashImage(userFile);
        for (int a = 0x8000; a <= 0xFFFF; ++a) {
            const bool neverProgrammed = a >= 0xFFC0 && a <= 0xFFDB;
            ASSERT_EQ(t.flash(std::uint16_t(a)), neverProgrammed ? 0xFF : expected[std::size_t(a - 0x8000)])
                << std::hex << a;
        }
    }

    // Nothing the flash, the pin or the CPU would object to; and from the
    // loader's start on, the line used half duplex and no answer later than
    // 20 ms after the byte before it (an erase takes about 6 ms; the host
    // allows 4 s for a frame's last byte and its reply).
    void expectCleanRun()
    {
        for (const auto& v : run->flashViolations)
            ADD_FAILURE() << "flash at cycle " << v.at << ": " << v.what;
        EXPECT_TRUE(run->halts.empty()) << run->halts.front();
        EXPECT_EQ(run->framingErrors, 0);
        EXPECT_TRUE(t.violations().empty());

        sim::Cycles longestWait = 0;
        sim::Cycles hostBusyUntil = 0;
        const auto& trace = t.trace();
        sim::Cycles lineFreeAt = trace[loaderFrom].start;
        for (auto it = trace.begin() + std::ptrdiff_t(loaderFrom); it != trace.end(); ++it) {
            const sim::WireRecord& r = *it;
            if (r.from == sim::WireRecord::From::Host) {
                hostBusyUntil = r.start + sim::CyclesPerByte;
            } else {
                EXPECT_GE(r.start, hostBusyUntil) << "the target sent while the host did";
                longestWait = std::max(longestWait, r.start - lineFreeAt);
            }
            lineFreeAt = std::max(lineFreeAt, r.start + sim::CyclesPerByte);
        }
        EXPECT_LT(sim::toSeconds(longestWait), 0.02);
    }

    // Programs one row frame with the host's own loader command and reads
    // the row back through the loader; returns the 64 bytes read.
    std::vector<int> programAndReadRow(std::int32_t row, const std::array<std::uint8_t, 64>& data)
    {
        std::vector<int> got;
        EXPECT_TRUE(s.runExclusive([&] {
            if (!loader::LoaderProgramRow(s.exchange(), row, data) || !loader::skipReply(s.exchange()))
                return;
            if (!loader::LoaderRead(s.exchange(), row, loader::Mode::Read))
                return;
            for (int i = 0; i < 64; ++i)
                got.push_back(s.exchange().Getit());
        }));
        return got;
    }

    std::shared_ptr<vtarget::CpuRunLog> run = std::make_shared<vtarget::CpuRunLog>();
    std::size_t loaderFrom = 0;  // the first byte on the wire for the loader
};

class CpuLoaderRuns : public CpuLoader, public ::testing::WithParamInterface<firmware_test::UserFile> { };

TEST_P(CpuLoaderRuns, ProgramAndVerifyLeaveTheFileInFlash)
{
    const QByteArray userFile = GetParam().content;
    if (userFile.isEmpty())
        GTEST_SKIP() << "sdcc was not found at configure time";
    startLoader();
    eraseProgramAndVerify(userFile);
    expectFlashHolds(userFile);
    expectCleanRun();
    EXPECT_EQ(run->flashOperations.front(), "mass erase");
}

INSTANTIATE_TEST_SUITE_P(Files, CpuLoaderRuns, ::testing::ValuesIn(firmware_test::userFiles()),
                         [](const auto& test) { return test.param.name; });

TEST_F(CpuLoader, ErasingALockedTargetClearsFlashAndSecurityBytesAndTheNextEntryUnlocks)
{
    std::mt19937 random(32);
    Bytes old(0x8000);
    for (auto& b : old)
        b = std::uint8_t(random());
    t.setFlash(0x8000, old);
    t.setSecurityBytes({0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87});

    startLoader("LOCKED");
    click(ops::btnErase_Click);
    EXPECT_EQ(logged(), (QStringList{"Handshake ok", "Secured device - power down before continuing"}));
    EXPECT_EQ(text(Text::btnComm), "Open Com");
    EXPECT_EQ(run->flashOperations, (std::vector<std::string>{"mass erase"}));
    for (int a = 0x8000; a <= 0xFFFF; ++a)
        ASSERT_EQ(t.flash(std::uint16_t(a)), 0xFF) << std::hex << a;
    expectCleanRun();

    click(ops::btnComm_Click);
    EXPECT_EQ(text(Text::lblSecure), "UNLOCK");
}

TEST_F(CpuLoader, FlbprInItsRowProgramsAndReadsBackAndNothingElseOfTheRowIsWritten)
{
    startLoader();
    click(ops::btnErase_Click);
    std::array<std::uint8_t, 64> row;
    row.fill(0x00);  // the host would send $FF around it; $00 shows that nothing else is written
    row[0x3E] = 0xF0;
    const auto got = programAndReadRow(0xFF40, row);
    ASSERT_EQ(got.size(), 64u);
    EXPECT_EQ(got[0x3E], 0xF0);
    EXPECT_EQ(t.flash(0xFF7E), 0xF0);
    EXPECT_EQ(got[0x00], sim::monitorRomByte(0xFF40)) << "the monitor ROM reads its fixed content";
    EXPECT_EQ(run->flashOperations.back(), "programmed row $FF40 (1 bytes)");
    expectCleanRun();
}

// Rows of $FE00-$FFBF without FLBPR hold no flash: the loader programs
// nothing there, and what is read back is not the data.
TEST_F(CpuLoader, ARowWithoutFlashIsNotProgrammedAndNeverReadsAsTheData)
{
    startLoader();
    click(ops::btnErase_Click);
    std::array<std::uint8_t, 64> row;
    row.fill(0x11);
    for (std::int32_t base : {0xFE00, 0xFE80, 0xFF00, 0xFF80}) {
        SCOPED_TRACE(base);
        const auto got = programAndReadRow(base, row);
        ASSERT_EQ(got.size(), 64u);
        EXPECT_EQ(std::count(got.begin(), got.end(), 0x11), 0);
    }
    EXPECT_EQ(run->flashOperations, (std::vector<std::string>{"mass erase"}));
    expectCleanRun();
}

TEST_F(CpuLoader, ProgrammingARowASecondTimeWithoutAnEraseBreaksTheHighVoltageLimit)
{
    startLoader();
    click(ops::btnErase_Click);
    std::array<std::uint8_t, 64> row;
    row.fill(0x5A);
    programAndReadRow(0x8040, row);
    EXPECT_TRUE(t.violations().empty());
    // A new session: the tally lives with the flash, not with the run.
    click(ops::btnComm_Click);
    startLoader();
    programAndReadRow(0x8040, row);
    ASSERT_EQ(t.violations().size(), 1u);
    EXPECT_EQ(t.violations()[0].kind, sim::Violation::Kind::FlashRule);
    EXPECT_NE(t.violations()[0].text.find("over tHV max"), std::string::npos) << t.violations()[0].text;
}

TEST_F(CpuLoader, AByteThatIsNoCommandIsEchoedOnceAndTheNextFrameIsServed)
{
    startLoader();
    ASSERT_FALSE(t.port().write(0x55));
    t.clock().runUntil(t.clock().now() + sim::CyclesPerSecond / 10);
    const auto from = t.targetBytes();
    ASSERT_EQ(from.back(), 0x55);
    EXPECT_NE(from[from.size() - 2], 0x55);  // one echo only (the byte before is the handshake's reply)
    while (t.port().hasByte())
        t.port().read();

    click(ops::btnHand_Click);
    EXPECT_EQ(text(Text::lblHandOK), "OK");
    EXPECT_EQ(s.dump().first(), QString("FF ").repeated(16));
    expectCleanRun();
}

}  // namespace
