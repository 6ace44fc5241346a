// The loader of the checked frames, the S2 image of the committed Fp4.SX,
// downloaded through the monitor into the CPU-level target and driven there
// by a test-side host of the frames.
#include "CheckedClient.h"
#include "FirmwareFiles.h"
#include "link/Crc16.h"
#include "loader/FastRates.h"
#include "sim/core/MemoryMap.h"
#include "sim/vtarget/CpuProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>

namespace {

using simtest::Bytes;
using simtest::Ms;
using simtest::operator+;

constexpr std::uint8_t Done = 0xA5;
constexpr std::uint8_t Damaged = 0x5A;
constexpr std::uint16_t Entry = 0x00A8;
// tHV, the high voltage a row may take between erases: 4 ms.
constexpr sim::Cycles HighVoltageLimit = 4 * sim::CyclesPerSecond / 1000;

Bytes crcOf(const Bytes& data)
{
    const std::uint16_t c = serial::crc16(data);
    return {std::uint8_t(c >> 8), std::uint8_t(c)};
}

// A frame: command, address, count, its bytes and their CRC.
Bytes frame(std::uint8_t command, std::uint16_t address, const Bytes& bytes)
{
    const Bytes head
        = Bytes{command, std::uint8_t(address >> 8), std::uint8_t(address), std::uint8_t(bytes.size())} + bytes;
    return head + crcOf(head);
}
Bytes rowFrame(std::uint16_t address, const Bytes& data) { return frame(0xA1, address, data); }
Bytes eraseFrame() { return frame(0xA2, 0xFF7E, {0x00}); }
Bytes crcFrame(std::uint16_t address, std::uint8_t blocks, std::uint8_t size)
{
    return frame(0xA4, address, {blocks, size});
}

class CheckedCpu : public ::testing::Test {
protected:
    // Opens the line, lets `afterOpen` act on the fresh target, downloads
    // the loader's S1 records with the monitor's WRITE and IWRITE and
    // starts it at its entry.
    // RAM address -> byte of the committed Fp4.SX's S2 image at
    // $0Pxxxx: P 1 the checked loader, 2 its fast download.
    static std::map<int, std::uint8_t> ramImage(int prefix)
    {
        std::map<int, std::uint8_t> ram;
        for (const QByteArray& line : firmware_test::readAll(firmware_test::committedLoader()).split('\n'))
            if (const auto r = firmware_test::parseRecord(line, '2'); r && r->checksumOk && r->address >> 16 == prefix)
                for (std::size_t i = 0; i < r->data.size(); ++i)
                    ram[(r->address & 0xFFFF) + int(i)] = r->data[i];
        return ram;
    }

    // Writes the bytes with the monitor's WRITE, IWRITE for a run.
    void download(const std::map<int, std::uint8_t>& ram)
    {
        int next = -1;
        for (const auto& [a, value] : ram) {
            ASSERT_TRUE(a >= 0x0041 && a <= 0x023F && !(a >= 0x00F0 && a <= 0x00FF)) << std::hex << a;
            if (a != next)
                host.exchange({0x49, std::uint8_t(a >> 8), std::uint8_t(a), value}, Ms);
            else
                host.exchange({0x19, value}, Ms);
            next = a + 1;
        }
    }

    // Opens the line to the CPU core, lets `afterOpen` act on the fresh
    // target and passes the security entry.
    void open(vtarget::CpuOptions options = {}, const std::function<void()>& afterOpen = {})
    {
        t.setProgramFactory(vtarget::cpuCoreFactory(run, options));
        ASSERT_TRUE(host.open());
        if (afterOpen)
            afterOpen();
        host.unlock();
    }

    // Opens the line (see open()), downloads the checked loader with the
    // monitor and starts it at its entry.
    void start(vtarget::CpuOptions options = {}, const std::function<void()>& afterOpen = {})
    {
        open(options, afterOpen);
        auto loader = ramImage(1);
        ASSERT_FALSE(loader.empty());
        for (std::size_t i = 0; i < fast.params.size(); ++i)
            loader[loader::RateParamsAt + int(i)] = fast.params[i];
        download(loader);
        host.runAt(Entry);
        ASSERT_TRUE(t.target().programRunning());
    }

