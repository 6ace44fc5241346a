#pragma once

#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace serial {

// Watches how long the first line echoes after an opening take. An adapter
// that holds received bytes (a USB adapter's latency timer at its default
// 16 ms) makes every byte of the run wait that long for its echo; the
// watch says once what to do about it.
class EchoLatencyWatch {
public:
    static constexpr int Samples = 5;                        // first echoes measured
    static constexpr std::chrono::microseconds Slow{5'000};  // slower than this warns

    // A new opening: measure its first echoes.
    void start();
    void stop();
    bool watching() const { return watching_; }

    // The time from writing a byte to its line echo. Once the samples are
    // in, the watch stops and returns the warning if their median is slow.
    std::optional<QString> sample(std::chrono::microseconds latency);

    // The warning, with the latency in whole milliseconds.
    static QString warning(std::chrono::microseconds latency);

    // How long the adapter holds a byte, as measured since the last start:
    // 0 unless the samples found it slow.
    std::chrono::microseconds late() const { return late_; }

private:
    bool watching_ = false;
    std::vector<std::chrono::microseconds> samples_;
    std::chrono::microseconds late_{0};
};

}  // namespace serial
