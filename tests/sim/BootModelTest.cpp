// The behavioural fast download: the stream lands around the monitor's
// stack, its sum is checked, and the monitor takes over again.
#include "sim/BootModel.h"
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

    // Every streamed address gets its low byte plus `salt`; `sumOff` is
    // added to the sum the host sends.
    void stream(std::uint8_t salt, int sumOff = 0)
    {
        host.runAt(sim::BootModel::Entry);
        ASSERT_TRUE(t.target().programRunning());
        Bytes bytes;
        for (int a = sim::BootModel::First; a < sim::BootModel::End; a = a == 0x00EF ? 0x0100 : a + 1)
            bytes.push_back(std::uint8_t(a + salt));
        unsigned sum = sumOff;
        for (std::uint8_t b : bytes)
            sum += b;
        bytes.push_back(std::uint8_t(sum >> 8));
        bytes.push_back(std::uint8_t(sum));
        for (std::uint8_t b : bytes)
            t.port().write(b);
        const auto got = host.listen(10 * Ms);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().byte, 0x00) << "the monitor's break";
        EXPECT_FALSE(t.target().programRunning());
    }

    sim::InProcessTarget t;
    simtest::TinyHost host{t};
};

TEST_F(BootModelTest, StoresTheStreamAroundTheMonitorsStackAndLeavesItsFlagClear)
{
    stream(0x11);
    EXPECT_EQ(host.read(sim::BootModel::Flag), Bytes{0x00});
    EXPECT_EQ(t.memory().read(0x0094), 0x94 + 0x11);
    EXPECT_EQ(t.memory().read(0x00EF), std::uint8_t(0xEF + 0x11));
    EXPECT_EQ(t.memory().read(0x0100), 0x11);
    EXPECT_EQ(t.memory().read(0x023F), 0x3F + 0x11);
    // The monitor goes on: the loader runs from the frame the SWI left.
    host.runAt(sim::LoaderModel::Entry);
    EXPECT_TRUE(t.target().programRunning());
    EXPECT_TRUE(t.violations().empty()) << simtest::texts(t.violations());
}

TEST_F(BootModelTest, ASumThatDiffersSetsTheFlag)
{
    stream(0x00, 1);
    EXPECT_EQ(host.read(sim::BootModel::Flag), Bytes{0x01});
}

}  // namespace
