#include "sim/vtarget/Diagnostics.h"

#include <cctype>

namespace vtarget {

namespace {
constexpr auto Window = std::chrono::seconds(1);
}

// Messages that differ only in a cycle count ("at cycle 1234: ...") are of
// one kind.
std::string Diagnostics::kindOf(const std::string& message)
{
    std::string kind;
    for (std::size_t i = 0; i < message.size();) {
        if (message.compare(i, 6, "cycle ") == 0) {
            kind += "cycle N";
            for (i += 6; i < message.size() && std::isdigit(static_cast<unsigned char>(message[i])); ++i) { }
            continue;
        }
        kind += message[i++];
    }
    return kind;
}

void Diagnostics::report(const std::string& message)
{
    tick();
    if (repeats_.empty() && unshown_ == 0 && kindsShown_ == 0)
        windowStart_ = Clock::now();
    const std::string kind = kindOf(message);
    if (auto it = repeats_.find(kind); it != repeats_.end()) {
        ++it->second;
        return;
    }
    if (kindsShown_ >= KindsPerSecond) {
        ++unshown_;
        return;
    }
    ++kindsShown_;
    repeats_.emplace(kind, 0);
    print(message);
}

void Diagnostics::tick()
{
    if (kindsShown_ > 0 && Clock::now() - windowStart_ >= Window)
        flush();
}

void Diagnostics::flush()
{
    for (const auto& [kind, count] : repeats_)
        if (count > 0)
            print("repeated " + std::to_string(count) + " times: " + kind);
    if (unshown_ > 0)
        print(std::to_string(unshown_) + " more diagnostics of other kinds not shown");
    repeats_.clear();
    unshown_ = 0;
    kindsShown_ = 0;
}

std::optional<Diagnostics::Clock::time_point> Diagnostics::dueAt() const
{
    if (kindsShown_ == 0)
        return std::nullopt;
    return windowStart_ + Window;
}

void Diagnostics::print(const std::string& line)
{
    std::fprintf(out_, "hc08-vtarget: %s\n", line.c_str());
    std::fflush(out_);
}

}  // namespace vtarget
