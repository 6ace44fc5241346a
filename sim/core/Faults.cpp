#include "sim/core/Faults.h"

#include <charconv>
#include <vector>

namespace sim {

namespace {

enum class Arg { None, Count, CountAndByte };

struct FaultItem {
    std::string_view name;
    Arg arg;
    long minCount;  // echo faults name a byte (numbered from 1), the others a count
    void (*apply)(FaultPlan&, long n, std::optional<std::uint8_t> value);
};

// clang-format off
const FaultItem Items[] = {
    {"drop-echo", Arg::Count, 1,
     [](FaultPlan& p, long n, auto) { p.echo.emplace(n, EchoFault{EchoFault::Kind::Drop, {}}); }},
    {"corrupt-echo", Arg::CountAndByte, 1,
     [](FaultPlan& p, long n, auto v) { p.echo.emplace(n, EchoFault{EchoFault::Kind::Corrupt, v}); }},
    {"stray", Arg::CountAndByte, 1,
     [](FaultPlan& p, long n, auto v) { p.echo.emplace(n, EchoFault{EchoFault::Kind::Stray, v}); }},
    {"silent-after", Arg::Count, 0, [](FaultPlan& p, long n, auto) { p.silentAfter = n; }},
    {"fail-port", Arg::Count, 0, [](FaultPlan& p, long n, auto) { p.failPortAfter = n; }},
    {"noise", Arg::Count, 1, [](FaultPlan& p, long n, auto) { p.noiseEvery = n; }},
    {"flip", Arg::Count, 1, [](FaultPlan& p, long n, auto) { p.flipped.insert(n); }},
    {"fast-noise", Arg::CountAndByte, 2,
     [](FaultPlan& p, long n, auto v) { p.fastNoiseEvery = n; p.fastNoiseBit = v; }},
    {"garble-after-rate", Arg::None, 0, [](FaultPlan& p, long, auto) { p.garbleAfterRate = true; }},
    {"no-program", Arg::None, 0, [](FaultPlan& p, long, auto) { p.flash.noProgram = true; }},
    {"erase-fails", Arg::None, 0, [](FaultPlan& p, long, auto) { p.flash.eraseFails = true; }},
    {"weak-bits", Arg::Count, 1, [](FaultPlan& p, long n, auto) { p.flash.weakEvery = n; }},
    {"no-target", Arg::None, 0, [](FaultPlan& p, long, auto) { p.line = LineKind::EchoOnly; }},
    {"dead-line", Arg::None, 0, [](FaultPlan& p, long, auto) { p.line = LineKind::Dead; }},
};
// clang-format on

std::vector<std::string_view> split(std::string_view s, char sep)
{
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = s.find(sep);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        s.remove_prefix(at + 1);
    }
}

template <typename T>
bool number(std::string_view s, T& out, int base)
{
    if (s.empty())
        return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
    return ec == std::errc() && end == s.data() + s.size();
}

// One item "name[:N[:HH]]"; returns an error text or an empty one.
std::string applyItem(FaultPlan& plan, std::string_view item)
{
    auto fields = split(item, ':');
    for (const auto& f : Items) {
        if (f.name != fields[0])
            continue;
        const std::size_t maxFields = f.arg == Arg::None ? 1 : f.arg == Arg::Count ? 2 : 3;
        const std::size_t minFields = f.arg == Arg::None ? 1 : 2;
        if (fields.size() < minFields || fields.size() > maxFields)
            return "wrong number of arguments in fault \"" + std::string(item) + "\"";
        long n = 0;
        if (fields.size() > 1 && (!number(fields[1], n, 10) || n < f.minCount))
            return "bad byte count in fault \"" + std::string(item) + "\"";
        std::optional<std::uint8_t> value;
        if (fields.size() > 2) {
            unsigned v = 0;
            if (fields[2].size() > 2 || !number(fields[2], v, 16))
                return "bad hexadecimal byte in fault \"" + std::string(item) + "\"";
            value = std::uint8_t(v);
        }
        f.apply(plan, n, value);
        return {};
    }
    return "unknown fault \"" + std::string(fields[0]) + "\"";
}

}  // namespace

std::optional<FaultPlan> parseFaults(std::string_view list, std::string& error)
{
    FaultPlan plan;
    if (list.empty())
        return plan;
    for (auto item : split(list, ',')) {
        error = applyItem(plan, item);
        if (!error.empty())
            return std::nullopt;
    }
    return plan;
}

std::vector<std::string_view> faultNames()
{
    std::vector<std::string_view> names;
    for (const FaultItem& item : Items)
        names.push_back(item.name);
    return names;
}

}  // namespace sim
