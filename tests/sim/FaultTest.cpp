// Faults injected into the virtual target, as the host sees them.

#include "SimPrinters.h"
#include "TinyHost.h"

#include <gtest/gtest.h>

namespace simtest {
namespace {

using sim::EchoFault;
using sim::LineKind;

TEST(FaultList, ReadsEveryKindOfFault)
{
    std::string error;
    auto plan = sim::parseFaults(
        "drop-echo:3,corrupt-echo:4:41,stray:5,silent-after:20,fail-port:30,no-program,noise:7,flip:9,flip:12", error);
    ASSERT_TRUE(plan) << error;
    ASSERT_EQ(plan->echo.size(), 3u);
    EXPECT_EQ(plan->echo.find(3)->second.kind, EchoFault::Kind::Drop);
    EXPECT_EQ(plan->echo.find(4)->second.kind, EchoFault::Kind::Corrupt);
    EXPECT_EQ(plan->echo.find(4)->second.value, std::optional<std::uint8_t>(0x41));
    EXPECT_EQ(plan->echo.find(5)->second.kind, EchoFault::Kind::Stray);
    EXPECT_FALSE(plan->echo.find(5)->second.value);
    EXPECT_EQ(plan->silentAfter, std::optional<long>(20));
    EXPECT_EQ(plan->failPortAfter, std::optional<long>(30));
    EXPECT_TRUE(plan->flash.noProgram);
    EXPECT_EQ(plan->noiseEvery, std::optional<long>(7));
    EXPECT_EQ(plan->flipped, (std::set<long>{9, 12}));
    EXPECT_FALSE(sim::parseFaults("noise:0", error));
    const auto fast = sim::parseFaults("fast-noise:9:2B", error);
    ASSERT_TRUE(fast) << error;
    EXPECT_EQ(fast->fastNoiseEvery, std::optional<long>(9));
    EXPECT_EQ(fast->fastNoiseBit, std::optional<std::uint8_t>(43));
    EXPECT_FALSE(sim::parseFaults("fast-noise:1", error)) << "the first byte at a rate goes whole";
    EXPECT_EQ(sim::parseFaults("no-target", error)->line, LineKind::EchoOnly);
    EXPECT_EQ(sim::parseFaults("dead-line", error)->line, LineKind::Dead);
    EXPECT_EQ(sim::parseFaults("", error)->line, LineKind::Target);
}

TEST(FaultList, RefusesMalformedItemsNamingThem)
{
    const char* bad[] = {"drop",
                         "drop-echo",
                         "drop-echo:0",
                         "drop-echo:x",
                         "drop-echo:-1",
                         "corrupt-echo:2:1FF",
                         "corrupt-echo:2:zz",
                         "no-program:3",
                         "silent-after:1:2",
                         "drop-echo:1,",
                         ",",
                         "stray:2:"};
    for (const char* list : bad) {
        std::string error;
        EXPECT_FALSE(sim::parseFaults(list, error)) << list;
        EXPECT_FALSE(error.empty()) << list;
    }
    std::string error;
    sim::parseFaults("drop-echo:1,bogus:2", error);
    EXPECT_NE(error.find("bogus"), std::string::npos) << error;
}

// The security entry (eight $FF) under each fault: what comes back.
TEST(Faults, ChangeWhatTheHostReceivesDuringTheSecurityEntry)
{
    const Bytes ff2 = twice({0xFF});
    const Bytes ff = {0xFF};
    struct Case {
        const char* faults;
        Bytes expected;
    };
    // clang-format off
    const Case cases[] = {
        {"", twice(Bytes(8, 0xFF)) + Bytes{0x00}},
        {"drop-echo:3", ff2 + ff2 + ff + twice(Bytes(5, 0xFF)) + Bytes{0x00}},
        {"corrupt-echo:2:41", ff2 + Bytes{0xFF, 0x41} + twice(Bytes(6, 0xFF)) + Bytes{0x00}},
        {"corrupt-echo:8", twice(Bytes(7, 0xFF)) + Bytes{0xFF, 0x00} + Bytes{0x00}},
        {"stray:1:55", Bytes{0xFF, 0x55, 0xFF} + twice(Bytes(7, 0xFF)) + Bytes{0x00}},
        {"stray:1", Bytes{0xFF, 0x00, 0xFF} + twice(Bytes(7, 0xFF)) + Bytes{0x00}},
        {"silent-after:3", twice(Bytes(3, 0xFF)) + Bytes(5, 0xFF)},
        {"silent-after:0", Bytes(8, 0xFF)},
        {"no-target", Bytes(8, 0xFF)},
        {"dead-line", Bytes{}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faults);
        sim::InProcessTarget t;
        ASSERT_TRUE(t.setFaults(c.faults));
        TinyHost host(t);
        ASSERT_TRUE(host.open());
        EXPECT_EQ(host.unlock(), c.expected);
    }
}

TEST(Faults, AnEchoFaultStrikesOnceOverReopenings)
{
    sim::InProcessTarget t;
    t.setFaults("drop-echo:1");
    TinyHost host(t);
    ASSERT_TRUE(host.open());
    EXPECT_EQ(host.exchange({0xFF}), Bytes{0xFF});
    t.port().close();
    ASSERT_TRUE(host.open());
    EXPECT_EQ(host.unlock(), twice(Bytes(8, 0xFF)) + Bytes{0x00});
}

TEST(Faults, ADroppedEchoLeavesTheMonitorInStep)
{
    sim::InProcessTarget t;
    t.setFaults("drop-echo:9");  // the READ command byte
    TinyHost host(t);
    ASSERT_TRUE(host.open());
    host.unlock();
    EXPECT_EQ(host.exchange({0x4A, 0x00, 0x40}), Bytes{0x4A} + twice({0x00, 0x40}) + Bytes{0x40});
}

TEST(Faults, AFailedPortReportsPortErrorsFromThenOn)
{
    sim::InProcessTarget t;
    t.setFaults("fail-port:2");
    auto& port = t.port();
    ASSERT_FALSE(port.open(QStringLiteral("x")));
    EXPECT_FALSE(port.write(0xFF));
    EXPECT_FALSE(port.write(0xFF));  // the second byte still goes out ...
    auto r = port.read();            // ... but nothing can be read any more
    ASSERT_TRUE(r.error);
    EXPECT_GT(r.error->number, 8000);
    EXPECT_FALSE(r.byte);
    auto w = port.write(0xFF);
    ASSERT_TRUE(w);
    EXPECT_GT(w->number, 8000);
    EXPECT_FALSE(port.hasByte());
    // The device is gone: it does not open again until it is reconnected.
    port.close();
    auto o = port.open(QStringLiteral("x"));
    ASSERT_TRUE(o);
    EXPECT_GT(o->number, 8000);
    port.reconnect();
    EXPECT_FALSE(port.open(QStringLiteral("x")));
}

TEST(Faults, FailPortZeroFailsTheFirstWrite)
{
    sim::InProcessTarget t;
    t.setFaults("fail-port:0");
    ASSERT_FALSE(t.port().open(QStringLiteral("x")));
    auto w = t.port().write(0xFF);
    ASSERT_TRUE(w);
    EXPECT_GT(w->number, 8000);
    EXPECT_TRUE(t.hostBytes().empty());
}

}  // namespace
}  // namespace simtest
