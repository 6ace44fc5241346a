/*
 * Lets the loader operations run against a port whose replies a test can cut short. Each byte
 * written passes through answer(), which returns its echoes and collects it in frame_; the byte
 * that completes a frame also brings the reply, limited to replyBytes. The members must keep their
 * order, because the port is built on the clock and the session on the port, clock and settings.
 */
#pragma once

#include "LogText.h"
#include "ScriptedPort.h"
#include "SessionFixture.h"
#include "loader/Operations.h"
#include "session/Session.h"

namespace testing_support {

// A loader on a scripted port that answers every frame with both echoes and
// then the first `replyBytes` bytes of its reply (flash content), for the
// replies that stop half-way.
class ScriptedLoaderTest : public ::testing::Test, public testing_support::ProgrammingRun {
protected:
    ScriptedLoaderTest()
    {
        flash.fill(0xFF);
        port.answer = [this](int b) { return answer(b); };
        s.log().setClock([] { return QDateTime(QDate(2024, 12, 21), QTime(9, 5, 3)); });
        // No connection is made here, so the button gets the text it has while the port is open.
        s.setText(session::Text::btnComm, QStringLiteral("Close Com"));
    }

    void click(void (*op)(session::Session&))
    {
        ASSERT_TRUE(s.runExclusive([&] { op(s); }));
    }
    void programNow() { programOn(s); }
    QStringList logged() const { return messages(s.log()); }

    std::array<std::uint8_t, 0x10000> flash{};
    // Read when the last byte of a frame arrives, so a test may still change it while the frame is
    // going out.
    int replyBytes = 64;

    sim::VirtualClock clock;
    ScriptedPort port{clock};
    MemorySettings settings;
    session::Session s{port, clock, settings};

private:
    std::vector<ScriptedPort::Arrival> answer(int b)
    {
        auto out = ScriptedPort::bothEchoes(b);
        frame_.push_back(b);
        // An erase frame also begins with $04 and lands here: it gets the flash bytes as its
        // reply, and flash is not changed.
        if (frame_.size() == 4 && frame_[0] == 0x04) {
            const int address = frame_[1] << 8 | frame_[2];
            // The reply bytes are timed one byte time apart, starting at three, which puts them in
            // order. The mask wraps an address past $FFFF to 0.
            for (int i = 0; i < replyBytes; ++i)
                out.push_back({sim::Cycles(3 + i) * sim::CyclesPerByte, flash[std::size_t((address + i) & 0xFFFF)]});
            frame_.clear();
        } else if (frame_.size() == 68 && frame_[0] == 0x44) {
            for (int i = 0; i < replyBytes; ++i)
                out.push_back({sim::Cycles(3 + i) * sim::CyclesPerByte, 0x00});
            frame_.clear();
        } else if (frame_.size() == 40 && frame_[0] == 0x28) {
            // The vector frame gets no reply beyond its echoes, but frame_ must be emptied or the
            // next command would not be recognised.
            frame_.clear();
        }
        return out;
    }
    std::vector<int> frame_;
};

}  // namespace testing_support
