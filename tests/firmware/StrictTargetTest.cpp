// The CPU-level target as strict as the chip, with the committed Fp4.SX and
// small programs of its own: the COP, the host's baud error, the flash
// faults in both modes, frames the loader refuses, a break on the line, and
// the monitor taking over again after an SWI or a reset.
#include "FirmwareFiles.h"
#include "LoaderFixture.h"
#include "SimPrinters.h"
#include "TinyHost.h"
#include "UserFiles.h"
#include "loader/LoaderCommands.h"
#include "sim/cpu/Gp32.h"
#include "sim/cpu/Gp32Wire.h"
#include "sim/vtarget/CpuProgram.h"

using session::Text;
using Bytes = std::vector<std::uint8_t>;
using simtest::operator+;

namespace {

QByteArray sparseFile()
{
    for (const auto& f : firmware_test::userFiles())
        if (f.name == "Sparse")
            return f.content;
    return {};
}

class StrictTarget : public testing_support::LoaderTest {
protected:
    void useCpu(vtarget::CpuOptions options = {}) { t.setProgramFactory(vtarget::cpuCoreFactory(run, options)); }

    // Connects, lets `afterConnect` act on the fresh target, downloads the
    // committed loader and starts it; true when its handshake answers.
    bool startLoader(const std::function<void()>& afterConnect = {})
    {
        click(ops::btnComm_Click);
        if (afterConnect)
            afterConnect();
        file(QStringLiteral("Fp4.SX"), firmware_test::readAll(firmware_test::committedLoader()));
        click(ops::btnAlog_Click);
        click(ops::btnHand_Click);
        mark();
        return text(Text::lblHandOK) == "OK";
    }

    bool programAndVerify(const QByteArray& userFile)
    {
        click(ops::btnErase_Click);
        program(userFile);
        click(ops::btnVerify_Click);
        return programmed() && text(Text::lblVfy) == "OK";
    }

