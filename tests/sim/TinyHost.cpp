#include "TinyHost.h"

namespace simtest {

std::vector<Got> TinyHost::listen(Cycles quiet)
{
    std::vector<Got> got;
    Cycles last = now();
    for (;;) {
        auto r = t_.port().read();
        if (r.byte) {
            got.push_back({now(), *r.byte});
            last = now();
            continue;
        }
        if (now() - last >= quiet)
            return got;
        t_.clock().yield(!t_.port().hasByte());
    }
}

std::vector<Got> TinyHost::listenFor(Cycles duration)
{
    std::vector<Got> got;
    const Cycles until = now() + duration;
    for (;;) {
        auto r = t_.port().read();
        if (r.byte)
            got.push_back({now(), *r.byte});
        else if (now() >= until)
            return got;
        else
            t_.clock().yield(!t_.port().hasByte());
    }
}

std::vector<Got> TinyHost::exchangeTimed(const Bytes& bytes, Cycles quiet)
{
    std::vector<Got> got;
    for (std::uint8_t b : bytes) {
        t_.port().write(b);
        auto more = listen(quiet);
        got.insert(got.end(), more.begin(), more.end());
    }
    return got;
}

Bytes TinyHost::exchange(const Bytes& bytes, Cycles quiet) { return bytesOf(exchangeTimed(bytes, quiet)); }

bool TinyHost::sendBackToBack(const Bytes& bytes)
{
    const Cycles giveUp = 4 * sim::CyclesPerSecond;
    for (std::uint8_t b : bytes) {
        t_.port().write(b);
        const Cycles deadline = now() + giveUp;
        int echoes = 0;
        while (echoes < 2 && now() < deadline) {
            auto r = t_.port().read();
            if (r.byte && *r.byte == b)
                ++echoes;
            else if (!r.byte)
                t_.clock().yield(!t_.port().hasByte());
        }
        if (echoes < 2)
            return false;
    }
    return true;
}

Bytes TinyHost::read(std::uint16_t a)
{
    Bytes got = exchange({0x4A, std::uint8_t(a >> 8), std::uint8_t(a)});
    return got.size() > 6 ? Bytes(got.begin() + 6, got.end()) : Bytes{};
}

void TinyHost::write(std::uint16_t a, std::uint8_t v) { exchange({0x49, std::uint8_t(a >> 8), std::uint8_t(a), v}); }

void TinyHost::runAt(std::uint16_t pc)
{
    write(0x00FE, std::uint8_t(pc >> 8));
    write(0x00FF, std::uint8_t(pc));
    exchange({0x28});
}

Bytes bytesOf(const std::vector<Got>& got)
{
    Bytes out;
    for (const auto& g : got)
        out.push_back(g.byte);
    return out;
}

Bytes twice(const Bytes& bytes)
{
    Bytes out;
    for (std::uint8_t b : bytes) {
        out.push_back(b);
        out.push_back(b);
    }
    return out;
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string texts(const sim::Violations& v)
{
    std::string s;
    for (const auto& x : v)
        s += x.text + "\n";
    return s;
}

}  // namespace simtest
