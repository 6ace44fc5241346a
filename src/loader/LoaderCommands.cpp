#include "loader/LoaderCommands.h"

#include "monitor/MonitorCommands.h"

#include <vector>

namespace loader {

namespace {

std::vector<int> header(int command, std::int32_t address, int last)
{
    const auto [high, low] = monitor::SplitAddress(address);
    return {command, high, low, last};
}

}  // namespace

bool LoaderRead(serial::ByteExchange& x, std::int32_t address, int mode)
{
    return x.sendAll(header(Cmd::Read, address, mode));
}

bool LoaderProgramRow(serial::ByteExchange& x, std::int32_t address, std::span<const std::uint8_t, 64> data)
{
    auto frame = header(Cmd::ProgramRow, address, int(data.size()));
    frame.insert(frame.end(), data.begin(), data.end());
    return x.sendAll(frame);
}

bool LoaderProgramVectors(serial::ByteExchange& x, std::span<const std::uint8_t, 36> data)
{
    auto frame = header(Cmd::ProgramVectors, VectorAddress, int(data.size()));
    frame.insert(frame.end(), data.begin(), data.end());
    return x.sendAll(frame);
}

bool skipReply(serial::ByteExchange& x)
{
    for (int i = 0; i < ReplySize; ++i) {
        x.Getit();
        if (x.TimeOutCount() == 0)
            return false;
    }
    return true;
}

}  // namespace loader