    std::shared_ptr<vtarget::CpuRunLog> run = std::make_shared<vtarget::CpuRunLog>();
};

// ---- the host's baud error

class BaudError : public StrictTarget, public ::testing::WithParamInterface<double> { };

TEST_P(BaudError, TheLoaderProgramsAndVerifies32KWithTheHostsBitTimeOff)
{
    useCpu({false, GetParam()});
    ASSERT_TRUE(startLoader());
    EXPECT_TRUE(programAndVerify(firmware_test::userFiles().front().content)) << logged().join('\n').toStdString();
    EXPECT_TRUE(t.violations().empty());
    EXPECT_EQ(run->framingErrors, 0);
}

INSTANTIATE_TEST_SUITE_P(Loader, BaudError, ::testing::Values(-2.0, 2.0), [](const auto& test) {
    return test.param < 0 ? std::string("Fast2Percent") : std::string("Slow2Percent");
});

// Where a row and its read-back stop working, in steps of 0.25 %: recorded
// as test properties (baud_fast_fails_at, baud_slow_fails_at).
TEST_F(StrictTarget, TheLoadersBaudToleranceIsRecordedAndWiderThan2Percent)
{
    std::array<std::uint8_t, 64> row;
    for (int i = 0; i < 64; ++i)
        row[std::size_t(i)] = std::uint8_t(i * 37 + 5);
    auto closed = [&] {
        if (text(Text::btnComm) == "Close Com")
            click(ops::btnComm_Click);
    };
    auto works = [&](double pct) {
        closed();
        t.setProgramFactory(vtarget::cpuCoreFactory(nullptr, {false, pct}));
        if (!startLoader())
            return false;
        bool ok = false;
        EXPECT_TRUE(s.runExclusive([&] {
            if (!loader::LoaderRead(s.exchange(), 0x8000, loader::Mode::Erase) || !loader::skipReply(s.exchange()))
                return;
            if (!loader::LoaderProgramRow(s.exchange(), 0x8000, row))
                return;
            ok = true;
            for (int i = 0; i < 64; ++i)
                ok = s.exchange().Getit() == row[std::size_t(i)] && ok;
        }));
        closed();
        return ok;
    };
    for (int sign : {-1, 1}) {
        double pct = 0;
        while (pct < 15 && works(sign * (pct + 0.25)))
            pct += 0.25;
        const double failsAt = sign * (pct + 0.25);
        RecordProperty(sign < 0 ? "baud_fast_fails_at" : "baud_slow_fails_at", std::to_string(failsAt));
        std::printf("the loader stops working at %+.2f %%\n", failsAt);
        EXPECT_GT(pct, 2.0) << "fails at " << failsAt << " %";
        EXPECT_LT(pct, 15.0) << "a host far off must fail";
    }
}

// ---- the COP

TEST_F(StrictTarget, WithTheCopOnALoopThatNeverClearsItIsResetIntoTheMonitor)
{
    useCpu({true, 0});
    simtest::TinyHost host(t);
    ASSERT_TRUE(host.open());
    host.unlock();
    t.memory().write(0x00A8, 0x20);  // BRA *
    t.memory().write(0x00A9, 0xFE);
    host.runAt(0x00A8);
    host.listenFor(100 * simtest::Ms);  // the COP's 53 ms pass
    ASSERT_EQ(run->resets, (std::vector<std::string>{"COP"}));
    ASSERT_FALSE(t.violations().empty());
    EXPECT_EQ(t.violations().back().kind, sim::Violation::Kind::Reset);
    EXPECT_TRUE(t.target().inMonitor());
    EXPECT_EQ(host.unlock(), simtest::twice(Bytes(8, 0xFF)) + Bytes{0x00})
        << "the monitor waits for the security bytes";
    EXPECT_EQ(host.read(0x00A8), Bytes{0x20}) << "RAM outlives a reset";
}

// CONFIG1 written before the loader runs (write-once): the loader's own
// write cannot turn the COP off, and it must clear it as it goes.
TEST_F(StrictTarget, WithTheCopOnAndCONFIG1AlreadyWrittenOurLoaderProgramsAndVerifies)
{
    useCpu({true, 0});
    ASSERT_TRUE(startLoader([&] { t.memory().write(sim::Config1Address, 0x00); }));
    EXPECT_TRUE(programAndVerify(sparseFile())) << logged().join('\n').toStdString();
    EXPECT_TRUE(run->resets.empty());
    ASSERT_EQ(t.violations().size(), 1u);
    EXPECT_EQ(t.violations()[0].kind, sim::Violation::Kind::ChipRule) << "its CONFIG1 write came second";
}

// ---- faults act in both modes

struct FaultCase {
    const char* fault;
    const char* name;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name << " (--fault " << c.fault << ")"; }

class FlashFault : public StrictTarget, public ::testing::WithParamInterface<std::tuple<FaultCase, bool>> { };

TEST_P(FlashFault, ActsOnTheFlashInBothModes)
{
    const auto [c, cpu] = GetParam();
    if (cpu)
        useCpu();
    ASSERT_TRUE(t.setFaults(c.fault));
    t.setFlash(0x9000, Bytes(64, 0x00));
    ASSERT_TRUE(startLoader());
    std::array<std::uint8_t, 64> zeros{};
    ASSERT_TRUE(s.runExclusive([&] {
        loader::LoaderRead(s.exchange(), 0x8000, loader::Mode::Erase);
        loader::skipReply(s.exchange());
        loader::LoaderProgramRow(s.exchange(), 0x8000, zeros);
        loader::skipReply(s.exchange());
    }));
    const std::string fault = c.fault;
    const Bytes row = t.flash(0x8000, 64);
    if (fault == "no-program") {
        EXPECT_EQ(row, Bytes(64, 0xFF));
    } else if (fault == "erase-fails") {
        EXPECT_EQ(t.flash(0x9000, 64), Bytes(64, 0x00)) << "the erase left the flash as it was";
    } else {
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(row[std::size_t(i)], (i + 1) % 5 == 0 ? 0x01 : 0x00) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FlashFault,
                         ::testing::Combine(::testing::Values(FaultCase{"no-program", "NoProgram"},
                                                              FaultCase{"erase-fails", "EraseFails"},
                                                              FaultCase{"weak-bits:5", "WeakBits"}),
                                            ::testing::Bool()),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name)
                                    + (std::get<1>(test.param) ? "Cpu" : "LoaderModel");
                         });

// ---- frames the loader refuses

class RefusedFrame : public StrictTarget, public ::testing::WithParamInterface<bool> { };

