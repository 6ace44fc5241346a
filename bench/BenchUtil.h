#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace bench {

inline double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline double wallSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// One line per figure: "<name>: wall=… line=… ratio=… cpu=…%".
inline void report(const std::string& name, double wall, double line, double cpu)
{
    std::printf("%s: wall=%.3fs line=%.3fs ratio=%.3f cpu=%.2f%%\n", name.c_str(), wall, line, wall / line,
                100.0 * cpu / wall);
    std::fflush(stdout);
}

}  // namespace bench
