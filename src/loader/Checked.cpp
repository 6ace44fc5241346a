// The host's side of the loader's checked frames.
#include "loader/Checked.h"

#include "link/Crc16.h"
#include "loader/CheckedFrames.h"
#include "loader/Delays.h"
#include "loader/FastDownload.h"
#include "loader/LoaderStart.h"
#include "loader/Shared.h"
#include "monitor/MonitorCommands.h"
#include "monitor/Operations.h"
#include "part/Part.h"
#include "session/Captions.h"
#include "session/Progress.h"
#include "session/Session.h"
#include "srec/S2Records.h"

#include <QDir>

#include <vector>

namespace loader {

using session::Text;

namespace {

constexpr std::int32_t S2Base = 0x010000;     // S2 address of RAM $0000
constexpr std::int32_t BootBase = 0x020000;   // the same, of the fast download
constexpr std::int32_t SignatureAt = 0x0238;  // in RAM: the last eight bytes
constexpr std::uint8_t FirstVersion = 0x01;
// Version 1 switched to 38400 alone, answered the sync once and served the
// switch once: this host leaves such a loader at the monitor's rate.
constexpr std::uint8_t SwitchVersion = 0x02;

// The frame step or RUN met an echo that went wrong. After RUN's, the loader
// may run all the same; otherwise the monitor is brought back to its
// commands and the frame step and RUN are taken again, once.
Outcome runAgain(Session& s)
{
    if (s.text(Text::lblAlogStat) == session::Caption::StackSet) {
        switch (whoListens(s)) {
        case Listener::Loader:
            monitor::started(s);
            return Outcome::Ok;
        case Listener::Monitor:
            return monitor::run(s);
        case Listener::Silent:
        case Listener::Unknown:
            return Outcome::NoAnswer;
        }
    }
    monitor::resync(s);
    return runAtEntry(s);
}

}  // namespace

std::optional<CheckedLoader> findCheckedLoader(const Session& s, const QString& file)
{
    return readCheckedLoader(QDir(s.programDir()).filePath(file));
}

std::optional<CheckedLoader> readCheckedLoader(const QString& path)
{
    const auto s2 = srec::readS2Records(path);
    if (!s2)
        return std::nullopt;
    CheckedLoader loader;
    loader.ram = underPrefix(*s2, S2Base >> 16);
    loader.boot = underPrefix(*s2, BootBase >> 16);
    loader.places = underPrefix(*s2, CheckedPlacesPrefix);
    std::vector<std::uint8_t> signature;
    for (std::int32_t a = SignatureAt; a < SignatureAt + 8; ++a) {
        const auto it = loader.ram.find(a);
        if (it == loader.ram.end())
            return std::nullopt;
        signature.push_back(it->second);
    }
    const std::uint16_t check = serial::crc16(std::span(signature).first(6));
    if (signature[0] != 'S' || signature[1] != 'L' || signature[2] != 'D' || signature[3] != 'R'
        || signature[4] < FirstVersion || signature[4] > SwitchVersion || (signature[6] << 8 | signature[7]) != check)
        return std::nullopt;
    loader.capabilities = signature[5];
    // A switch whose sync fails leaves the loader to be brought back into
    // its start-up by the start frame: without one, no switch.
    if (signature[4] < SwitchVersion || !startFrameOf(loader.ram, StartFrameAt, StartFrameEnd))
        loader.capabilities &= std::uint8_t(~CheckedLoader::SpeedSwitch);
    // It speaks no classic command: without its CRC queries it could be
    // neither shaken hands with nor read back, and the classic image serves.
    if (!loader.rowFrames() || !loader.answersCrcQueries())
        return std::nullopt;
    return loader;
}

namespace {

// The download; with `start` the fast download also starts the loader
// (`running` then says it did), else it is left for the frame step and RUN.
Outcome loadChecked(Session& s, const CheckedLoader& loader, bool start, bool& running)
{
    running = false;
    const DelayPlan plan = planDelays(loader.ram, loader.places, s.clock(), s.part());
    if (plan.refusal) {
        s.log().normal(*plan.refusal);
        return Outcome::BadFile;
    }
    RamImage ram = withCounts(loader.ram, plan);
    if (loader.canSpeedUp())
        ram = withRate(std::move(ram), loader.rate);
    Outcome loaded = Outcome::Mismatch;
    if (!loader.boot.empty())
        loaded = streamLoader(s, loader.boot, ram, s.part().ram.last + 1, start, loader.bootStyle(), loader.rates);
    running = start && loaded == Outcome::Ok;
    if (loaded == Outcome::Mismatch) {
        // No fast download, or its stream never came in whole.
        long done = 0;
        s.setProgress(0);
        loaded = writeRam(s, ram, done, long(ram.size()));
    }
    if (loaded != Outcome::Ok)
        return loaded;
    checked::followLoaderTo(s, checked::monitorBaud(s));
    s.log().normal(QStringLiteral("File Sent Ok"));
    s.setText(Text::lblAlogStat, session::Caption::Loaded);
    s.setCheckedLoader(loader.capabilities);
    s.setCheckedStart(startBytes(ram));
    s.setLoaderRates({});
    return Outcome::Ok;
}

}  // namespace

Outcome downloadCheckedLoader(Session& s, const CheckedLoader& loader)
{
    bool running = false;
    return loadChecked(s, loader, false, running);
}

namespace {

// How the frame step and RUN (`ran`) went on: after an echo that went wrong
// (not a failed port since `portErrors`) they are taken again once; the
// loader then gets its tick to start listening.
Outcome runOn(Session& s, Outcome ran, long portErrors)
{
    if (ran == Outcome::NoAnswer && s.exchange().portErrors() == portErrors)
        ran = runAgain(s);
    if (ran == Outcome::Ok)
        s.exchange().monitorGap();  // the loader listens some 30 bus cycles after RUN's echo
    return ran;
}

}  // namespace

Outcome runCheckedLoader(Session& s)
{
    const long portErrors = s.exchange().portErrors();
    return runOn(s, monitor::run(s), portErrors);
}

Outcome startCheckedLoader(Session& s, const CheckedLoader& loader)
{
    const long portErrors = s.exchange().portErrors();
    bool running = false;
    const Outcome loaded = loadChecked(s, loader, true, running);
    if (loaded != Outcome::Ok)
        return loaded;
    if (running) {
        // The fast download's RUN started it, and its start frame was answered.
        monitor::started(s);
        return Outcome::Ok;
    }
    return runOn(s, runAtEntry(s), portErrors);
}

}  // namespace loader
