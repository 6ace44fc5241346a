#pragma once

#include "part/Part.h"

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

// Reads a frequency as users write it: "4.9152M", "8M", "8MHz", "4000k",
// "8000000" (Hz), "7.3728 MHz". Nothing for anything else, for a value
// that is not positive or above 1 GHz, and for fractions of a hertz.
inline std::optional<long> parseFrequency(std::string_view text)
{
    auto trim = [](std::string_view t) {
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
            t.remove_prefix(1);
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
            t.remove_suffix(1);
        return t;
    };
    text = trim(text);
    long long whole = 0;
    long long fraction = 0;
    long long fractionScale = 1;
    std::size_t i = 0;
    bool digits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        whole = whole * 10 + (text[i] - '0');
        digits = true;
        if (whole > 1'000'000'000)
            return std::nullopt;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            if (fractionScale >= 1'000'000'000)
                return std::nullopt;
            fraction = fraction * 10 + (text[i] - '0');
            fractionScale *= 10;
            digits = true;
        }
    }
    if (!digits)
        return std::nullopt;
    std::string_view unit = trim(text.substr(i));
    long long multiplier = 1;
    auto is = [&unit](std::string_view a, std::string_view b) {
        if (unit.size() != a.size())
            return false;
        for (std::size_t k = 0; k < unit.size(); ++k)
            if (unit[k] != a[k] && unit[k] != b[k])
                return false;
        return true;
    };
    if (unit.empty() || is("hz", "HZ"))
        multiplier = 1;
    else if (is("k", "K") || is("khz", "KHZ"))
        multiplier = 1'000;
    else if (is("m", "M") || is("mhz", "MHZ"))
        multiplier = 1'000'000;
    else
        return std::nullopt;
    const long long scaled = fraction * multiplier;
    if (scaled % fractionScale != 0)
        return std::nullopt;
    const long long hz = whole * multiplier + scaled / fractionScale;
    if (hz <= 0 || hz > 1'000'000'000)
        return std::nullopt;
    return long(hz);
}

}  // namespace part