TEST_P(RefusedFrame, AFrameThatLeavesItsRowIsAnsweredAndProgramsNothing)
{
    if (GetParam())
        useCpu();
    ASSERT_TRUE(startLoader());
    click(ops::btnErase_Click);
    std::array<std::uint8_t, 64> zeros{};
    std::vector<int> reply;
    ASSERT_TRUE(s.runExclusive([&] {
        if (!loader::LoaderProgramRow(s.exchange(), 0x8020, zeros))
            return;
        for (int i = 0; i < 64; ++i)
            reply.push_back(s.exchange().Getit());
    }));
    EXPECT_EQ(reply, std::vector<int>(64, 0xFF));
    EXPECT_EQ(t.flash(0x8000, 128), Bytes(128, 0xFF));
    click(ops::btnHand_Click);
    EXPECT_EQ(text(Text::lblHandOK), "OK") << "the loader goes on";
}

INSTANTIATE_TEST_SUITE_P(Modes, RefusedFrame, ::testing::Bool(),
                         [](const auto& test) { return test.param ? std::string("Cpu") : std::string("LoaderModel"); });

// ---- the monitor takes over again

TEST_F(StrictTarget, AnSwiInTheRunningProgramEntersTheMonitorWithItsRegistersStacked)
{
    useCpu();
    simtest::TinyHost host(t);
    ASSERT_TRUE(host.open());
    host.unlock();
    // LDHX #$0150, TXS, LDA #$42, SWI
    const Bytes code = {0x45, 0x01, 0x50, 0x94, 0xA6, 0x42, 0x83};
    for (std::size_t i = 0; i < code.size(); ++i)
        t.memory().write(std::uint16_t(0x00A8 + i), code[i]);
    host.runAt(0x00A8);
    EXPECT_EQ(run->monitorEntries, 1);
    EXPECT_EQ(host.exchange({0x0C}), (Bytes{0x0C, 0x0C, 0x01, 0x4A})) << "READSP: the frame below the SWI's";
    EXPECT_EQ(host.read(0x014C), Bytes{0x42}) << "A in the frame";
    EXPECT_EQ(host.read(0x014F), Bytes{0xAF}) << "the PC after the SWI, low byte";
    EXPECT_TRUE(t.violations().empty());
}

TEST_F(StrictTarget, AJumpIntoUnimplementedMemoryResetsTheChipIntoTheMonitor)
{
    useCpu();
    simtest::TinyHost host(t);
    ASSERT_TRUE(host.open());
    host.unlock();
    const Bytes code = {0xCC, 0x40, 0x00};  // JMP $4000
    for (std::size_t i = 0; i < code.size(); ++i)
        t.memory().write(std::uint16_t(0x00A8 + i), code[i]);
    host.runAt(0x00A8);
    EXPECT_EQ(run->resets, (std::vector<std::string>{"illegal address $4000"}));
    EXPECT_EQ(host.unlock(), simtest::twice(Bytes(8, 0xFF)) + Bytes{0x00});
    EXPECT_EQ(host.read(0x8000), Bytes{0xFF});
}

// ---- a break on the line

TEST(LoaderLine, ABreakIsDroppedAndTheNextFrameIsServed)
{
    sim::Gp32 chip;
    sim::Gp32Wire wire(chip);
    wire.powerOn(0);
    for (const QByteArray& line : firmware_test::readAll(firmware_test::committedLoader()).split('\n'))
        if (auto r = firmware_test::parseS1(line))
            for (std::size_t i = 0; i < r->data.size(); ++i)
                chip.write(std::uint16_t(r->address + int(i)), r->data[i], 0);
    sim::Cpu08Registers regs;
    regs.pc = 0x00A8;
    chip.run(regs, 0);

    sim::Cycles t = 100 * sim::CyclesPerBit;
    chip.pin().hostBreak(t, 13);
    EXPECT_FALSE(wire.runUntil(t + 40 * sim::CyclesPerBit)) << "no echo of a $00";
    t += 40 * sim::CyclesPerBit;
    Bytes got;
    for (std::uint8_t b : Bytes{0x04, 0x80, 0x00, 0x00}) {
        wire.hostByte(t, b);
        auto echo = wire.runUntil(t + 30 * sim::CyclesPerBit);
        ASSERT_TRUE(echo) << int(b);
        got.push_back(echo->second);
        t = echo->first + sim::CyclesPerBit;
    }
    EXPECT_EQ(got, (Bytes{0x04, 0x80, 0x00, 0x00}));
    auto first = wire.runUntil(t + 30 * sim::CyclesPerBit);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->second, 0xFF) << "the reply of an erased part";
}

}  // namespace
