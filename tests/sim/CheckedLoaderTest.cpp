// The loader model's checked frames, driven on the wire by a test-side host.
#include "CheckedClient.h"
#include "SimPrinters.h"

#include "link/Crc16.h"
#include "sim/model/LoaderModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace simtest {
namespace {

using sim::LoaderModel;

constexpr std::uint8_t Done = 0xA5;
constexpr std::uint8_t Damaged = 0x5A;
constexpr std::uint8_t NotARow = 0x3C;

Bytes randomRow(std::mt19937& random, std::size_t n = 64)
{
    Bytes row(n);
    for (auto& b : row)
        b = std::uint8_t(random());
    return row;
}

std::uint16_t crcOf(const Bytes& bytes) { return serial::crc16(bytes); }

Bytes crcBytes(const Bytes& bytes) { return {std::uint8_t(crcOf(bytes) >> 8), std::uint8_t(crcOf(bytes))}; }

// The checked image's signature, "SLDR", version 2, its capabilities
// (without the start frame that leads into the start-up after any frame,
// bit 6), its CRC.
Bytes signature(std::uint8_t capabilities = 0x07)
{
    const Bytes head = {'S', 'L', 'D', 'R', 0x02, capabilities};
    return head + crcBytes(head);
}

// The loader model started as the checked image: its signature in RAM.
class CheckedLoader : public LoaderModelTest {
protected:
    void SetUp() override { start(signature()); }

    void start(const Bytes& atSignature)
    {
        ASSERT_TRUE(host.open());
        host.unlock();
        for (std::size_t i = 0; i < atSignature.size(); ++i)
            host.write(std::uint16_t(0x0238 + i), atSignature[i]);
        writeRate38400();
        host.runAt(sim::LoaderModel::Entry);
        ASSERT_TRUE(t.target().programRunning());
    }

    // The fast rate's parameters in the start frame, as a host puts them.
    void writeRate38400()
    {
        const Bytes rate = {7, 16, 50, 13};
        for (std::size_t i = 0; i < rate.size(); ++i)
            host.write(std::uint16_t(sim::LoaderModel::FastRateAt + i), rate[i]);
    }

    // A start frame as a host sends it: a CRC query of the `size` bytes
    // from $0047 on, the fast rate's parameters (38400's) first; its answer.
    // Without bit 6 of the capabilities any first frame answered leads into
    // the start-up; with it the start frame alone, whose block ends at
    // $0084 (61 bytes).
    static Bytes startFrame(std::uint8_t size = 62)
    {
        Bytes data = {1, size, 7, 16, 50, 13};
        data.resize(64, 0x9D);
        return CheckedClient::frame(0xA4, 0x0047, data);
    }
    static Bytes startAnswer(std::uint8_t size = 62)
    {
        const Bytes frame = startFrame(size);
        return Bytes{Done} + crcBytes(Bytes(frame.begin() + 6, frame.begin() + 6 + size));
    }

    // Every user-flash row and the vector block, from a random image; then
    // the CRC of every row verified against it.
    void programAndVerifyAll()
    {
        std::mt19937 random(16);
        image.assign(0x8000, 0xFF);
        for (std::uint16_t row = 0x8000; row < 0xFE00; row = std::uint16_t(row + 64)) {
            const Bytes data = randomRow(random);
            std::copy(data.begin(), data.end(), image.begin() + (row - 0x8000));
            ASSERT_EQ(client.program(row, data), Done) << std::hex << row;
        }
        const Bytes vectors = randomRow(random, 36);
        std::copy(vectors.begin(), vectors.end(), image.begin() + 0x7FDC);
        ASSERT_EQ(client.program(0xFFDC, vectors), Done);

        for (int first = 0x8000; first < 0xFE00; first += 0x0800) {
            const auto crcs = client.verify(std::uint16_t(first), 32);
            ASSERT_TRUE(crcs) << std::hex << first;
            for (int r = 0; r < 32; ++r) {
                const auto at = image.begin() + (first - 0x8000) + 64 * r;
                if (first + 64 * r < 0xFE00) {
                    ASSERT_EQ((*crcs)[std::size_t(r)], crcOf(Bytes(at, at + 64))) << std::hex << first << " row " << r;
                }
            }
        }
        for (int a = 0x8000; a < 0xFE00; ++a)
            ASSERT_EQ(t.flash(std::uint16_t(a)), image[std::size_t(a - 0x8000)]) << std::hex << a;
        EXPECT_EQ(t.flash(0xFFDC, 36), vectors);
    }

