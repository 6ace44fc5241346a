// The target's clock as users give it, and what the bus and the monitor's
// line make of it.
#include "part/Clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct Written {
    const char* text;
    std::optional<long> hz;
};

TEST(Frequency, IsReadAsUsersWriteIt)
{
    const Written cases[] = {
        {"4.9152M", 4'915'200},       {"8M", 8'000'000},
        {"8000000", 8'000'000},       {"7.3728 MHz", 7'372'800},
        {"4000k", 4'000'000},         {"16mhz", 16'000'000},
        {" 2M ", 2'000'000},          {"9830400Hz", 9'830'400},
        {"", std::nullopt},           {"M", std::nullopt},
        {"8 G", std::nullopt},        {"-8M", std::nullopt},
        {"0", std::nullopt},          {"1.5", std::nullopt},
        {"2G", std::nullopt},         {"8M8", std::nullopt},
        {"1.0000001M", std::nullopt}, {"99999999999999999999", std::nullopt},
        {"4..9M", std::nullopt},      {"4000kHz", 4'000'000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(part::parseFrequency(c.text), c.hz) << '"' << c.text << '"';
}

TEST(TargetClock, TheMonitorsLineIsTheBusOver256AtEitherDivide)
{
    const part::TargetClock cases[] = {{4'915'200, 512}, {9'830'400, 1024}, {8'000'000, 512}, {16'000'000, 1024}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.busHz() / 256, c.monitorBaud()) << c.oscHz << '/' << c.divide;
    EXPECT_TRUE(part::StandardClock.standardBus());
    EXPECT_EQ(part::StandardClock.monitorPortBaud(), part::Gp32.monitorBaud);
    EXPECT_TRUE((part::TargetClock{9'830'400, 1024}.standardBus()));
    EXPECT_FALSE((part::TargetClock{8'000'000, 512}.standardBus()));
    EXPECT_EQ((part::TargetClock{8'000'000, 512}.monitorPortBaud()), 15625);
}

}  // namespace
