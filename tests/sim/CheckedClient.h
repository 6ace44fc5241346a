#pragma once

#include "TinyHost.h"

#include <cstdint>
#include <optional>

namespace simtest {

// A test-side host of the loader's checked frames (docs/loader-protocol.md):
// writes a whole frame at once, takes the line echo of each byte and the
// answer after it, and resends a refused row frame.
class CheckedClient {
public:
    explicit CheckedClient(sim::InProcessTarget& t)
        : t_(t)
        , host_(t)
    { }

    static Bytes rowFrame(std::uint16_t address, const Bytes& data);
    static Bytes verifyFrame(std::uint16_t address, std::uint8_t rows);
    static Bytes speedFrame(std::uint8_t rate = 0x01);

    // Sends `frame` and returns what came after its line echoes, once the
    // line has been quiet for 10 ms (longer than the loader's gap).
    Bytes exchange(const Bytes& frame);
    // The time from the end of the frame's last byte to the first answer byte.
    sim::Cycles lastAnswerDelay() const { return answerDelay_; }

    // Programs one row frame, resending it while it is refused (at most
    // three times more); returns the final answer's status.
    std::uint8_t program(std::uint16_t address, const Bytes& data);
    int refusals() const { return refusals_; }

    // The CRC of each of `rows` rows from `address`, or nothing.
    std::optional<std::vector<std::uint16_t>> verify(std::uint16_t address, int rows);

    // The switch to 38400 baud; false when both are back at 9600.
    bool speedUp();

private:
    sim::InProcessTarget& t_;
    TinyHost host_;
    sim::Cycles answerDelay_ = 0;
    int refusals_ = 0;
};

// Row frames that a checked loader must refuse, each with what is wrong with it.
struct DamagedFrame {
    const char* what;
    Bytes frame;
};
std::vector<DamagedFrame> damagedRowFrames();

}  // namespace simtest