    // No row went under high voltage more than once.
    void expectEachRowProgrammedOnce()
    {
        for (std::size_t row = 0; row < sim::FlashRows; ++row)
            ASSERT_LE(t.memory().rowHighVoltage(row), LoaderModel::highVoltage(64)) << row;
    }

    // A fresh target with the loader started.
    void restart()
    {
        t.port().close();
        start(signature());
    }

    CheckedClient client{t};
    Bytes image;
};

TEST_F(CheckedLoader, ThirtyTwoKilobytesAt38400ProgramAndVerifyByCrcWithNoViolation)
{
    ASSERT_TRUE(client.switchSpeed());
    EXPECT_EQ(t.wire().bitTime(), 64);
    programAndVerifyAll();
    expectEachRowProgrammedOnce();
    EXPECT_EQ(client.refusals(), 0);
    EXPECT_TRUE(t.violations().empty()) << texts(t.violations());
}

TEST_F(CheckedLoader, NoiseOnTheWireGetsFramesRefusedAndResentAndNoRowIsProgrammedTwice)
{
    ASSERT_TRUE(t.setFaults("noise:500"));
    ASSERT_TRUE(client.switchSpeed());
    programAndVerifyAll();
    expectEachRowProgrammedOnce();
    EXPECT_GT(client.refusals(), 50);
    EXPECT_TRUE(t.violations().empty()) << texts(t.violations());
}

// The loader stays silent while it receives, and a frame that it cannot
// take whole, or does not know, is answered "refused" once the line has been
// quiet for its gap, at either rate.
TEST_F(CheckedLoader, DamagedAndUnknownFramesAreRefusedAfterTheGapAndDoNothing)
{
    auto cases = simtest::damagedRowFrames();
    // clang-format off
    cases.insert(cases.end(), {
        {"a sound frame of an unknown command", CheckedClient::frame(0xA3, 0x8000, {0x00})},
        {"the speed switch past the first byte", Bytes{0xB0}},
        {"a classic read", Bytes{0x04, 0x80, 0x00, 0x00}},
        {"an erase with two bytes", CheckedClient::frame(0xA2, 0xFF7E, {0x00, 0x00})},
        {"a CRC query with one byte", CheckedClient::frame(0xA4, 0x8000, {0x01})},
    });
    // clang-format on
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "38400" : "9600");
        restart();
        if (fast) {
            ASSERT_TRUE(client.switchSpeed());
        }
        ASSERT_EQ(client.exchange(CheckedClient::eraseFrame()), (Bytes{Done, Done, Done}));
        ASSERT_EQ(client.program(0x8040, Bytes(64, 0x00)), Done);
        for (const auto& c : cases) {
            EXPECT_EQ(client.exchange(c.frame), (Bytes{Damaged, Damaged, Damaged})) << c.what;
            EXPECT_GE(client.lastAnswerDelay(), LoaderModel::Gap) << c.what;
            EXPECT_EQ(t.flash(0x8000, 128), Bytes(64, 0xFF) + Bytes(64, 0x00)) << c.what;
        }
        EXPECT_EQ(client.program(0x8000, Bytes(64, 0x00)), Done);
        EXPECT_EQ(t.flash(0x8000, 64), Bytes(64, 0x00));
        EXPECT_TRUE(t.violations().empty()) << texts(t.violations());
    }
}

