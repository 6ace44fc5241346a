#include "link/EchoLatency.h"

#include <algorithm>

namespace serial {

void EchoLatencyWatch::start()
{
    watching_ = true;
    samples_.clear();
    late_ = std::chrono::microseconds(0);
}

void EchoLatencyWatch::stop()
{
    watching_ = false;
    samples_.clear();
}

std::optional<QString> EchoLatencyWatch::sample(std::chrono::microseconds latency)
{
    if (!watching_)
        return std::nullopt;
    samples_.push_back(latency);
    if (int(samples_.size()) < Samples)
        return std::nullopt;
    // The median: one echo held up by chance, or one that happened to meet
    // the adapter's timer just before it ran out, decides nothing.
    auto middle = samples_.begin() + Samples / 2;
    std::nth_element(samples_.begin(), middle, samples_.end());
    const auto typical = *middle;
    stop();
    if (typical <= Slow)
        return std::nullopt;
    late_ = typical;
    return warning(typical);
}

QString EchoLatencyWatch::warning(std::chrono::microseconds latency)
{
    const auto ms = (latency.count() + 500) / 1000;
    return QStringLiteral("the adapter delivers bytes late (") + QString::number(ms)
           + QStringLiteral(" ms): set its latency timer to 1 ms");
}

}  // namespace serial
