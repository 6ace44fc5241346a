#pragma once

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

namespace vtarget {

// The target's diagnostics on standard error, at a rate a reader (and a
// pipe) can take: the first of each kind within a second is printed, its
// repeats are counted and summed up once the second is over; past a few
// kinds a second the rest are only counted. Code that runs away (a loop
// storing to a register) then costs a few lines a second, not one a store.
class Diagnostics {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int KindsPerSecond = 8;

    explicit Diagnostics(std::FILE* out = stderr)
        : out_(out)
    { }
    ~Diagnostics() { flush(); }

    void report(const std::string& message);
    // Prints the counts once their second is over; flush() prints them now.
    void tick();
    void flush();
    // When tick() has something to print, if ever.
    std::optional<Clock::time_point> dueAt() const;

private:
    static std::string kindOf(const std::string& message);
    void print(const std::string& line);

    std::FILE* out_;
    Clock::time_point windowStart_{};
    int kindsShown_ = 0;
    std::map<std::string, long> repeats_;  // kind -> repeats within the window
    long unshown_ = 0;                     // messages past the window's kinds
};

}  // namespace vtarget