// A row frame is programmed only when every byte of it is flash within one
// row; the answer carries the CRC read back either way.
TEST_F(CheckedLoader, OnlyFramesOfFlashWithinOneRowAreProgrammed)
{
    struct Case {
        std::uint16_t address;
        Bytes data;
        std::uint8_t status;
    };
    // clang-format off
    const Case cases[] = {
        {0x8010, {1, 2, 3, 4, 5, 6, 7, 8}, Done},
        {0x807C, {1, 2, 3, 4, 5, 6, 7, 8}, NotARow},  // leaves its row
        {0xFF7E, {0xFE}, Done},                       // FLBPR alone
        {0xFF7D, {0xFF, 0xFE}, NotARow},              // FLBPR and no flash
        {0xFFD8, Bytes(8, 0x12), NotARow},            // four bytes before the vectors
        {0xFFDC, Bytes(36, 0x34), Done},              // the vectors
        {0xFE00, Bytes(8, 0x56), NotARow},            // registers
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.address));
        const Bytes before = t.flash(c.address, c.data.size());
        const Bytes answer = client.exchange(CheckedClient::rowFrame(c.address, c.data));
        const Bytes after = t.flash(c.address, c.data.size());
        EXPECT_EQ(after, c.status == Done ? c.data : before);
        // The loader reads back what the map holds there, flash or not.
        Bytes readBack;
        for (std::size_t i = 0; i < c.data.size(); ++i)
            readBack.push_back(t.memory().read(std::uint16_t(c.address + i)));
        EXPECT_EQ(answer, Bytes{c.status} + crcBytes(readBack));
    }
    EXPECT_TRUE(t.violations().empty()) << texts(t.violations());
}

TEST_F(CheckedLoader, ACrcQueryAnswersTheCrcOfEachBlockAndTwoByteBlocksReadTheFlash)
{
    std::mt19937 random(4);
    for (std::uint16_t row = 0x8000; row < 0x8400; row = std::uint16_t(row + 64))
        ASSERT_EQ(client.program(row, randomRow(random)), Done);
    struct Case {
        int blocks;  // 0 for 256
        int size;
    };
    for (const Case c : {Case{1, 64}, Case{3, 64}, Case{0, 2}, Case{2, 0}, Case{5, 7}}) {
        SCOPED_TRACE(std::to_string(c.blocks) + " x " + std::to_string(c.size));
        const auto crcs = client.crcs(0x8000, c.blocks, c.size);
        ASSERT_TRUE(crcs);
        const int size = c.size == 0 ? 256 : c.size;
        for (std::size_t b = 0; b < crcs->size(); ++b) {
            const Bytes block = t.flash(std::uint16_t(0x8000 + b * std::size_t(size)), std::size_t(size));
            ASSERT_EQ((*crcs)[b], crcOf(block)) << b;
            if (size == 2) {
                ASSERT_EQ(serial::crc16Message((*crcs)[b]), block[0] << 8 | block[1]) << b;
            }
        }
    }
}

TEST_F(CheckedLoader, TheEraseFrameErasesTheFlashAndARowMayBeProgrammedAgain)
{
    ASSERT_EQ(client.program(0x8000, Bytes(64, 0x00)), Done);
    ASSERT_EQ(client.program(0xFFDC, Bytes(36, 0x00)), Done);
    EXPECT_EQ(client.exchange(CheckedClient::eraseFrame()), (Bytes{Done, Done, Done}));
    EXPECT_EQ(t.flash(0x8000, 64), Bytes(64, 0xFF));
    EXPECT_EQ(t.flash(0xFFDC, 36), Bytes(36, 0xFF));
    EXPECT_EQ(client.program(0x8000, Bytes(64, 0x12)), Done);
    EXPECT_EQ(t.flash(0x8000, 64), Bytes(64, 0x12));
    EXPECT_TRUE(t.violations().empty()) << texts(t.violations()) << "a row over tHV";
}

