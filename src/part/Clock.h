#pragma once

#include "part/Part.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

// The target's clock: the frequency on OSC1 and the monitor's divide, which
// PTC3 selects at the monitor's entry (low: 512, high: 1024). The bus runs at
// OSC1 / 2 or OSC1 / 4, and the monitor's line at OSC1 / divide, which is
// always the bus / 256: a bit is 256 bus cycles at every clock.
namespace part {

struct TargetClock {
    long oscHz = 4'915'200;
    int divide = 512;

    constexpr double busHz() const { return double(oscHz) / (divide == 1024 ? 4 : 2); }
    constexpr double monitorBaud() const { return double(oscHz) / divide; }
    // The rate a port is set to for the monitor's line.
    long monitorPortBaud() const { return std::lround(monitorBaud()); }
    // The clock the loaders' built-in delay counts were made for.
    constexpr bool standardBus() const { return busHz() == double(Gp32.busHz); }

    friend constexpr bool operator==(const TargetClock&, const TargetClock&) = default;
};

inline constexpr TargetClock StandardClock{};

namespace detail {

inline std::string_view trimBlanks(std::string_view t)
{
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
        t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
        t.remove_suffix(1);
    return t;
}

// A decimal number at the front of a text, "8" or "4.9152": its whole part,
// the digits of its fraction over `scale` (10 to their count), and the
// characters it took.
struct Decimal {
    long long whole = 0;
    long long fraction = 0;
    long long scale = 1;
    std::size_t used = 0;
};

// Nothing without a digit, and for more than a billion or more than nine
// digits of fraction.
inline std::optional<Decimal> readDecimal(std::string_view text)
{
    Decimal d;
    const auto digitAt = [&text](std::size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
    bool digits = false;
    for (; digitAt(d.used); ++d.used) {
        d.whole = d.whole * 10 + (text[d.used] - '0');
        digits = true;
        if (d.whole > 1'000'000'000)
            return std::nullopt;
    }
    if (d.used < text.size() && text[d.used] == '.') {
        for (++d.used; digitAt(d.used); ++d.used) {
            if (d.scale >= 1'000'000'000)
                return std::nullopt;
            d.fraction = d.fraction * 10 + (text[d.used] - '0');
            d.scale *= 10;
            digits = true;
        }
    }
    return digits ? std::optional(d) : std::nullopt;
}

// The factor of a unit, "Hz", "k", "kHz", "M" or "MHz" in any case, or of
// none.
inline std::optional<long long> unitFactor(std::string_view unit)
{
    struct Unit {
        std::string_view name;
        long long factor;
    };
    static constexpr Unit Units[]
        = {{"", 1}, {"hz", 1}, {"k", 1'000}, {"khz", 1'000}, {"m", 1'000'000}, {"mhz", 1'000'000}};
    const auto sameLetter = [](char c, char lower) { return c == lower || c == lower - 'a' + 'A'; };
    for (const Unit& u : Units)
        if (std::equal(unit.begin(), unit.end(), u.name.begin(), u.name.end(), sameLetter))
            return u.factor;
    return std::nullopt;
}

}  // namespace detail

// Reads a frequency as users write it: "4.9152M", "8M", "8MHz", "4000k",
// "8000000" (Hz), "7.3728 MHz". Nothing for anything else, for a value
// that is not positive or above 1 GHz, and for fractions of a hertz.
inline std::optional<long> parseFrequency(std::string_view text)
{
    text = detail::trimBlanks(text);
    const auto number = detail::readDecimal(text);
    if (!number)
        return std::nullopt;
    const auto factor = detail::unitFactor(detail::trimBlanks(text.substr(number->used)));
    if (!factor)
        return std::nullopt;
    const long long scaled = number->fraction * *factor;
    if (scaled % number->scale != 0)
        return std::nullopt;
    const long long hz = number->whole * *factor + scaled / number->scale;
    if (hz <= 0 || hz > 1'000'000'000)
        return std::nullopt;
    return long(hz);
}

}  // namespace part