    // The fast download: its own code (with its two sums, 0, and `rate`'s
    // counts) through the monitor and run at its entry, or with `again`
    // its sums written 0 again (with the counts) and run past its CONFIG1
    // write; the loader's bytes from $0087 streamed at `rate` behind two
    // check bytes that bring the plain sum to 0 modulo 256 and the sum of
    // sums to 0 modulo 255 (`damage` flips bits after they were chosen, or
    // puts `extra` bytes too many into it), then a last byte at 9600; back
    // in the monitor, both sums read. True when they were $00 and $FF; then
    // the loader is started at main and, with `start`, sent its start
    // frame, answered with the CRC of the start-up code.
    enum Damage { Whole, OneBit, TopBits, ZeroTakenForFF, TooMany };
    // The sums as the fast download keeps them: the plain sum modulo 256,
    // then the sum of it after each byte with each carry added back in.
    static Bytes bootSums(const Bytes& stream)
    {
        unsigned low = 0;
        unsigned high = 0;
        for (std::uint8_t b : stream) {
            low = (low + b) & 0xFF;
            high += low;
            high = (high & 0xFF) + (high >> 8);
        }
        return {std::uint8_t(low), std::uint8_t(high)};
    }
    bool streamLoader(Damage damage = Whole, bool again = false, bool start = true,
                      const loader::FastRate& rate = loader::MonitorRate, int extra = 0)
    {
        auto boot = ramImage(2);
        const auto loader = ramImage(1);
        const int sums = boot.begin()->first;
        const std::map<int, std::uint8_t> counts
            = {{loader::BootFirstAt, rate.stream[0]}, {loader::BootBitAt, rate.stream[1]}};
        for (const auto& [a, count] : counts)
            boot[a] = count;
        if (again) {
            download({{sums, 0x00}, {sums + 1, 0x00}});
            download(counts);
        } else {
            download(boot);
        }
        host.runAt(std::uint16_t(sums + 2 + (again ? 3 : 0)));
        Bytes stream(2, 0x00);
        for (int a = 0x0087; a < 0x0240; ++a)
            stream.push_back(loader.count(a) ? loader.at(a) : 0x00);
        // y makes the plain sum 0 whatever x is; x, tried in turn, only
        // changes the second sum's first term.
        unsigned rest = 0;
        for (std::size_t i = 2; i < stream.size(); ++i)
            rest += stream[i];
        for (unsigned x = 0; x < 256 && bootSums(stream) != Bytes{0x00, 0xFF}; ++x) {
            stream[0] = std::uint8_t(x);
            stream[1] = std::uint8_t(-(rest + x));
        }
        if (damage == OneBit)
            stream[100] ^= 0x10;
        if (damage == TopBits) {  // two plain sums modulo 256 would miss these
            stream[100] ^= 0x80;
            stream[101] ^= 0x80;
        }
        if (damage == ZeroTakenForFF) {  // sums modulo 255 alone would miss it
            const auto zero = std::find(stream.begin() + 2, stream.end(), 0x00);
            EXPECT_NE(zero, stream.end());
            if (zero != stream.end())
                *zero = 0xFF;
        }
        if (damage == TooMany)
            stream.insert(stream.begin() + 100, std::size_t(extra), 0xFF);
        if (rate != loader::MonitorRate)
            t.port().setBaudRate(int(std::lround(2457600.0 / rate.cyclesPerBit)));
        for (std::uint8_t b : stream)
            t.port().write(b);
        host.listen(1 * Ms);  // the line echoes
        ranToTheEnd = t.target().programRunning();
        t.port().setBaudRate(9600);
        t.port().write(0x00);  // the last byte: low for nine bits of 9600
        host.listen(50 * Ms);  // its echo, then the monitor's break
        if (host.read(std::uint16_t(sums)) + host.read(std::uint16_t(sums + 1)) != Bytes{0x00, 0xFF})
            return false;
        host.runAt(0x0100);
        if (!start)
            return t.target().programRunning();
        return exchange(startFrame()) == Bytes{Done} + crcOf(startCode()) && t.target().programRunning();
    }

    // The image's start frame, $0041-$0084 with its CRC, and the start-up
    // code it asks the CRC of.
    static Bytes startFrame()
    {
        const auto loader = ramImage(1);
        Bytes start;
        for (int a = 0x0041; a < 0x0085; ++a)
            start.push_back(loader.at(a));
        return start + crcOf(start);
    }
    static Bytes startCode()
    {
        const auto loader = ramImage(1);
        Bytes code;
        for (int a = 0x0047; a < 0x0047 + loader.at(0x0046); ++a)
            code.push_back(loader.at(a));
        return code;
    }

    // The switch to the fast rate downloaded: $B0 as the first byte,
    // answered three times at 9600, then the sync byte at the fast rate,
    // answered three times. False when both are back at 9600.
    bool speedUp()
    {
        if (exchange({0xB0}) != Bytes{Done, Done, Done})
            return false;
        t.port().setBaudRate(fast == loader::Fast57600 ? 57600 : 38400);
        t.port().write(0x55);
        const auto got = host.listenFor(100 * Ms);
        if (simtest::bytesOf(got) == Bytes{0x55, Done, Done, Done})
            return true;
        t.port().setBaudRate(9600);
        return false;
    }

    // Every user-flash row and the vector block from a random image, each
    // answered done with the CRC of its data read back from the flash.
    void programAll()
    {
        std::mt19937 random(38400);
        auto randomBytes = [&](std::size_t n) {
            Bytes b(n);
            for (auto& x : b)
                x = std::uint8_t(random());
            return b;
        };
        for (std::uint16_t row = 0x8000; row < 0xFE00; row = std::uint16_t(row + 64)) {
            const Bytes data = randomBytes(64);
            ASSERT_EQ(programRow(row, data), (Bytes{Done} + crcOf(data))) << std::hex << row;
            ASSERT_EQ(t.flash(row, 64), data) << std::hex << row;
        }
        const Bytes vectors = randomBytes(36);
        ASSERT_EQ(programRow(0xFFDC, vectors), (Bytes{Done} + crcOf(vectors)));
        EXPECT_EQ(t.flash(0xFFDC, 36), vectors);
    }

    // Sends `frame` at once and returns what came after its line echoes,
    // once the line has been quiet for 50 ms, as long as a host waits for
    // an answer; answerDelay is from the frame's end to the first byte.
    // After a refusal the port follows the loader to 9600.
    Bytes exchange(const Bytes& frame)
    {
        for (std::uint8_t b : frame)
            t.port().write(b);
        const sim::Cycles frameEnd = t.wire().hostFreeAt();
        const auto got = host.listen(50 * Ms);
        Bytes answer;
        for (std::size_t i = frame.size(); i < got.size(); ++i) {
            if (answer.empty())
                answerDelay = got[i].at - frameEnd;
            answer.push_back(got[i].byte);
        }
        if (answer == Bytes{Damaged, Damaged, Damaged})
            t.port().setBaudRate(9600);  // where the loader listens after a refusal
        return answer;
    }