// The loader's own figures at 9600 baud: the frame's CRC at about 64
// cycles a byte, 2.2 ms of high voltage for a row, 5.1 ms for an erase.
TEST_F(CheckedLoader, AnswersComeAsLateAsTheLoadersWorkMakesThem)
{
    struct Case {
        const char* what;
        Bytes frame;
        int from;  // the answer byte whose end the time counts from; -1: the frame's
        int to;    // the answer byte whose start ends it
        double ms;
    };
    // clang-format off
    const Case cases[] = {
        {"the status of a row", CheckedClient::rowFrame(0x8000, Bytes(64, 0x00)), -1, 0, 3.5},
        {"the CRC read back after it", CheckedClient::rowFrame(0x8040, Bytes(64, 0x00)), 0, 1, 1.7},
        {"the answer to the erase", CheckedClient::eraseFrame(), -1, 0, 5.1},
        {"the CRC of a 64-byte block", CheckedClient::crcFrame(0x8000, 2, 64), 0, 1, 1.7},
        {"the next block's", CheckedClient::crcFrame(0x8000, 2, 64), 2, 3, 1.7},
    };
    // clang-format on
    const sim::Cycles byteTime = sim::CyclesPerByte;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        client.exchange(c.frame);
        const auto& got = client.lastAnswer();
        ASSERT_GT(got.size(), std::size_t(c.to));
        const sim::Cycles from = c.from < 0 ? client.lastFrameEnd() : got[std::size_t(c.from)].at;
        const double ms = sim::toSeconds(got[std::size_t(c.to)].at - byteTime - from) * 1000.0;
        EXPECT_LT(std::abs(ms - c.ms), 0.2 * c.ms) << ms << " ms";
    }
}

TEST_F(CheckedLoader, ASpeedSwitchTheLineCannotFollowFallsBackTo9600AndTheRunGoesOn)
{
    t.wire().setShortestBit(100);  // nothing faster than about 24000 baud passes
    EXPECT_FALSE(client.switchSpeed());
    EXPECT_EQ(t.wire().bitTime(), sim::CyclesPerBit);
    EXPECT_EQ(client.program(0x8000, Bytes(64, 0x12)), Done);
    EXPECT_EQ(t.flash(0x8000, 64), Bytes(64, 0x12));
    EXPECT_TRUE(t.violations().empty()) << texts(t.violations());
}

TEST_F(CheckedLoader, ASyncByteAtAnotherRateIsNotTakenAndBothGoBackTo9600)
{
    EXPECT_EQ(client.exchange({0xB0}), (Bytes{Done, Done, Done}));
    t.port().setBaudRate(57600);
    t.port().write(0x55);
    const auto got = bytesOf(host.listenFor(100 * Ms));
    EXPECT_EQ(std::count(got.begin(), got.end(), Done), 0);
    t.port().setBaudRate(9600);
    EXPECT_EQ(client.program(0x8040, Bytes(64, 0x34)), Done);
    EXPECT_EQ(t.flash(0x8040, 64), Bytes(64, 0x34));
}

// Started at main, as a host that streamed it starts it: frames only, until
// the first one answered (not a refused one) leads into the start-up, where
// the speed switch is the first byte.
TEST_F(CheckedLoader, StartedAtMainItServesTheSpeedSwitchOnlyAfterItsFirstAnsweredFrame)
{
    t.port().close();
    ASSERT_TRUE(host.open());
    host.unlock();
    for (std::size_t i = 0; i < signature().size(); ++i)
        host.write(std::uint16_t(0x0238 + i), signature()[i]);
    writeRate38400();
    host.runAt(sim::LoaderModel::Main);
    ASSERT_TRUE(t.target().programRunning());
    Bytes damaged = CheckedClient::crcFrame(0x8000, 1, 64);
    damaged.back() ^= 0x01;
    EXPECT_EQ(client.exchange(damaged), (Bytes{Damaged, Damaged, Damaged}));
    EXPECT_EQ(client.exchange({0xB0}), (Bytes{Damaged, Damaged, Damaged})) << "in main";
    EXPECT_EQ(client.exchange(startFrame()), startAnswer());
    EXPECT_TRUE(client.switchSpeed());
    const Bytes blank = Bytes{Done} + crcBytes(Bytes(64, 0xFF));
    EXPECT_EQ(client.exchange(CheckedClient::crcFrame(0x8000, 1, 64)), blank);
    EXPECT_EQ(client.exchange({0xB0}), (Bytes{Damaged, Damaged, Damaged})) << "the start-up is spent";
    EXPECT_TRUE(t.violations().empty()) << texts(t.violations());
}

