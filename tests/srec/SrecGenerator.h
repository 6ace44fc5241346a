#pragma once

#include <cstdint>
#include <string>

// Writes random, well-formed S-record files over the flash of $8000-$FFFF: an S0 header, S1 records
// of 1 to 64 data bytes at random addresses (out of order, overlapping, some repeated,
// each address given one value however often it recurs), an S9 end, correct
// checksums. The same seed always gives the same file.
struct GeneratedFile {
    std::string text;    // line ends CR LF, LF, CR or a mix of them
    std::string lfText;  // the same records ended by LF alone
    bool hasLoneCr = false;
};

GeneratedFile generateSrecFile(std::uint32_t seed);
