#pragma once

#include "loader/FastDownload.h"
#include "loader/FastRates.h"

#include <cstdint>
#include <vector>

namespace serial {
class ByteExchange;
}

// The stream into the checked loader's fast download (firmware/boot.asm)
// and the way back to the monitor after it: at the monitor's rate for a
// fast download that does not take a rate, at one the host chose for one
// that does.
namespace loader {

// A rate the stream goes at, and the port's rate for it.
struct StreamAt {
    FastRate rate;
    int baud;
};

// The stream's rates: each of `rates` that the port makes, then the
// monitor's.
std::vector<StreamAt> streamRates(Session& s, const std::vector<FastRate>& rates);

// The fast download's counts for `at`, as the monitor writes them.
RamImage countsFor(const StreamAt& at);

// The stream at the monitor's rate, then the monitor's break. A fast
// download that missed bytes still waits for them: $00 bytes one at a
// time until the break comes. A failed port ends it at once: it does not
// come back by trying again. True once the break came.
bool sendStream(serial::ByteExchange& x, const std::vector<std::uint8_t>& bytes);

// The stream at `at`'s rate, then the last byte at the monitor's, then the
// monitor's break. A fast download that missed bytes still waits for them
// and takes the last byte for some: the last byte once more, alone (with
// the break lost, the monitor takes commands and echoes it), then $FF
// bytes in chunks, each followed by the last byte, until the break or that
// echo comes. A failed port, or one that cannot make the rate, ends it at
// once. True once the break (or that echo) came.
bool sendReleased(Session& s, const std::vector<std::uint8_t>& bytes, const StreamAt& at);

}  // namespace loader