    // A row frame, resent while it is refused (three times at most): the
    // last answer.
    Bytes programRow(std::uint16_t address, const Bytes& data)
    {
        const Bytes row = rowFrame(address, data);
        Bytes answer;
        for (int attempt = 0; attempt < 4; ++attempt) {
            answer = exchange(row);
            if (answer != Bytes{Damaged, Damaged, Damaged})
                break;
            ++refusals;
        }
        return answer;
    }

    void expectCleanRun()
    {
        for (const auto& v : t.violations())
            ADD_FAILURE() << v.text;
        EXPECT_TRUE(run->resets.empty()) << run->resets.front();
        EXPECT_TRUE(run->halts.empty()) << run->halts.front();
        EXPECT_EQ(run->framingErrors, 0);
        for (std::size_t row = 0; row < sim::FlashRows; ++row)
            ASSERT_LT(t.memory().rowHighVoltage(row), HighVoltageLimit) << "row " << row << " twice";
    }

    sim::InProcessTarget t;
    simtest::TinyHost host{t};
    std::shared_ptr<vtarget::CpuRunLog> run = std::make_shared<vtarget::CpuRunLog>();
    int refusals = 0;
    sim::Cycles answerDelay = 0;
    bool ranToTheEnd = false;                   // the fast download still ran when the stream was over
    loader::FastRate fast = loader::Fast38400;  // its parameters in the loader as start() downloads it
};

// 32 KB at each fast rate with the host's clock exact and off either way:
// 2 % at 38400; at 57600, whose loader bit is 43 cycles against the host's
// 42.67, the host at 57600 exactly and 3 % off it.
struct RateCase {
    const char* name;
    loader::FastRate rate;
    double hostError;  // percent, against the loader's own bit
};

void PrintTo(const RateCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.rate.cyclesPerBit << " cycles a bit, host " << c.hostError << " %)";
}

class CheckedCpuRate : public CheckedCpu, public ::testing::WithParamInterface<RateCase> { };

TEST_P(CheckedCpuRate, ThirtyTwoKilobytesLeaveTheImageInFlashWithNoViolation)
{
    fast = GetParam().rate;
    start({false, GetParam().hostError});
    ASSERT_TRUE(speedUp());
    EXPECT_EQ(t.wire().bitTime(), fast.cyclesPerBit);
    programAll();
    EXPECT_EQ(refusals, 0);
    expectCleanRun();
}

// A host at exactly 57600 sends bits of 42.67 cycles, 0.78 % short of 43.
constexpr double At57600 = (2457600.0 / 57600 / 43 - 1) * 100;

// Each fast rate with the host exact and off either way.
const RateCase FastHostClocks[] = {
    {"At38400Fast2Percent", loader::Fast38400, -2.0},
    {"At38400Slow2Percent", loader::Fast38400, 2.0},
    {"At57600Exact", loader::Fast57600, At57600},
    {"At57600Fast3Percent", loader::Fast57600, At57600 - 3.0},
    {"At57600Slow3Percent", loader::Fast57600, At57600 + 3.0},
};

std::vector<RateCase> withFastHostClocks(std::vector<RateCase> cases)
{
    cases.insert(cases.end(), std::begin(FastHostClocks), std::end(FastHostClocks));
    return cases;
}

std::string rateCaseName(const ::testing::TestParamInfo<RateCase>& test) { return test.param.name; }

INSTANTIATE_TEST_SUITE_P(HostClock, CheckedCpuRate,
                         ::testing::ValuesIn(withFastHostClocks({{"At38400Exact", loader::Fast38400, 0.0}})),
                         rateCaseName);

// The fast download takes the stream whole at the same rates and host
// clocks, and at 9600 with the host 3 % off either way.
class CheckedCpuStream : public CheckedCpu, public ::testing::WithParamInterface<RateCase> { };

TEST_P(CheckedCpuStream, TheFastDownloadTakesTheStreamWhole)
{
    open({false, GetParam().hostError});
    ASSERT_TRUE(streamLoader(Whole, false, true, GetParam().rate));
    expectCleanRun();
}

INSTANTIATE_TEST_SUITE_P(HostClock, CheckedCpuStream,
                         ::testing::ValuesIn(withFastHostClocks({{"At9600Fast3Percent", loader::MonitorRate, -3.0},
                                                                 {"At9600Slow3Percent", loader::MonitorRate, 3.0}})),
                         rateCaseName);

// CONFIG1 written before the loader runs (write-once), COP on: the loader,
// written through the monitor, does not write it, and must clear the COP
// as it goes.
TEST_F(CheckedCpu, WithTheCopOnAndCONFIG1AlreadyWrittenThe32KilobytesGoThroughWithoutAReset)
{
    vtarget::CpuOptions options;
    options.cop = true;
    start(options, [&] { t.memory().write(sim::Config1Address, 0x00); });
    ASSERT_TRUE(speedUp());
    programAll();
    expectCleanRun();
}

// The fast download's waits for the line to rise (a byte's stop bit, the
// last byte's) do not clear the COP: even with CONFIG1 written before it
// runs, the COP on and its short time-out (COPRS, 4088 cycles) chosen, the
// stream at every rate and its last byte at 9600 go through without a
// reset, since each of those waits ends within a byte of a clear (its
// own CONFIG1 write is then ignored).
TEST_F(CheckedCpu, TheFastDownloadRunsUnderTheCopsShortTimeOut)
{
    vtarget::CpuOptions options;
    options.cop = true;
    open(options, [&] { t.memory().write(sim::Config1Address, 0x80); });
    for (const loader::FastRate& rate : {loader::Fast57600, loader::Fast38400, loader::MonitorRate}) {
        SCOPED_TRACE(rate.cyclesPerBit);
        ASSERT_TRUE(streamLoader(Whole, false, false, rate));
        ASSERT_TRUE(t.target().programRunning());
        t.port().close();
        ASSERT_TRUE(host.open());
        t.memory().write(sim::Config1Address, 0x80);
        host.unlock();
    }
    EXPECT_TRUE(run->resets.empty()) << run->resets.front();
    for (const auto& v : t.violations())  // its CONFIG1 write comes too late
        EXPECT_NE(v.text.find("CONFIG1 written again"), std::string::npos) << v.text;
}

// A stacked CCR with the I bit clear (the monitor's RUN restores it, and
// the fast download's SWI stacks it again): the loader masks interrupts
// itself before it programs, whichever way it was started; the target
// objects to HVEN set with I clear.
class CheckedCpuCcr : public CheckedCpu, public ::testing::WithParamInterface<bool> { };

TEST_P(CheckedCpuCcr, AStackedCcrWithInterruptsEnabledLeavesThemMaskedWhileTheFlashIsProgrammed)
{
    open();
    host.write(0x00FB, 0x60);  // CCR at the frame's second byte: I clear
    if (GetParam()) {
        ASSERT_TRUE(streamLoader(Whole, false, true, loader::Fast57600));
    } else {
        auto loader = ramImage(1);
        for (std::size_t i = 0; i < fast.params.size(); ++i)
            loader[loader::RateParamsAt + int(i)] = fast.params[i];
        download(loader);
        host.runAt(Entry);
    }
    EXPECT_EQ(programRow(0x8000, Bytes(64, 0x42)), (Bytes{Done} + crcOf(Bytes(64, 0x42))));
    expectCleanRun();
}

INSTANTIATE_TEST_SUITE_P(Start, CheckedCpuCcr, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "FastDownload" : "ThroughTheMonitor"; });

