#pragma once

#include "sim/InProcessTarget.h"
#include "sim/core/Text.h"
#include "sim/model/LoaderModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace simtest {

using sim::Cycles;

inline constexpr Cycles Ms = sim::CyclesPerSecond / 1000;

struct Got {
    Cycles at;
    std::uint8_t byte;
    bool operator==(const Got&) const = default;
};

inline void PrintTo(const Got& g, std::ostream* os) { *os << sim::hex2(g.byte) << " at " << g.at; }

using Bytes = std::vector<std::uint8_t>;

// The smallest host: writes bytes on the in-process port and collects what
// comes back, on the virtual clock.
class TinyHost {
public:
    explicit TinyHost(sim::InProcessTarget& t)
        : t_(t)
    { }

    bool open() { return !t_.port().open(QStringLiteral("vtarget")); }
    Cycles now() const { return t_.clock().now(); }

    // Receives until the line has been quiet for `quiet`.
    std::vector<Got> listen(Cycles quiet = 10 * Ms);
    // Receives for `duration`, whatever comes.
    std::vector<Got> listenFor(Cycles duration);

    // Writes each byte once the line has gone quiet after the one before
    // and returns everything received meanwhile.
    std::vector<Got> exchangeTimed(const Bytes& bytes, Cycles quiet = 10 * Ms);
    Bytes exchange(const Bytes& bytes, Cycles quiet = 10 * Ms);

    // Like the product's host: writes each byte as soon as the byte before
    // it has come back twice, adding no latency of its own. False if an
    // echo did not come within 4 seconds.
    bool sendBackToBack(const Bytes& bytes);

    // The security entry with eight $FF; returns what came back.
    Bytes unlock() { return exchange(Bytes(8, 0xFF)); }

    // The monitor commands; each returns the data bytes that followed the echoes.
    Bytes read(std::uint16_t a);
    void write(std::uint16_t a, std::uint8_t v);
    // Points the stacked PC at `pc` and sends RUN.
    void runAt(std::uint16_t pc);

private:
    sim::InProcessTarget& t_;
};

// The received bytes without their times.
Bytes bytesOf(const std::vector<Got>& got);
// What a host sees for bytes that are each echoed twice.
Bytes twice(const Bytes& bytes);
Bytes operator+(Bytes a, const Bytes& b);

// The violations a target recorded, a line each, for a test's message.
std::string texts(const sim::Violations& v);

// A test of the behavioural loader: the in-process target, unlocked, with
// the loader model started at its entry.
class LoaderModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.open());
        host.unlock();
        host.runAt(sim::LoaderModel::Entry);
        ASSERT_TRUE(t.target().programRunning());
    }

    sim::InProcessTarget t;
    TinyHost host{t};
};

}  // namespace simtest
