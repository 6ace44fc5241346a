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

    // `cmd hi lo n d1..dn` and its CRC.
    static Bytes frame(std::uint8_t command, std::uint16_t address, const Bytes& bytes);
    static Bytes rowFrame(std::uint16_t address, const Bytes& data) { return frame(0xA1, address, data); }
    static Bytes eraseFrame() { return frame(0xA2, 0xFF7E, {0x00}); }
    static Bytes crcFrame(std::uint16_t address, std::uint8_t blocks, std::uint8_t size)
    {
        return frame(0xA4, address, {blocks, size});
    }

    // Sends `frame` and returns what came after its line echoes, once the
    // line has been quiet for 10 ms (longer than the loader's gap). After a
    // refusal the port follows the loader to 9600.
    Bytes exchange(const Bytes& frame);
    // The time from the end of the frame's last byte to the first answer byte.
    sim::Cycles lastAnswerDelay() const { return answerDelay_; }
    // The answer's bytes with the times they came, and when the frame ended.
    const std::vector<Got>& lastAnswer() const { return answer_; }
    sim::Cycles lastFrameEnd() const { return frameEnd_; }

    // Programs one row frame, resending it while it is refused (at most
    // three times more); returns the final answer's status.
    std::uint8_t program(std::uint16_t address, const Bytes& data);
    int refusals() const { return refusals_; }

    // The CRC of each of `blocks` blocks of `size` bytes from `address`
    // (0 for 256 in either), or nothing.
    std::optional<std::vector<std::uint16_t>> crcs(std::uint16_t address, int blocks, int size);
    // The CRC of each of `rows` rows from `address`, or nothing.
    std::optional<std::vector<std::uint16_t>> verify(std::uint16_t address, int rows)
    {
        return crcs(address, rows, 64);
    }

    // The switch to 38400 baud as the first byte after the start: $B0, then
    // the sync; false when both are back at 9600.
    bool switchSpeed();

private:
    bool syncAt38400();

    sim::InProcessTarget& t_;
    TinyHost host_;
    sim::Cycles answerDelay_ = 0;
    sim::Cycles frameEnd_ = 0;
    std::vector<Got> answer_;
    int refusals_ = 0;
};

// Row frames that a checked loader must refuse, each with what is wrong with it.
struct DamagedFrame {
    const char* what;
    Bytes frame;
};
std::vector<DamagedFrame> damagedRowFrames();

}  // namespace simtest