// The loader streamed by its fast download runs as the one written byte by
// byte through the monitor; a stream that lost a bit is found out, and the
// counts written again with the sums serve another rate.
TEST_F(CheckedCpu, TheFastDownloadLoadsTheLoaderThatThenProgramsTheWholeFlash)
{
    open();
    EXPECT_FALSE(streamLoader(OneBit, false, true, loader::Fast57600));
    EXPECT_FALSE(streamLoader(TopBits, true, true, loader::Fast38400));
    EXPECT_FALSE(streamLoader(ZeroTakenForFF, true, true, loader::Fast57600));
    ASSERT_TRUE(streamLoader(Whole, true));
    ASSERT_TRUE(speedUp());
    programAll();
    expectCleanRun();
    EXPECT_EQ(run->monitorEntries, 4);
}

// Bytes too many (glitches taken for start bits) end the stream early: the
// fast download takes the stream's own bytes after that for bytes too many,
// as it takes every byte that is not low for nine bits of 9600 on end (at a
// fast rate, $00 included), and hands back only after the host's last
// byte; the monitor gets none of the stream as commands, and the sums say
// that it came in damaged.
TEST_F(CheckedCpu, BytesTooManyHandBackOnlyAfterTheHostsLastByte)
{
    open();
    // The last 20 of the image's bytes hold $00 bytes; at 9600 one of
    // those would be taken for the last byte.
    EXPECT_FALSE(streamLoader(TooMany, false, true, loader::Fast57600, 20));
    EXPECT_TRUE(ranToTheEnd);
    EXPECT_FALSE(streamLoader(TooMany, true, true, loader::Fast38400, 20));
    EXPECT_TRUE(ranToTheEnd);
    EXPECT_FALSE(streamLoader(TooMany, true, true, loader::MonitorRate, 1));
    EXPECT_TRUE(ranToTheEnd);
    ASSERT_TRUE(streamLoader(Whole, true, true, loader::Fast57600));
    expectCleanRun();
    EXPECT_EQ(run->monitorEntries, 4);
}

