// The behavioural fast download: the stream lands from $0085 to the end of
// RAM, through the monitor's stack, its two sums go on from what RAM holds,
// and the monitor takes over again.
#include "sim/model/BootModel.h"
#include "TinyHost.h"

#include <gtest/gtest.h>

namespace {

using simtest::Bytes;
using simtest::Ms;

class BootModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.open());
        host.unlock();
    }

    // Every streamed address gets its low byte plus `salt`; returns the two
    // sums a host expects: the plain sum and the sum of the plain sums,
    // each carry out added back in (modulo 255).
    Bytes stream(std::uint16_t entry, std::uint8_t salt)
    {
        host.runAt(entry);
        EXPECT_TRUE(t.target().programRunning());
        std::uint8_t low = t.memory().read(sim::BootModel::Sums);
        std::uint8_t high = t.memory().read(sim::BootModel::Sums + 1);
        for (int a = sim::BootModel::First; a < sim::BootModel::End; ++a) {
            const auto b = std::uint8_t(a + salt);
            low = addModulo255(low, b);
            high = addModulo255(high, low);
            t.port().write(b);
        }
        const auto got = host.listen(10 * Ms);
        EXPECT_FALSE(got.empty());
        if (!got.empty()) {
            EXPECT_EQ(got.back().byte, 0x00) << "the monitor's break";
        }
        EXPECT_FALSE(t.target().programRunning());
        return {low, high};
    }

    static std::uint8_t addModulo255(std::uint8_t a, std::uint8_t b)
    {
        const int sum = a + b;
        return std::uint8_t(sum > 0xFF ? sum - 0xFF : sum);
    }

    Bytes sums() { return simtest::operator+(host.read(sim::BootModel::Sums), host.read(sim::BootModel::Sums + 1)); }

    sim::InProcessTarget t;
    simtest::TinyHost host{t};
};

TEST_F(BootModelTest, StoresTheStreamThroughTheMonitorsStackAndKeepsBothSums)
{
    host.write(sim::BootModel::Sums, 0x00);
    host.write(sim::BootModel::Sums + 1, 0x00);
    const Bytes expected = stream(sim::BootModel::Entry, 0x11);
    EXPECT_EQ(sums(), expected);
    EXPECT_EQ(t.memory().read(0x0085), 0x85 + 0x11);
    EXPECT_EQ(t.memory().read(0x00F0), std::uint8_t(0xF0 + 0x11));
    EXPECT_EQ(t.memory().read(0x023F), 0x3F + 0x11);
    EXPECT_TRUE(t.violations().empty()) << simtest::texts(t.violations());
}

TEST_F(BootModelTest, ARetryPastTheConfigWriteGoesOnFromTheSumsInRam)
{
    host.write(sim::BootModel::Sums, 0x12);
    host.write(sim::BootModel::Sums + 1, 0x34);
    const Bytes expected = stream(sim::BootModel::Again, 0x00);
    // The monitor takes commands again: the READs of the sums.
    EXPECT_EQ(sums(), expected);
}

}  // namespace
