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

// The loader acts on a frame once it has its last byte: a frame cut before
// it left the loader waiting for the rest.
bool sendFrame(serial::ByteExchange& x, std::span<const int> frame, session::FrameReach* reach)
{
    if (!x.sendAll(frame.first(frame.size() - 1))) {
        if (reach)
            *reach = session::FrameReach::Cut;
        return false;
    }
    if (!x.sendAll(frame.last(1))) {
        if (reach)
            *reach = session::FrameReach::LastByte;
        return false;
    }
    if (reach)
        *reach = session::FrameReach::Whole;
    return true;
}

}  // namespace

bool LoaderRead(serial::ByteExchange& x, std::int32_t address, int mode, session::FrameReach* reach)
{
    return sendFrame(x, header(Cmd::Read, address, mode), reach);
}

bool LoaderProgramRow(serial::ByteExchange& x, std::int32_t address, std::span<const std::uint8_t, 64> data,
                      session::FrameReach* reach)
{
    auto frame = header(Cmd::ProgramRow, address, int(data.size()));
    frame.insert(frame.end(), data.begin(), data.end());
    return sendFrame(x, frame, reach);
}

bool LoaderProgramVectors(serial::ByteExchange& x, std::span<const std::uint8_t, 36> data, session::FrameReach* reach)
{
    auto frame = header(Cmd::ProgramVectors, VectorAddress, int(data.size()));
    frame.insert(frame.end(), data.begin(), data.end());
    return sendFrame(x, frame, reach);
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