// The start frame's answer goes through the hook into the start-up, and no
// other frame's does: a damaged start frame is refused and leaves the
// loader in main, where $B0 is a frame's first byte (refused after the
// gap); the sound one is answered and leads into the start-up, which takes
// its repeat as the first frame and goes into the start-up again. After
// any other frame (a CRC query or a row), $B0 is refused; the start frame
// sent once more brings the switch back, the end of the last high voltage
// kept.
TEST_F(CheckedCpu, TheStartFrameLeadsIntoTheStartUpAfterEveryAnswerAndNoOtherFrameDoes)
{
    open();
    ASSERT_TRUE(streamLoader(Whole, false, false));
    Bytes damaged = startFrame();
    damaged[10] ^= 0x01;
    EXPECT_EQ(exchange(damaged), (Bytes{Damaged, Damaged, Damaged}));
    EXPECT_EQ(exchange({0xB0}), (Bytes{Damaged, Damaged, Damaged})) << "in main";
    EXPECT_EQ(exchange(startFrame()), Bytes{Done} + crcOf(startCode()));
    EXPECT_EQ(exchange(startFrame()), Bytes{Done} + crcOf(startCode())) << "the repeat, as the first frame";
    EXPECT_TRUE(speedUp()) << "the start-up again";
    const Bytes row = Bytes(64, 0x3C);
    struct Case {
        const char* what;
        Bytes frame;
        Bytes answer;
    };
    const Case others[] = {
        {"a proof frame", frame(0xA4, 0x0045, Bytes{1, 64} + Bytes(62, 0x55)), Bytes{Done}},
        {"a row", rowFrame(0x8040, row), Bytes{Done} + crcOf(row)},
        {"a CRC query", crcFrame(0x8000, 1, 64), Bytes{Done} + crcOf(Bytes(64, 0xFF))},
    };
    for (const Case& c : others) {
        const Bytes answer = exchange(c.frame);
        EXPECT_EQ(Bytes(answer.begin(), answer.begin() + long(std::min(answer.size(), c.answer.size()))), c.answer)
            << c.what;
        const auto refusal = exchange({0xB0});
        EXPECT_EQ(refusal, (Bytes{Damaged, Damaged, Damaged})) << "after " << c.what;
        t.port().setBaudRate(9600);
        EXPECT_EQ(exchange(startFrame()), Bytes{Done} + crcOf(startCode())) << "after " << c.what;
        EXPECT_TRUE(speedUp()) << "after " << c.what;
    }
    EXPECT_EQ(exchange(crcFrame(0x00F3, 1, 2)), Bytes{Done} + crcOf({0x80, 0x80})) << "the row's end, kept";
    EXPECT_EQ(t.flash(0x8040, 64), row);
    expectCleanRun();
}

TEST_F(CheckedCpu, NoiseOnTheWireGetsFramesRefusedAndResentWithTheSameResult)
{
    start();
    ASSERT_TRUE(t.setFaults("noise:500"));
    ASSERT_TRUE(speedUp());
    programAll();
    EXPECT_GT(refusals, 20);
    expectCleanRun();
}

// Silent while it receives; a frame it cannot take whole is answered
// "refused" once the line has been quiet for its gap (2.5 ms at 38400).
TEST_F(CheckedCpu, DamagedFramesAreRefusedAfterTheGapAndProgramNothing)
{
    const auto cases = simtest::damagedRowFrames();
    start();
    ASSERT_TRUE(speedUp());
    for (const auto& c : cases) {
        EXPECT_EQ(exchange(c.frame), (Bytes{Damaged, Damaged, Damaged})) << c.what;
        EXPECT_GE(answerDelay, 10283) << c.what;
        EXPECT_EQ(t.flash(0x8000, 64), Bytes(64, 0xFF)) << c.what;
    }
    EXPECT_EQ(programRow(0x8000, Bytes(64, 0x00)), (Bytes{Done} + crcOf(Bytes(64, 0x00))));
    EXPECT_EQ(t.flash(0x8000, 64), Bytes(64, 0x00));
    expectCleanRun();
}

// A sync the line cannot carry leaves the loader at 9600 in main, its hook
// still going into the start-up: the start frame sent again leads there,
// where a second switch is served. Once the start-up has taken a sync (or
// any other first byte), $B0 is a frame's command byte, one the loader does
// not know.
TEST_F(CheckedCpu, AfterASyncThatDidNotComeTheStartFrameServesTheSwitchAgain)
{
    start();
    t.wire().setShortestBit(100);  // nothing faster than about 24000 baud passes
    EXPECT_FALSE(speedUp());
    EXPECT_EQ(t.wire().bitTime(), sim::CyclesPerBit);
    EXPECT_EQ(exchange(startFrame()), Bytes{Done} + crcOf(startCode()));
    t.wire().setShortestBit(0);
    ASSERT_TRUE(speedUp());
    EXPECT_EQ(programRow(0x8000, Bytes(64, 0x12)), (Bytes{Done} + crcOf(Bytes(64, 0x12))));
    EXPECT_EQ(t.flash(0x8000, 64), Bytes(64, 0x12));
    EXPECT_EQ(exchange({0xB0}), (Bytes{Damaged, Damaged, Damaged}));
    expectCleanRun();
}

TEST_F(CheckedCpu, ASyncByteAtAnotherRateIsNotTakenAndBothGoOnAt9600)
{
    start();
    EXPECT_EQ(exchange({0xB0}), (Bytes{Done, Done, Done}));
    t.port().setBaudRate(57600);
    t.port().write(0x55);
    const auto got = simtest::bytesOf(host.listenFor(100 * Ms));
    EXPECT_EQ(std::count(got.begin(), got.end(), Done), 0);
    t.port().setBaudRate(9600);
    // The hook still goes into the start-up: the start frame first, as a
    // host sends it after a switch that failed.
    EXPECT_EQ(exchange(startFrame()), Bytes{Done} + crcOf(startCode()));
    EXPECT_EQ(programRow(0x8040, Bytes(64, 0x34)), (Bytes{Done} + crcOf(Bytes(64, 0x34))));
    EXPECT_EQ(t.flash(0x8040, 64), Bytes(64, 0x34));
    expectCleanRun();
}

