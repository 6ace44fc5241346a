#include "sim/vtarget/Options.h"

#include "part/PartList.h"

#include <cctype>
#include <functional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace vtarget {

namespace {

std::optional<sim::SecurityBytes> parseSecurity(const std::string& text)
{
    if (text.size() != 2 * sim::SecuritySize)
        return std::nullopt;
    sim::SecurityBytes bytes{};
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
        bytes[i / 2] = std::uint8_t(bytes[i / 2] << 4 | digit);
    }
    return bytes;
}

template <typename T>
std::optional<T> numberIn(const std::string& text, T low, T high)
{
    std::size_t used = 0;
    T v{};
    try {
        if constexpr (std::is_floating_point_v<T>)
            v = T(std::stod(text, &used));
        else
            v = T(std::stol(text, &used));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (used != text.size() || v < low || v > high)
        return std::nullopt;
    return v;
}

// The clock the chip can run at: OSC1 from 1 MHz, a bus of at most the
// part's fastest (8 MHz on the GP32).
constexpr long LowestOsc = 1'000'000;

std::string checkClock(const part::Part& p, const part::TargetClock& c)
{
    if (c.oscHz >= LowestOsc && c.busHz() <= double(p.busMaxHz))
        return {};
    const long perBus = c.divide == 1024 ? 4 : 2;
    const std::string highest = std::to_string(p.busMaxHz / 1'000'000);
    return "--clock " + std::to_string(c.oscHz) + " Hz is outside what the chip runs at with --divide "
           + std::to_string(c.divide) + ": 1M to " + std::to_string(perBus * p.busMaxHz / 1'000'000)
           + "M (the bus, OSC1 / " + std::to_string(perBus) + ", is at most " + highest + " MHz)";
}

// Options that only the CPU-level target can honour, with what it cannot
// do in behavioural mode. Faults act in both modes.
std::string checkMode(const Options& o)
{
    if (o.core != Core::LoaderModel)
        return {};
    if (o.cop)
        return "--cop needs the CPU-level target: the behavioural loader (--loader-model) runs no code to reset";
    if (o.baudErrorPercent != 0)
        return "--baud-error needs the CPU-level target: the behavioural loader (--loader-model) does not sample bits";
    return {};
}

struct Option {
    const char* name;
    bool takesValue;
    // Applies the option; returns an error text or an empty one.
    std::function<std::string(Options&, const std::string& value)> apply;
};

// An option's error text: none when its value was taken.
std::string unlessTaken(bool taken, const std::string& error) { return taken ? std::string() : error; }

const std::vector<Option>& optionTable()
{
    // clang-format off
    static const std::vector<Option> table = {
        {"--pace", false, [](Options& o, const std::string&) { o.pace = true; return std::string(); }},
        {"--flash", true, [](Options& o, const std::string& v) {
             o.flashFile = v;
             return unlessTaken(!v.empty(), "--flash needs a file name");
         }},
        {"--stats", true, [](Options& o, const std::string& v) {
             o.statsFile = v;
             return unlessTaken(!v.empty(), "--stats needs a file name");
         }},
        {"--security", true, [](Options& o, const std::string& v) {
             o.security = parseSecurity(v);
             return unlessTaken(o.security.has_value(), "--security needs 16 hexadecimal digits, got \"" + v + "\"");
         }},
        {"--fault", true, [](Options& o, const std::string& v) {
             std::string error;
             auto plan = sim::parseFaults(v, error);
             if (plan)
                 o.faults = *plan;
             return unlessTaken(plan.has_value(), "--fault: " + error);
         }},
        {"--loader-model", false, [](Options& o, const std::string&) { o.core = Core::LoaderModel; return std::string(); }},
        {"--cpu", false, [](Options& o, const std::string&) { o.core = Core::Cpu; return std::string(); }},
        {"--cop", false, [](Options& o, const std::string&) { o.cop = true; return std::string(); }},
        {"--no-vtst", false, [](Options& o, const std::string&) { o.vtst = false; return std::string(); }},
        {"--baud-error", true, [](Options& o, const std::string& v) {
             const auto pct = numberIn(v, -20.0, 20.0);
             o.baudErrorPercent = pct.value_or(0);
             return unlessTaken(pct.has_value(), "--baud-error needs a percentage from -20 to 20, got \"" + v + "\"");
         }},
        {"--latency", true, [](Options& o, const std::string& v) {
             const auto ms = numberIn(v, 1L, 255L);
             o.latencyMs = int(ms.value_or(0));
             return unlessTaken(ms.has_value(), "--latency needs milliseconds from 1 to 255, got \"" + v + "\"");
         }},
        {"--packet", true, [](Options& o, const std::string& v) {
             const auto bytes = numberIn(v, 0L, 4096L);
             o.packetBytes = int(bytes.value_or(0));
             return unlessTaken(bytes.has_value(),
                                "--packet needs a number of bytes from 0 to 4096, got \"" + v + "\"");
         }},
        {"--clock", true, [](Options& o, const std::string& v) {
             const auto hz = part::parseFrequency(v);
             o.clock.oscHz = hz.value_or(0);
             return unlessTaken(hz.has_value(),
                                "--clock needs a frequency such as 4.9152M, 8M or 8000000, got \"" + v + "\"");
         }},
        {"--divide", true, [](Options& o, const std::string& v) {
             const bool ok = v == "512" || v == "1024";
             o.clock.divide = v == "1024" ? 1024 : 512;
             return unlessTaken(ok, "--divide needs 512 or 1024, got \"" + v + "\"");
         }},
        {"--part", true, [](Options& o, const std::string& v) {
             const part::Part* p = part::findPart(v);
             o.part = p ? p : o.part;
             return unlessTaken(p != nullptr, "unknown part \"" + v + "\": known parts: " + part::knownNames());
         }},
        {"--list-parts", false, [](Options& o, const std::string&) { o.listParts = true; return std::string(); }},
        {"--help", false, [](Options& o, const std::string&) { o.help = true; return std::string(); }},
        {"--version", false, [](Options& o, const std::string&) { o.version = true; return std::string(); }},
    };
    // clang-format on
    return table;
}

// "--name=value" as the name and its value; any other argument as a name
// alone.
std::pair<std::string, std::optional<std::string>> splitValue(const std::string& arg)
{
    const auto eq = arg.find('=');
    if (arg.rfind("--", 0) != 0 || eq == std::string::npos)
        return {arg, std::nullopt};
    return {arg.substr(0, eq), arg.substr(eq + 1)};
}

const Option* optionNamed(const std::string& name)
{
    for (const auto& o : optionTable())
        if (name == o.name)
            return &o;
    return nullptr;
}

// Applies the option at args[i] with its value, which for an option that
// takes one is the next argument unless given after "=" (`i` then moves on
// to it). Returns an error text or an empty one.
std::string applyAt(const std::vector<std::string>& args, std::size_t& i, Options& options)
{
    auto [name, value] = splitValue(args[i]);
    const Option* option = optionNamed(name);
    if (!option)
        return "unknown option \"" + args[i] + "\"";
    if (option->takesValue && !value) {
        if (i + 1 == args.size())
            return name + " needs a value";
        value = args[++i];
    }
    if (!option->takesValue && value)
        return name + " takes no value";
    return option->apply(options, value.value_or(std::string()));
}

}  // namespace

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error)
{
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        error = applyAt(args, i, options);
        if (!error.empty())
            return std::nullopt;
    }
    error = checkMode(options);
    if (error.empty())
        error = checkClock(*options.part, options.clock);
    if (!error.empty())
        return std::nullopt;
    return options;
}

