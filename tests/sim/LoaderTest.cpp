// The behavioural flash loader, started through the monitor at $00A8.

#include "SimPrinters.h"
#include "TinyHost.h"

#include "sim/model/LoaderModel.h"

#include <gtest/gtest.h>

namespace simtest {
namespace {

using sim::LoaderModel;
using sim::Violation;

Bytes rowOf(std::uint8_t v, std::size_t n = 64) { return Bytes(n, v); }

Bytes frame(const Bytes& header, const Bytes& data = {}) { return header + data; }

class LoaderTest : public LoaderModelTest {
protected:
    // The bytes after the echoes of a frame.
    Bytes reply(const Bytes& sent, const Bytes& got)
    {
        const auto echoes = std::ptrdiff_t(2 * sent.size());
        const auto size = std::ptrdiff_t(got.size());
        EXPECT_EQ(Bytes(got.begin(), got.begin() + std::min(echoes, size)), twice(sent));
        return size > echoes ? Bytes(got.begin() + echoes, got.end()) : Bytes{};
    }
};

TEST_F(LoaderTest, ReadModeEchoesTheFrameAndReturns64BytesFromTheAddress)
{
    Bytes content;
    for (int i = 0; i < 70; ++i)
        content.push_back(std::uint8_t(i));
    t.setFlash(0x8040, content);
    const Bytes sent{0x04, 0x80, 0x40, 0x00};
    EXPECT_EQ(reply(sent, host.exchange(sent)), Bytes(content.begin(), content.begin() + 64));
    EXPECT_TRUE(t.violations().empty());
}

TEST_F(LoaderTest, EraseModeErasesAllFlashThenReplies)
{
    t.setFlash(0x8000, rowOf(0x00));
    t.setFlash(0xFFC0, rowOf(0x00));
    const Bytes sent{0x04, 0x80, 0x00, 0x80};
    auto got = host.exchangeTimed(sent, 100 * Ms);
    const Bytes data = reply(sent, bytesOf(got));
    EXPECT_EQ(data, rowOf(0xFF));
    for (std::uint32_t a = 0x8000; a <= 0xFFFF; ++a)
        ASSERT_EQ(t.flash(std::uint16_t(a)), 0xFF) << std::hex << a;
    // The first reply byte waits for the erase.
    EXPECT_GE(got[8].at - got[7].at, LoaderModel::MassEraseTime);
}

TEST_F(LoaderTest, ProgrammingARowAndsTheDataIntoTheFlash)
{
    t.setFlash(0x8040, rowOf(0xF0));
    const Bytes sent = frame({0x44, 0x80, 0x40, 0x40}, rowOf(0x3C));
    EXPECT_EQ(reply(sent, host.exchange(sent)).size(), 64u);
    EXPECT_EQ(t.flash(0x8040, 64), rowOf(0x30));
    EXPECT_EQ(t.flash(0x8080), 0xFF);
    EXPECT_TRUE(t.violations().empty());
}

TEST_F(LoaderTest, TheVectorBlockIsProgrammedWithoutAReply)
{
    Bytes vectors;
    for (int i = 0; i < 36; ++i)
        vectors.push_back(std::uint8_t(0x80 + i));
    const Bytes sent = frame({0x28, 0xFF, 0xDC, 0x24}, vectors);
    EXPECT_EQ(reply(sent, host.exchange(sent)), Bytes{});
    EXPECT_EQ(t.flash(0xFFDC, 36), vectors);
    EXPECT_EQ(t.flash(0xFFDB), 0xFF);
    // A command straight after it is echoed once programming is done.
    const Bytes next{0x04, 0xFF, 0xC0, 0x00};
    EXPECT_EQ(reply(next, host.exchange(next)).size(), 64u);
    EXPECT_TRUE(t.violations().empty());
}

TEST_F(LoaderTest, NoProgramFaultRepliesToRowsButLeavesFlashErased)
{
    t.setFaults("no-program");
    t.port().close();  // the loader takes its faults when it starts
    SetUp();
    const Bytes sent = frame({0x44, 0x80, 0x00, 0x40}, rowOf(0x00));
    EXPECT_EQ(reply(sent, host.exchange(sent)).size(), 64u);
    EXPECT_EQ(t.flash(0x8000, 64), rowOf(0xFF));
}

TEST_F(LoaderTest, ALockedDeviceReadsGarbageButCanBeErased)
{
    t.port().close();
    t.setSecurityBytes({1, 2, 3, 4, 5, 6, 7, 8});
    t.setFlash(0x8000, rowOf(0x00));
    SetUp();
    const Bytes read{0x04, 0x80, 0x00, 0x00};
    EXPECT_EQ(reply(read, host.exchange(read)), rowOf(sim::LockedFlashRead));
    host.exchange({0x04, 0x80, 0x00, 0x80}, 100 * Ms);
    EXPECT_EQ(t.flash(0x8000, 64), rowOf(0xFF));
}

// Each breach is recorded once, with its kind and the byte that showed it.
TEST_F(LoaderTest, ProtocolBreachesAreRecorded)
{
    struct Case {
        const char* name;
        std::function<void(TinyHost&)> host;
        Violation::Kind kind;
        std::uint8_t byte;
    };
    // clang-format off
    const Case cases[] = {
        {"a byte while the reply is going out",
         [](TinyHost& h) {
             h.exchange({0x04, 0x80, 0x00});
             h.exchange({0x00}, 0);
             h.listenFor(20 * Ms);  // 64 reply bytes take about 80 ms
             h.exchange({0x04}, 100 * Ms);
         },
         Violation::Kind::ByteWhileSending, 0x04},
        {"a frame given up and followed by another",
         [](TinyHost& h) {
             h.exchange(frame({0x44, 0x80, 0x00, 0x40}, rowOf(0xAA, 10)));
             h.listen(5000 * Ms);
             h.exchange({0x04});
         },
         Violation::Kind::FrameCutOff, 0x04},
        {"an unknown command", [](TinyHost& h) { h.exchange({0x99}); }, Violation::Kind::UnknownCommand, 0x99},
        {"a row that is not row-aligned",
         [](TinyHost& h) { h.exchange(frame({0x44, 0x80, 0x01, 0x40}, rowOf(0xFF))); }, Violation::Kind::BadFrame,
         0x40},
        {"a read with an unknown mode", [](TinyHost& h) { h.exchange({0x04, 0x80, 0x00, 0x55}); },
         Violation::Kind::BadFrame, 0x55},
        {"a vector block elsewhere",
         [](TinyHost& h) { h.exchange(frame({0x28, 0xFF, 0xC0, 0x24}, rowOf(0xFF, 36))); }, Violation::Kind::BadFrame,
         0x24},
        // One programming keeps a row under high voltage for about 2.2 ms,
        // a second one before an erase takes it past tHV (4 ms).
        {"a row programmed twice without an erase",
         [](TinyHost& h) {
             h.exchange(frame({0x44, 0x80, 0x40, 0x40}, rowOf(0x0F)));
             h.exchange(frame({0x44, 0x80, 0x40, 0x40}, rowOf(0x0F)));
         },
         Violation::Kind::FlashRule, 0x00},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        t.target().clearViolations();
        c.host(host);
        ASSERT_EQ(t.violations().size(), 1u) << texts(t.violations());
        EXPECT_EQ(t.violations()[0].kind, c.kind) << t.violations()[0].text;
        EXPECT_EQ(t.violations()[0].byte, c.byte);
        host.listen(2000 * Ms);
        t.port().close();
        SetUp();
    }
}

TEST_F(LoaderTest, AnUnknownCommandIsEchoedOnce) { EXPECT_EQ(host.exchange({0x99}), twice({0x99})); }

}  // namespace
}  // namespace simtest