TEST_F(CheckedCpu, AFrameThatLeavesItsRowOrHoldsNoFlashIsAnsweredNotARowAndNotProgrammed)
{
    start();
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8};
    const struct {
        const char* what;
        std::uint16_t address;
        Bytes data;
    } refused[] = {
        {"past its row", 0x807C, data},
        {"below the flash", 0x7FC0, data},
        {"the registers", 0xFE00, data},
        {"ROM before the vectors", 0xFFD8, data},
        {"FLBPR with its neighbour", 0xFF7E, {0x12, 0x34}},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(exchange(rowFrame(c.address, c.data))[0], 0x3C) << c.what;
        EXPECT_TRUE(run->flashOperations.empty()) << c.what;
    }
    EXPECT_EQ(exchange(rowFrame(0x8010, data)), (Bytes{Done} + crcOf(data)));
    EXPECT_EQ(exchange(rowFrame(0xFF7E, {0xFE})), (Bytes{Done} + crcOf({0xFE})));
    EXPECT_EQ(t.flash(0xFF7E, 1), Bytes{0xFE});
    EXPECT_EQ(run->flashOperations.size(), 2u);
    expectCleanRun();
}

// Sound frames of commands it does not know, the classic loader's among
// them: refused as damaged after the gap, nothing done.
TEST_F(CheckedCpu, CommandsItDoesNotKnowAreRefusedAndDoNothing)
{
    start();
    ASSERT_TRUE(speedUp());
    for (const std::uint8_t command : Bytes{0x04, 0x44, 0x28, 0xA3, 0xB0, 0x00}) {
        EXPECT_EQ(exchange(frame(command, 0x8000, {0x00})), (Bytes{Damaged, Damaged, Damaged})) << int(command);
        EXPECT_GE(answerDelay, 10283) << int(command);
    }
    EXPECT_TRUE(run->flashOperations.empty());
    expectCleanRun();
}

// The CRC of each block read from the flash: rows for the verify, pairs of
// bytes for a read (the CRC of two bytes names them).
TEST_F(CheckedCpu, CrcQueriesGiveEachRowsCrcAndEachPairOfBytesBack)
{
    start();
    ASSERT_TRUE(speedUp());
    programAll();
    const Bytes rows = crcFrame(0x8000, 64, 64);
    const Bytes answer = exchange(rows);
    ASSERT_EQ(answer.size(), 1u + 128u);
    EXPECT_EQ(answer[0], Done);
    for (int r = 0; r < 64; ++r)
        EXPECT_EQ(Bytes(answer.begin() + 1 + 2 * r, answer.begin() + 3 + 2 * r),
                  crcOf(t.flash(std::uint16_t(0x8000 + 64 * r), 64)))
            << r;

    std::map<std::uint16_t, Bytes> pairOf;
    for (int v = 0; v < 0x10000; ++v) {
        const Bytes pair = {std::uint8_t(v >> 8), std::uint8_t(v)};
        pairOf[serial::crc16(pair)] = pair;
    }
    const Bytes read = exchange(crcFrame(0xFFDC, 18, 2));
    ASSERT_EQ(read.size(), 1u + 36u);
    Bytes bytes;
    for (int k = 0; k < 18; ++k)
        bytes = bytes + pairOf.at(std::uint16_t(read[std::size_t(1 + 2 * k)] << 8 | read[std::size_t(2 + 2 * k)]));
    EXPECT_EQ(bytes, t.flash(0xFFDC, 36));
    expectCleanRun();
}

// The mass erase through FLBPR: every byte back to $FF, the rows ready to
// be programmed again within tHV.
TEST_F(CheckedCpu, TheEraseFrameErasesTheWholeFlashAndTheRowsTakeProgrammingAgain)
{
    start();
    ASSERT_TRUE(speedUp());
    for (std::uint16_t row = 0x8000; row < 0x8400; row = std::uint16_t(row + 64))
        ASSERT_EQ(programRow(row, Bytes(64, 0x5A))[0], Done);
    ASSERT_EQ(programRow(0xFFDC, Bytes(36, 0x00))[0], Done);
    EXPECT_EQ(exchange(eraseFrame()), (Bytes{Done, Done, Done}));
    EXPECT_EQ(t.flash(0x8000, 0x7E00), Bytes(0x7E00, 0xFF));
    EXPECT_EQ(t.flash(0xFFDC, 36), Bytes(36, 0xFF));
    EXPECT_EQ(programRow(0x8000, Bytes(64, 0x11)), (Bytes{Done} + crcOf(Bytes(64, 0x11))));
    expectCleanRun();
}

// A frame cut short after its address is refused one gap after its last
// byte: 10320 cycles (4.2 ms) at either rate, from the release of the line
// to the end of the wait, then the refusal's way to its first start bit
// (40 cycles and the idle line of the rate) and nine bit times to the end of
// that byte's stop bit.
TEST_F(CheckedCpu, TheGapIsTheSameDocumentedOneAtBothRates)
{
    constexpr sim::Cycles Gap = 10320;
    struct Rate {
        bool fast;
        sim::Cycles bit;
        sim::Cycles idle;  // 29 + 3 txturn, less the call's 29 counted in the 40
    };
    for (const Rate& r : {Rate{false, 256, 3 * 242}, Rate{true, 64, 3 * 50}}) {
        SCOPED_TRACE(r.fast ? "38400" : "9600");
        start();
        if (r.fast) {
            ASSERT_TRUE(speedUp());
        }
        // It stops short in its header: one gap ends the header, the next
        // the dropping.
        EXPECT_EQ(exchange({0x13, 0x80, 0x00}), (Bytes{Damaged, Damaged, Damaged}));
        EXPECT_NEAR(double(answerDelay), double(2 * Gap + 79 + r.idle + 9 * r.bit), 20.0);
        expectCleanRun();
        t.port().close();
    }
}