std::vector<std::string> optionNames()
{
    std::vector<std::string> names;
    for (const auto& o : optionTable())
        names.push_back(o.name);
    return names;
}

std::string usage()
{
    return "Usage: hc08-vtarget [options]\n"
           "       hc08-vtarget --list-parts | --help | --version\n"
           "A virtual 68HC908GP32 in monitor mode on a pseudo-terminal. Prints the\n"
           "terminal's device path as the first line, then serves until SIGTERM or\n"
           "SIGINT. Opening the device powers the target on.\n"
           "\n"
           "  --clock FREQ        the external clock on OSC1 (4.9152M, 8M, 8000000;\n"
           "                      default 4.9152M): the bus is OSC1 / 2, or OSC1 / 4\n"
           "                      with --divide 1024, at most 8 MHz; the monitor's\n"
           "                      line runs at the bus / 256\n"
           "  --divide N          the monitor's divide, 512 (PTC3 low, the default) or\n"
           "                      1024 (PTC3 high): the line runs at OSC1 / N baud\n"
           "  --pace              answer at the line's timing in real time\n"
           "                      (default: as fast as possible); while a host\n"
           "                      holds the line it is watched without sleeping\n"
           "  --flash FILE        keep the flash $8000-$FFFF (32768 bytes) in FILE:\n"
           "                      read at start, written after every change and at exit\n"
           "  --stats FILE        at exit, write the line time it modelled to FILE\n"
           "                      (\"line=SECONDS\", for benchmarks) and, with the CPU\n"
           "                      core, the flash times the code gave in microseconds\n"
           "                      (\"tPROG=MIN-MAX\", a line for each kind)\n"
           "  --security HEX      16 hexadecimal digits stored at $FFF6-$FFFD\n"
           "  --fault LIST        faults to inject, separated by commas:\n"
           "                        drop-echo:N  corrupt-echo:N[:HH]  stray:N[:HH]\n"
           "                        silent-after:N  fail-port:N  no-target  dead-line\n"
           "                        garble-after-rate (the first byte sent after a\n"
           "                        change of the line's rate comes garbled)\n"
           "                      (N counts the host's bytes from 1); of the line to a\n"
           "                      running program:\n"
           "                        noise:N       every Nth byte reaches it with all\n"
           "                                      its bits flipped\n"
           "                        flip:N        the Nth byte alone reaches it so\n"
           "                        fast-noise:N[:HH]  the same at a rate faster\n"
           "                                      than the monitor's (with HH: of at\n"
           "                                      most HH hex bus cycles a bit),\n"
           "                                      counted from each change of rate\n"
           "                      and of the flash:\n"
           "                        no-program  erase-fails  weak-bits:N\n"
           "                      (every Nth programmed byte keeps one bit set)\n"
           "  --cpu               after RUN, execute the downloaded code on the CPU\n"
           "                      core, instruction by instruction (the default)\n"
           "  --loader-model      run the behavioural flash loader after RUN at $00A8\n"
           "                      instead (fast, for tests)\n"
           "  --cop               the COP runs, as with VTST off IRQ: code that\n"
           "                      neither disables nor clears it is reset (CPU core)\n"
           "  --no-vtst           monitor mode entered without the high voltage on\n"
           "                      IRQ: block protection (FLBPR) holds, and a mass\n"
           "                      erase with FLBPR programmed leaves the flash as it was\n"
           "  --baud-error PCT    the host's bit time as the target samples it is off\n"
           "                      by PCT percent, negative: the host is fast (CPU core)\n"
           "  --latency MS        the target's bytes reach the host as through an FTDI\n"
           "                      USB serial adapter with an MS-millisecond latency\n"
           "                      timer: in a packet when it holds 62 bytes, else when\n"
           "                      the timer, started again by every packet, runs out\n"
           "  --packet BYTES      with --latency: the bytes of a full packet (62, 510\n"
           "                      for a high-speed chip; 0: the timer alone)\n"
           "  --part NAME         the part it plays, by its name or short name, in any\n"
           "                      case, with or without MC or MC68 (default\n"
           "                      MC68HC908GP32)\n"
           "  --list-parts        list the parts, one a line, as hc08dl-cli does, and exit\n"
           "  --help              show this text\n"
           "  --version           show the version\n";
}

}  // namespace vtarget
