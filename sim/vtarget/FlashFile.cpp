#include "sim/vtarget/FlashFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace vtarget {

std::string loadFlash(const std::string& path, sim::TargetMemory& memory)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return {};
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "cannot read " + path;
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() != sim::FlashSize)
        return path + " holds " + std::to_string(data.size()) + " bytes, not " + std::to_string(sim::FlashSize);
    std::array<std::uint8_t, sim::FlashSize> flash;
    for (std::size_t i = 0; i < flash.size(); ++i)
        flash[i] = std::uint8_t(data[i]);
    memory.loadFlash(flash);
    return {};
}

// Written beside the file and renamed over it, so that an interrupted write
// never leaves half a flash behind.
std::string saveFlash(const std::string& path, const sim::TargetMemory& memory)
{
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        const auto flash = memory.flash();
        out.write(reinterpret_cast<const char*>(flash.data()), std::streamsize(flash.size()));
        if (!out.flush())
            return "cannot write " + temp;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0)
        return "cannot rename " + temp + " to " + path;
    return {};
}

}  // namespace vtarget