// After an answer that did not come whole at the fast rate the host sends a
// CRC query of $FFF0 at that rate, to learn whether the loader still
// listens there. A loader that refused a frame listens at 9600: it takes
// the query for bytes of its own rate (some with framing errors) that begin
// no frame it knows, with the host 5 % off either way at both fast rates,
// refuses them and does nothing; the frame after it at 9600 is answered.
TEST_F(CheckedCpu, AtTheMonitorsRateTheHostsRateProbeIsNoFrameItKnows)
{
    const Bytes probe = crcFrame(0xFFF0, 1, 2);
    for (const loader::FastRate& rate : loader::LoaderRates) {
        for (double error : {-5.0, 0.0, 5.0}) {
            const int baud = rate == loader::Fast57600 ? 57600 : 38400;
            SCOPED_TRACE(testing::Message() << baud << " " << error);
            fast = rate;
            run = std::make_shared<vtarget::CpuRunLog>();
            start({false, error});
            ASSERT_EQ(exchange(crcFrame(0x8000, 1, 64)).size(), 3u);  // main at 9600
            t.port().setBaudRate(baud);
            EXPECT_NE(exchange(probe), Bytes{Done} + crcOf({0xFF, 0xFF}));
            ASSERT_TRUE(run->peek);
            const std::uint8_t taken = run->peek(0x0041);  // the frame buffer's command byte
            EXPECT_NE(taken & 0x08, 0) << std::hex << int(taken) << " " << int(run->peek(0x42)) << " "
                                       << int(run->peek(0x43)) << " " << int(run->peek(0x44));
            t.port().setBaudRate(9600);
            host.listen(50 * Ms);
            EXPECT_EQ(exchange(probe), Bytes{Done} + crcOf({0xFF, 0xFF}));
            EXPECT_TRUE(run->flashOperations.empty());
            EXPECT_TRUE(t.violations().empty());
            EXPECT_TRUE(run->resets.empty());
            EXPECT_TRUE(run->halts.empty());
            t.port().close();
        }
    }
}

// The sync taken but its answer lost: the loader listens at 38400, the host
// has gone back to 9600. Its first frame there is refused, after which the
// loader is at 9600 too, and the frame sent again is programmed.
TEST_F(CheckedCpu, ALoaderLeftAt38400IsAt9600AgainAfterTheFirstFrameItRefuses)
{
    start();
    ASSERT_EQ(exchange({0xB0}), (Bytes{Done, Done, Done}));
    t.port().setBaudRate(38400);
    t.port().write(0x55);
    t.port().setBaudRate(9600);  // the host did not wait for the answer
    host.listen(150 * Ms);
    const Bytes row = rowFrame(0x8000, Bytes(64, 0x3C));
    const Bytes first = exchange(row);
    EXPECT_NE(first, (Bytes{Done} + crcOf(Bytes(64, 0x3C)))) << "the loader took a frame at the wrong rate";
    EXPECT_TRUE(run->flashOperations.empty());
    t.port().setBaudRate(9600);
    host.listen(50 * Ms);
    EXPECT_EQ(exchange(row), (Bytes{Done} + crcOf(Bytes(64, 0x3C))));
    EXPECT_EQ(t.flash(0x8000, 64), Bytes(64, 0x3C));
    for (const auto& v : t.violations())
        ADD_FAILURE() << v.text;
    for (std::size_t r = 0; r < sim::FlashRows; ++r)
        ASSERT_LT(t.memory().rowHighVoltage(r), HighVoltageLimit);
}

// Where the loader samples the bits of a host at the exact rate: every
// data bit once, inside its middle with room for a line that rises
// slowly after a 0 (at 57600 at least 30 % into the bit, 5.2 us). The
// bytes of 32 rows come at every phase against the loader's polling.
struct SampleCase {
    const char* name;
    bool fast;
    loader::FastRate rate;
    double hostError;  // percent against the loader's own bit
    double earliest, latest;
};

void PrintTo(const SampleCase& c, std::ostream* os)
{
    *os << c.name << " (" << (c.fast ? "fast, " : "monitor's rate, ") << c.rate.cyclesPerBit << " cycles a bit, host "
        << c.hostError << " %, samples in " << c.earliest << ".." << c.latest << ")";
}

class CheckedCpuSamples : public CheckedCpu, public ::testing::WithParamInterface<SampleCase> { };

TEST_P(CheckedCpuSamples, EveryDataBitIsSampledOnceInsideItsMiddle)
{
    const SampleCase& c = GetParam();
    fast = c.rate;
    const double bit = c.fast ? c.rate.cyclesPerBit * (1 + c.hostError / 100) : double(sim::CyclesPerBit);
    // The sampling instruction, BRSET 0,PTA to the next one: $00 $00 $00.
    const auto ram = ramImage(1);
    int sampleAt = 0;
    for (int a = 0x0087; a < 0x0100 && sampleAt == 0; ++a)
        if (ram.count(a) && ram.count(a + 1) && ram.count(a + 2) && !ram.at(a) && !ram.at(a + 1) && !ram.at(a + 2))
            sampleAt = a;
    ASSERT_NE(sampleAt, 0);
    std::map<sim::Cycles, std::vector<double>> samples;  // by the byte's start edge
    bool on = false;
    run->onLineRead = [&](std::uint16_t pc, sim::Cycles at, std::optional<sim::Cycles> start) {
        if (on && pc == sampleAt && start)
            samples[*start].push_back(double(at - *start) / bit);
    };
    start({false, c.hostError});
    if (c.fast) {
        ASSERT_TRUE(speedUp());
    }
    on = true;
    std::mt19937 random(57600);
    for (std::uint16_t row = 0x8000; row < 0x8800; row = std::uint16_t(row + 64)) {
        Bytes data(64);
        for (auto& b : data)
            b = std::uint8_t(random());
        ASSERT_EQ(programRow(row, data), (Bytes{Done} + crcOf(data))) << std::hex << row;
    }
    ASSERT_EQ(samples.size(), 32u * 70);
    double earliest = 1;
    double latest = 0;
    for (const auto& [start, at] : samples) {
        ASSERT_EQ(at.size(), 8u) << "byte at cycle " << start;
        for (std::size_t k = 0; k < at.size(); ++k) {
            const double into = at[k] - double(k + 1);  // bit k starts after the start bit and k bits
            earliest = std::min(earliest, into);
            latest = std::max(latest, into);
        }
    }
    EXPECT_GE(earliest, c.earliest);
    EXPECT_LE(latest, c.latest);
    EXPECT_EQ(refusals, 0);
    expectCleanRun();
}

