#pragma once

#include "link/SerialPort.h"
#include "sim/VirtualClock.h"

#include <deque>
#include <functional>
#include <vector>

namespace testing_support {

// A serial port on the virtual clock whose answers a test scripts: by
// default every byte written comes back twice (line echo, then the far
// end's echo), one byte time apart.
class ScriptedPort : public serial::SerialPort {
public:
    struct Arrival {
        sim::Cycles delay;  // after the write
        int byte;
    };

    explicit ScriptedPort(sim::VirtualClock& clock);

    std::optional<serial::PortError> open(const QString& device) override;
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    serial::LineTuning tuning() const override { return tuningAfterOpen; }
    std::optional<serial::PortError> write(int value) override;
    serial::ReadResult read() override;
    bool hasByte() const override { return !rx_.empty(); }

    // What the far end sends back for each byte written.
    std::function<std::vector<Arrival>(int byte)> answer;
    static std::vector<Arrival> bothEchoes(int byte);
    static std::vector<Arrival> silent(int) { return {}; }

    // A byte that arrives at an absolute time.
    void deliverAt(sim::Cycles at, int byte);
    // A byte already waiting in the input.
    void preload(int byte) { rx_.push_back(byte); }
    // The next reads fail with these errors, one per read.
    std::deque<serial::PortError> readErrors;
    // Opening fails with this error when set.
    std::optional<serial::PortError> openError;
    // What tuning() reports (as if an opening had done it).
    serial::LineTuning tuningAfterOpen;

    const std::vector<int>& written() const { return written_; }
    const QString& device() const { return device_; }
    int reads() const { return reads_; }

private:
    sim::VirtualClock& clock_;
    bool open_ = true;
    QString device_;
    std::deque<int> rx_;
    std::vector<int> written_;
    int reads_ = 0;
};

}  // namespace testing_support
