// The query of where the checked loader's last high voltage ended: asked in
// two forms (one block of two bytes, two blocks of one), trusted only when
// both answers stand their check and agree, on the virtual clock.
#include "ScriptedPort.h"
#include "SessionFixture.h"
#include "link/Crc16.h"
#include "loader/CheckedFrames.h"
#include "session/Session.h"
#include "sim/VirtualClock.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>

namespace {

using testing_support::ScriptedPort;

// The loader's RAM there: its last high voltage ended at $8040.
constexpr std::uint8_t EndHigh = 0x80;
constexpr std::uint8_t EndLow = 0x40;

std::uint16_t crcOf(std::initializer_list<std::uint8_t> bytes)
{
    const std::vector<std::uint8_t> v(bytes);
    return serial::crc16(v);
}

// A CRC that no single byte gives: a one-byte block damaged on its way.
std::uint16_t noByteCrc(std::uint16_t near)
{
    std::uint16_t v = near ^ 0x0100;
    while (serial::crc16Byte(v))
        ++v;
    return v;
}

// The CRCs one pair of queries is answered with.
struct Answers {
    std::uint16_t pair;  // of the two bytes as one block
    std::uint16_t high;  // of each byte as a block of its own
    std::uint16_t low;
};

const Answers Sound{crcOf({EndHigh, EndLow}), crcOf({EndHigh}), crcOf({EndLow})};

// A checked loader on a scripted port: each frame byte comes back once (the
// line's echo); each state query is answered with the next CRCs in line.
class StateQuery {
public:
    explicit StateQuery(std::deque<Answers> answers)
        : answers_(std::move(answers))
    {
        port.answer = [this](int b) { return take(b); };
    }

    std::optional<std::uint16_t> ask()
    {
        std::optional<std::uint16_t> end;
        s.runExclusive([&] { end = loader::checked::highVoltageEnd(s); });
        return end;
    }

    sim::VirtualClock clock;
    ScriptedPort port{clock};
    testing_support::MemorySettings settings;
    session::Session s{port, clock, settings};

private:
    std::vector<ScriptedPort::Arrival> take(int b)
    {
        std::vector<ScriptedPort::Arrival> out = {{sim::CyclesPerByte, b}};
        frame_.push_back(std::uint8_t(b));
        if (frame_.size() < 4 || frame_.size() < std::size_t(4 + frame_[3] + 2))
            return out;
        const bool pairForm = frame_[4] == 1;  // blocks
        frame_.clear();
        if (answers_.empty())
            return out;  // nothing more to say: the query goes unanswered
        const Answers a = answers_.front();
        std::vector<std::uint16_t> crcs
            = pairForm ? std::vector<std::uint16_t>{a.pair} : std::vector<std::uint16_t>{a.high, a.low};
        if (!pairForm)
            answers_.pop_front();
        sim::Cycles at = 2 * sim::CyclesPerByte;
        out.push_back({at, loader::checked::Status::Done});
        for (std::uint16_t crc : crcs) {
            out.push_back({at += sim::CyclesPerByte, crc >> 8});
            out.push_back({at += sim::CyclesPerByte, crc & 0xFF});
        }
        return out;
    }

    std::deque<Answers> answers_;
    std::vector<std::uint8_t> frame_;
};

TEST(CheckedStateQuery, ADamagedAnswerInEitherFormIsAskedAgainNeverTrusted)
{
    const Answers pairDamaged{crcOf({EndHigh ^ 0x01, EndLow}), Sound.high, Sound.low};
    const Answers highDamaged{Sound.pair, noByteCrc(Sound.high), Sound.low};
    const Answers lowDamaged{Sound.pair, Sound.high, noByteCrc(Sound.low)};
    const Answers singlesDamaged{Sound.pair, noByteCrc(Sound.high), noByteCrc(Sound.low)};
    // Both single bytes come back as other bytes' CRCs, the same way.
    const Answers singlesDisagree{Sound.pair, crcOf({EndHigh ^ 0x10}), crcOf({EndLow ^ 0x10})};
    struct Case {
        const char* name;
        std::deque<Answers> answers;
        std::optional<std::uint16_t> end;
        int damaged;  // "came back damaged" lines
    };
    // clang-format off
    const Case cases[] = {
        {"sound", {Sound}, 0x8040, 0},
        {"the pair damaged, then sound", {pairDamaged, Sound}, 0x8040, 1},
        {"the high byte damaged, then sound", {highDamaged, Sound}, 0x8040, 1},
        {"the low byte damaged, then sound", {lowDamaged, Sound}, 0x8040, 1},
        {"both bytes damaged, then sound", {singlesDamaged, Sound}, 0x8040, 1},
        {"the bytes other bytes, then sound", {singlesDisagree, Sound}, 0x8040, 1},
        {"damaged twice", {pairDamaged, highDamaged, Sound}, std::nullopt, 2},
        {"the low byte damaged twice", {lowDamaged, lowDamaged, Sound}, std::nullopt, 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateQuery loader(c.answers);
        EXPECT_EQ(loader.ask(), c.end);
        EXPECT_EQ(testing_support::messages(loader.s.log()).count("The loader's state came back damaged, asked again"),
                  c.damaged);
    }
}

}  // namespace