// A sync that does not come leaves the hook into the start-up: the start
// frame sent again leads there, and the switch is served once more.
TEST_F(CheckedLoader, AfterASyncThatDidNotComeTheNextAnsweredFrameServesTheSwitchAgain)
{
    EXPECT_EQ(client.exchange({0xB0}), (Bytes{Done, Done, Done}));
    t.port().setBaudRate(38400);
    EXPECT_TRUE(host.listenFor(200 * Ms).empty()) << "no sync: it says nothing";
    t.port().setBaudRate(9600);
    EXPECT_EQ(client.exchange(startFrame()), startAnswer());
    EXPECT_TRUE(client.switchSpeed());
    const Bytes blank = Bytes{Done} + crcBytes(Bytes(64, 0xFF));
    EXPECT_EQ(client.exchange(CheckedClient::crcFrame(0x8000, 1, 64)), blank);
    EXPECT_TRUE(t.violations().empty()) << texts(t.violations());
}

// With bit 6 of its capabilities, every start frame leads into the start-up,
// whatever came before, and no other frame does (a query of the same bytes
// one longer is none): the switch is served again, and the end of the last
// high voltage is set the first time only.
TEST_F(CheckedLoader, WithBit6EveryStartFrameLeadsIntoTheStartUpAndKeepsTheLastHighVoltage)
{
    t.port().close();
    start(signature(0x47));
    EXPECT_TRUE(client.switchSpeed());
    EXPECT_EQ(client.program(0x8040, Bytes(64, 0x34)), Done);
    EXPECT_EQ(client.exchange({0xB0}), (Bytes{Damaged, Damaged, Damaged})) << "after a row";
    EXPECT_EQ(client.exchange(startFrame(62)), startAnswer(62));
    EXPECT_EQ(client.exchange({0xB0}), (Bytes{Damaged, Damaged, Damaged})) << "after a query ending at $0085";
    EXPECT_EQ(client.exchange(startFrame(61)), startAnswer(61));
    EXPECT_TRUE(client.switchSpeed()) << "after the start frame";
    EXPECT_EQ(client.exchange(CheckedClient::crcFrame(0x00F3, 1, 2)), Bytes{Done} + crcBytes({0x80, 0x80}));
    EXPECT_TRUE(t.violations().empty()) << texts(t.violations());
}

// The model stands for the classic image too: without the signature in RAM
// (or with a damaged one) it echoes and takes the classic frames only.
TEST_F(CheckedLoader, WithoutItsSignatureInRamItIsTheClassicLoader)
{
    Bytes damaged = signature();
    damaged[7] ^= 1;
    for (const Bytes& atSignature : {Bytes{}, damaged}) {
        t.port().close();
        t.target().clearViolations();
        start(atSignature);
        const Bytes frame = CheckedClient::crcFrame(0x8000, 1, 64);
        EXPECT_EQ(host.exchange(Bytes(frame.begin(), frame.begin() + 1)), twice({0xA4}));
        ASSERT_EQ(t.violations().size(), 1u);
        EXPECT_EQ(t.violations()[0].kind, sim::Violation::Kind::UnknownCommand);
        EXPECT_EQ(host.exchange({0x04, 0x80, 0x00, 0x00}), twice({0x04, 0x80, 0x00, 0x00}) + Bytes(64, 0xFF));
    }
}

}  // namespace
}  // namespace simtest