INSTANTIATE_TEST_SUITE_P(HostAtTheRate, CheckedCpuSamples,
                         ::testing::Values(SampleCase{"At9600", false, loader::Fast38400, 0.0, 0.45, 0.55},
                                           SampleCase{"At38400", true, loader::Fast38400, 0.0, 0.40, 0.62},
                                           SampleCase{"At57600", true, loader::Fast57600, At57600, 0.30, 0.60}),
                         [](const auto& test) { return std::string(test.param.name); });

// A frame that pauses within itself for over a millisecond: the loader's
// wait for the next byte then clears the COP and counts its gap, and a
// start bit at any cycle around that pass is seen as soon as at any other
// (the case: its edge so many cycles from the line's first read after the
// COP's clear). The pause comes before the count, the byte after which the
// loader has the least time to be back on the line; the address's low
// byte before it has its top bit 1, so that the wait starts at once. A
// probe frame first finds where that pass falls after the low byte's
// start edge is seen.
class CheckedCpuCopPass : public CheckedCpu, public ::testing::WithParamInterface<int> { };

TEST_P(CheckedCpuCopPass, AStartBitAtAnyCycleOfTheCopPassIsSeenInTime)
{
    fast = loader::Fast57600;
    struct Read {
        sim::Cycles at;
        std::optional<sim::Cycles> start;
    };
    std::vector<Read> reads;
    run->onLineRead = [&](std::uint16_t, sim::Cycles at, std::optional<sim::Cycles> start) {
        reads.push_back({at, start});
    };
    start({false, At57600});
    ASSERT_TRUE(speedUp());
    const double bit = 43 * (1 + At57600 / 100);
    // The clock exactly at `at`: a wait of its own ends there.
    auto runTo = [&](sim::Cycles at) {
        t.clock().schedule(at, [] {});
        t.clock().runUntil(at);
        ASSERT_EQ(t.clock().now(), at);
    };
    // Writes the first three bytes of `frame` and runs until the third is
    // in: the read that saw its start edge.
    constexpr std::size_t Head = 3;
    auto headOf = [&](const Bytes& frame) {
        reads.clear();
        for (std::size_t i = 0; i < Head; ++i)
            t.port().write(frame[i]);
        runTo(t.wire().hostFreeAt() + 10);
        sim::Cycles last = 0;
        for (const Read& r : reads)
            last = std::max(last, r.start.value_or(0));
        for (const Read& r : reads)
            if (r.start == last)
                return r.at;
        return sim::Cycles(0);
    };
    auto restOf = [&](const Bytes& frame) {
        for (std::size_t i = Head; i < frame.size(); ++i)
            t.port().write(frame[i]);
        const Bytes got = simtest::bytesOf(host.listen(50 * Ms));
        return Bytes(got.begin() + std::ptrdiff_t(std::min(got.size(), frame.size())), got.end());
    };
    Bytes data(64, 0xA5);
    const Bytes probe = rowFrame(0x8080, data);
    const sim::Cycles seen = headOf(probe);
    ASSERT_NE(seen, 0);
    const auto tenBits = sim::Cycles(10 * bit);
    runTo(seen + tenBits + 3000);
    sim::Cycles clear = 0;  // the first read that does not follow the one before by 10 cycles
    for (std::size_t i = 1; i < reads.size() && clear == 0; ++i)
        if (reads[i - 1].at > seen + tenBits && !reads[i].start && reads[i].at - reads[i - 1].at != 10)
            clear = reads[i].at;
    ASSERT_NE(clear, 0);
    ASSERT_EQ(restOf(probe), (Bytes{Done} + crcOf(data)));

    data.assign(64, 0x96);
    const Bytes frame = rowFrame(0x80C0, data);
    const sim::Cycles edge = headOf(frame) + (clear - seen) + GetParam();
    ASSERT_GT(edge, t.clock().now());
    runTo(edge);
    EXPECT_EQ(restOf(frame), (Bytes{Done} + crcOf(data)));
    EXPECT_EQ(t.flash(0x80C0, 64), data);
    expectCleanRun();
}

INSTANTIATE_TEST_SUITE_P(CyclesFromTheFirstReadAfterTheClear, CheckedCpuCopPass, ::testing::Range(-20, 1),
                         [](const auto& test) {
                             return (test.param < 0 ? "Minus" : "Plus") + std::to_string(std::abs(test.param));
                         });

}  // namespace
