// The loader model's checked frames, driven on the wire by a test-side host.
#include "CheckedClient.h"

#include "link/Crc16.h"
#include "sim/LoaderModel.h"

#include <gtest/gtest.h>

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

class CheckedLoader : public LoaderModelTest {
protected:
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
                    ASSERT_EQ((*crcs)[std::size_t(r)], serial::crc16(Bytes(at, at + 64)))
                        << std::hex << first << " row " << r;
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

    CheckedClient client{t};
    Bytes image;
};

TEST_F(CheckedLoader, ThirtyTwoKilobytesAt38400ProgramAndVerifyByCrcWithNoViolation)
{
    ASSERT_TRUE(client.speedUp());
    EXPECT_EQ(t.wire().bitTime(), 64);
    programAndVerifyAll();
    expectEachRowProgrammedOnce();
    EXPECT_EQ(client.refusals(), 0);
    EXPECT_TRUE(t.violations().empty()) << texts(t.violations());
}

TEST_F(CheckedLoader, NoiseOnTheWireGetsFramesRefusedAndResentAndNoRowIsProgrammedTwice)
{
    ASSERT_TRUE(t.setFaults("noise:500"));
    ASSERT_TRUE(client.speedUp());
    programAndVerifyAll();
    expectEachRowProgrammedOnce();
    EXPECT_GT(client.refusals(), 50);
    EXPECT_TRUE(t.violations().empty()) << texts(t.violations());
}

// The loader stays silent while it receives, and a frame that it cannot
// take whole is answered "refused" once the line has been quiet for its gap.
TEST_F(CheckedLoader, DamagedFramesAreRefusedAfterTheGapAndProgramNothing)
{
    const auto cases = simtest::damagedRowFrames();
    ASSERT_EQ(client.verify(0x8000, 1)->size(), 1u);  // checked mode from here
    for (const auto& c : cases) {
        EXPECT_EQ(client.exchange(c.frame), (Bytes{Damaged, Damaged, Damaged})) << c.what;
        EXPECT_GE(client.lastAnswerDelay(), LoaderModel::Gap) << c.what;
        EXPECT_EQ(t.flash(0x8000, 64), Bytes(64, 0xFF)) << c.what;
    }
    EXPECT_EQ(client.program(0x8000, Bytes(64, 0x00)), Done);
    EXPECT_EQ(t.flash(0x8000, 64), Bytes(64, 0x00));
    EXPECT_TRUE(t.violations().empty()) << texts(t.violations());
}

TEST_F(CheckedLoader, TheAnswerCarriesTheCrcReadBackAndAFrameLeavingItsRowIsNotProgrammed)
{
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes answer = client.exchange(CheckedClient::rowFrame(0x8010, data));
    const std::uint16_t crc = serial::crc16(data);
    EXPECT_EQ(answer, (Bytes{Done, std::uint8_t(crc >> 8), std::uint8_t(crc)}));
    EXPECT_EQ(client.exchange(CheckedClient::rowFrame(0x807C, data))[0], NotARow);
    EXPECT_EQ(t.flash(0x807C, 4), Bytes(4, 0xFF));
    // The classic read still works in checked mode, its echoes included.
    const Bytes read = host.exchange({0x04, 0x80, 0x10, 0x00});
    EXPECT_EQ(Bytes(read.begin() + 8, read.begin() + 16), data);
}

TEST_F(CheckedLoader, ASpeedSwitchTheLineCannotFollowFallsBackTo9600AndTheRunGoesOn)
{
    t.wire().setShortestBit(100);  // nothing faster than about 24000 baud passes
    EXPECT_FALSE(client.speedUp());
    EXPECT_EQ(t.wire().bitTime(), sim::CyclesPerBit);
    EXPECT_EQ(client.program(0x8000, Bytes(64, 0x12)), Done);
    EXPECT_EQ(t.flash(0x8000, 64), Bytes(64, 0x12));
    EXPECT_TRUE(t.violations().empty()) << texts(t.violations());
}

TEST_F(CheckedLoader, ASyncByteAtAnotherRateIsNotTakenAndBothGoBackTo9600)
{
    EXPECT_EQ(client.exchange(CheckedClient::speedFrame()), (Bytes{Done, Done, Done}));
    t.port().setBaudRate(57600);
    t.port().write(0x55);
    const auto got = bytesOf(host.listenFor(100 * Ms));
    EXPECT_EQ(std::count(got.begin(), got.end(), Done), 0);
    t.port().setBaudRate(9600);
    EXPECT_EQ(client.program(0x8040, Bytes(64, 0x34)), Done);
    EXPECT_EQ(client.exchange(CheckedClient::speedFrame(0x02)), (Bytes{NotARow, NotARow, NotARow}));
}

}  // namespace
}  // namespace simtest
