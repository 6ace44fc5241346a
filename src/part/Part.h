#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// What the tool knows of a chip of the family, as data: its memories, the
// registers the loaders and the monitor use, the monitor's line and the flash
// times. Parts holds one row per chip; everything above reads its row instead
// of restating the numbers.
namespace part {

// An address range, both ends included.
struct Range {
    std::uint16_t first;
    std::uint16_t last;

    constexpr bool holds(std::int64_t a) const { return a >= first && a <= last; }
    constexpr int size() const { return last - first + 1; }
};

// The data sheet's FLASH memory characteristics, in microseconds.
struct FlashTimes {
    long tNVS;      // PGM/ERASE to HVEN setup time, min
    long tPGS;      // program hold time, min
    long tPROG;     // program time, min
    long tPROGMax;  // program time, max
    long tNVH;      // high-voltage hold time, min
    long tNVHL;     // high-voltage hold time after a mass erase, min
    long tERASE;    // page erase time, min
    long tMERASE;   // mass erase time, min
    long tRCV;      // return to read time, min
    long tHVMax;    // cumulative high voltage on one row, max
};

// How the host programs a part: through its RAM loaders (firmware/), or
// through the flash routines of its monitor ROM.
enum class Method { Loader, Rom };

struct Part {
    std::string_view name;       // the maker's, as in its data sheet
    std::string_view shortName;  // the data sheets' short name: "GP32"
    Method method;

    // The memory map.
    Range io;  // I/O registers
    Range ram;
    Range userFlash;      // the flash below the registers
    Range registers;      // SIM, break and flash registers
    Range rom;            // the monitor ROM
    std::uint16_t flbpr;  // the flash block protect register, a flash byte
    Range vectors;        // the flash vectors, the last of the flash
    Range security;       // the eight bytes the monitor compares at entry

    // The flash image: the window the host holds a picture of, the row the
    // loaders program and erase by, and the part of the last row's window
    // that no programming writes (below the vectors, where there is no flash).
    Range imageWindow;
    int rowSize;
    int pageSize;  // what a page erase takes
    Range unprogrammed;

    // The registers the loaders write.
    std::uint16_t pta;      // port A data: bit 0 is the monitor's line
    std::uint16_t ddra;     // port A direction
    std::uint16_t config1;  // configuration register 1
    std::uint16_t flcr;     // FLASH control register
    std::uint16_t copctl;   // a write clears the COP counter

    // The monitor.
    Range monitorStack;               // RAM the monitor's stack takes at entry
    std::uint16_t resetStackPointer;  // SP after the monitor's entry
    std::uint16_t securityStatus;     // where the monitor notes the security check
    std::uint8_t securityOkBit;       // set there when the security bytes matched
    long busHz;                       // the bus in monitor mode at the standard clock
    long busMaxHz;                    // the fastest bus the part runs at
    int monitorBaud;                  // the monitor's line at that clock

    FlashTimes flash;
};

inline constexpr std::array<Part, 1> Parts{{
    {
        .name = "MC68HC908GP32",
        .shortName = "GP32",
        .method = Method::Loader,
        .io = {0x0000, 0x003F},
        .ram = {0x0040, 0x023F},
        .userFlash = {0x8000, 0xFDFF},
        .registers = {0xFE00, 0xFE0F},
        .rom = {0xFE20, 0xFF52},
        .flbpr = 0xFF7E,
        .vectors = {0xFFDC, 0xFFFF},
        .security = {0xFFF6, 0xFFFD},
        .imageWindow = {0x8000, 0xFFFF},
        .rowSize = 64,
        .pageSize = 128,
        .unprogrammed = {0xFFC0, 0xFFDB},
        .pta = 0x0000,
        .ddra = 0x0004,
        .config1 = 0x001F,
        .flcr = 0xFE08,
        .copctl = 0xFFFF,
        .monitorStack = {0x00F0, 0x00FF},
        .resetStackPointer = 0x00F9,
        .securityStatus = 0x0040,
        .securityOkBit = 0x40,
        .busHz = 2457600,
        // The fastest bus: 8 MHz, the limit the tool kept before as the GP32's
        // (gp32-facts.md: "the bus may not exceed 8 MHz"); the maker's HC08G
        // family page (nxp.com/products/HC08G): "Up to 8-MHz internal bus
        // frequency". The GP32 data sheet's own operating-frequency table was
        // not reached to cite.
        .busMaxHz = 8'000'000,
        .monitorBaud = 9600,
        .flash = {.tNVS = 10,
                  .tPGS = 5,
                  .tPROG = 30,
                  .tPROGMax = 40,
                  .tNVH = 5,
                  .tNVHL = 100,
                  .tERASE = 1000,
                  .tMERASE = 4000,
                  .tRCV = 1,
                  .tHVMax = 4000},
    },
}};

// Where a load file may put data on `p`, in address order: the user
// flash, FLBPR and the vectors, its flash inside the image window.
constexpr std::array<Range, 3> loadRanges(const Part& p) { return {{p.userFlash, {p.flbpr, p.flbpr}, p.vectors}}; }

// The GP32, and the part chosen when none is named.
inline constexpr const Part& Gp32 = Parts[0];
inline constexpr const Part& DefaultPart = Gp32;

namespace detail {

constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

constexpr bool sameLetters(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
}

}  // namespace detail

// The part that `name` names: its full name or its short name, in any
// case, also without the maker's prefix ("68HC908GP32", "HC908GP32",
// "gp32"). Nothing for any other.
constexpr const Part* findPart(std::string_view name)
{
    for (const Part& p : Parts) {
        for (std::string_view prefix : {"", "MC", "MC68"}) {
            const std::string_view full = p.name.substr(prefix.size());
            if (detail::sameLetters(p.name.substr(0, prefix.size()), prefix) && detail::sameLetters(name, full))
                return &p;
        }
        if (detail::sameLetters(name, p.shortName))
            return &p;
    }
    return nullptr;
}

// "loader" or "rom", as the part list names the methods.
constexpr std::string_view methodName(Method m) { return m == Method::Loader ? "loader" : "rom"; }

}  // namespace part
