#include "CliOptions.h"

#include "PartList.h"
#include "loader/FastRates.h"
#include "session/ClockText.h"
#include "session/Defaults.h"

#include <cmath>

#include <map>

namespace cli {

const char* const UsageText
    = "usage: hc08dl-cli [-p PORT]... [-a FILE] [-l none|normal|all] [options] COMMAND [ARGS]\n"
      "       hc08dl-cli --list-ports | --list-parts | -h | -V\n"
      "\n"
      "Commands:\n"
      "  program FILE      erase, program FILE and verify it     hc08dl-cli -p /dev/ttyUSB0 program app.s19\n"
      "  verify FILE       compare every row of the flash        hc08dl-cli -p /dev/ttyUSB0 verify app.hex\n"
      "  erase             erase the flash                       hc08dl-cli -p 1 erase\n"
      "  read OUT          read the flash into OUT (.s19 .srec .mot .hex .ihx .bin, - for a listing)\n"
      "                                                          hc08dl-cli -p /dev/ttyUSB0 read backup.s19\n"
      "  dump ADDR COUNT   list COUNT bytes from ADDR (hex) through the monitor\n"
      "                                                          hc08dl-cli -p /dev/ttyUSB0 dump 40 16\n"
      "  write ADDR DATA   write DATA (hex) at ADDR (hex) through the monitor\n"
      "                                                          hc08dl-cli -p /dev/ttyUSB0 write 80 a5\n"
      "  image FILE OUT    write the image of FILE into OUT, in the format of read; opens no port\n"
      "                                                          hc08dl-cli image app.hex app.bin\n"
      "  blank-check [RANGE]  check that the flash, or RANGE (hex FIRST-LAST), holds only FF\n"
      "                                                          hc08dl-cli -p 1 blank-check 8000-80FF\n"
      "  run [ADDR]        start the program at its reset vector, or at ADDR (hex), through the\n"
      "                    monitor after a fresh entry           hc08dl-cli -p /dev/ttyUSB0 run\n"
      "\n"
      "Options:\n"
      "  -p, --port PORT          port number (1 is the first serial port) or device; repeat it to\n"
      "                           program every target at once (default: $HC08DL_PORT, else 1)\n"
      "  -a, --algorithm FILE     the flash loader (default Fp4.SX beside the program)\n"
      "      --part NAME          the part on the line (default MC68HC908GP32): its name or short name,\n"
      "                           in any case, with or without MC or MC68 (GP32, 68hc908gp32)\n"
      "  -l, --level LEVEL        status log on standard error: none, normal (default) or all\n"
      "      --verify             program verifies (the default)\n"
      "      --no-verify          program without the verify\n"
      "      --offset ADDR        address of the first byte of a .bin file (default 8000)\n"
      "      --skip-blank         read, image: leave out rows that are all FF\n"
      "      --security HEX16     the part's security code ($FFF6-$FFFD) instead of eight FF\n"
      "      --security-from FILE take the security code from $FFF6-$FFFD of FILE\n"
      "      --protocol NAME      checked (streamed frames with CRC, the default when the loader\n"
      "                           speaks them) or classic (every byte echoed)\n"
      "      --clock FREQ         the frequency on the target's OSC1 (default 4.9152M): 8M, 7.3728MHz,\n"
      "                           8000000; the monitor's line runs at FREQ / the divide\n"
      "      --divide N           the monitor's divide, 512 (PTC3 low, the default) or 1024 (PTC3 high)\n"
      "      --baud RATE          the checked frames' fastest line: 57600 (the default), 38400 or the\n"
      "                           monitor's 9600 at the default clock, the bus / 43, the bus / 64 or\n"
      "                           the monitor's rate at another; a slower one is taken where the port\n"
      "                           or the line cannot make it\n"
      "      --keep RANGE         program: read the bytes of RANGE (hex FIRST-LAST) before the erase\n"
      "                           and program them back with FILE; repeat it for several ranges\n"
      "      --reset LINE         reset the target before the entry by pulsing a modem line: dtr or\n"
      "                           rts (asserted holds it in reset), dtr-inverted or rts-inverted\n"
      "      --verify-read        verify by reading every row back instead of by CRC\n"
      "      --milliseconds       time stamps of the status log to the millisecond (H:mm:ss.zzz)\n"
      "      --list-ports         list the serial ports that exist, stable names first, and what each opens\n"
      "      --list-parts         list the parts, one a line: name, short name, method (loader or rom),\n"
      "                           flash=RANGES a file may fill, ram=RANGE (hex FIRST-LAST)\n"
      "  -h, --help               this text\n"
      "  -V, --version            the version\n"
      "\n"
      "Input files: S-records, Intel HEX (.hex, .ihx) or raw binary (.bin).\n"
      "Environment: HC08DL_PORT names the port when no -p is given.\n"
      "Exit status: 0 success, 1 the run failed, 2 usage or a file that cannot be used (nothing was\n"
      "opened), 3 the verify found a difference or blank-check a byte that is not FF, 130 and 143\n"
      "stopped by SIGINT and SIGTERM.\n";

std::optional<std::uint32_t> hexNumber(const QString& text, int digits)
{
    if (text.isEmpty() || text.size() > digits)
        return std::nullopt;
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    // toUInt takes a leading "0x" and blanks; only digits are a number here.
    for (QChar c : text)
        if (!std::isxdigit(c.toLatin1()))
            return std::nullopt;
    return ok ? std::optional<std::uint32_t>(value) : std::nullopt;
}

std::optional<AddressRange> flashRange(const QString& text)
{
    const QStringList ends = text.split(QLatin1Char('-'));
    if (ends.size() != 2)
        return std::nullopt;
    const auto first = hexNumber(ends[0], 4);
    const auto last = hexNumber(ends[1], 4);
    if (!first || !last || *first < part::Gp32.imageWindow.first || *first > *last)
        return std::nullopt;
    return AddressRange{*first, *last};
}

namespace {

std::optional<serial::Level> levelNamed(const QString& name)
{
    // clang-format off
    static const std::map<QString, serial::Level> levels = {
        {QStringLiteral("none"), serial::Level::None},
        {QStringLiteral("normal"), serial::Level::Normal},
        {QStringLiteral("all"), serial::Level::All},
    };
    // clang-format on
    const auto it = levels.find(name);
    return it == levels.end() ? std::nullopt : std::optional(it->second);
}

session::Session::SecurityCode securityCode(const QString& text)
{
    if (text.size() != 16)
        throw UsageError{QStringLiteral("--security needs 16 hexadecimal digits")};
    session::Session::SecurityCode code{};
    for (std::size_t i = 0; i < code.size(); ++i) {
        const auto byte = hexNumber(text.mid(int(2 * i), 2), 2);
        if (!byte)
            throw UsageError{QStringLiteral("--security needs 16 hexadecimal digits")};
        code[i] = std::uint8_t(*byte);
    }
    return code;
}

// The rate of --baud: the fastest line the checked frames may take at
// `clock`, one of the loader's fast rates or the monitor's; 0 (the fastest
// of all) without the option.
int lineRate(const QString& text, const part::TargetClock& clock)
{
    if (text.isEmpty())
        return 0;
    QStringList rates;
    for (const loader::FastRate& rate : loader::LoaderRates)
        rates << QString::number(loader::portBaud(clock, rate));
    rates << QString::number(clock.monitorPortBaud());
    if (rates.contains(text))
        return text.toInt();
    const QString last = rates.takeLast();
    throw UsageError{QStringLiteral("--baud at %1 is %2 or %3: ")
                         .arg(session::clockText(clock), rates.join(QStringLiteral(", ")), last)
                     + text};
}

// An option of the command line: its names, whether a value follows it,
// and what it sets. `baud` keeps the text of --baud, read once the clock is
// known.
struct Option {
    const char* shortName;  // or nullptr
    const char* longName;
    bool takesValue;
    void (*apply)(Options& o, const QString& value, QString& baud);
};

Options::Protocol protocolNamed(const QString& name)
{
    if (name == QLatin1String("classic"))
        return Options::Protocol::Classic;
    if (name == QLatin1String("checked"))
        return Options::Protocol::Checked;
    throw UsageError{QStringLiteral("--protocol is classic or checked: ") + name};
}

ResetLine resetLineNamed(const QString& name)
{
    // clang-format off
    static const std::map<QString, ResetLine> lines = {
        {QStringLiteral("dtr"), {serial::ModemLine::Dtr, true}},
        {QStringLiteral("rts"), {serial::ModemLine::Rts, true}},
        {QStringLiteral("dtr-inverted"), {serial::ModemLine::Dtr, false}},
        {QStringLiteral("rts-inverted"), {serial::ModemLine::Rts, false}},
    };
    // clang-format on
    const auto it = lines.find(name);
    if (it == lines.end())
        throw UsageError{QStringLiteral("--reset is dtr, rts, dtr-inverted or rts-inverted: ") + name};
    return it->second;
}

// clang-format off
const Option Table[] = {
    {"-p", "--port", true, [](Options& o, const QString& v, QString&) { o.ports << v; }},
    {"-a", "--algorithm", true, [](Options& o, const QString& v, QString&) { o.algorithm = v; }},
    {nullptr, "--part", true, [](Options& o, const QString& v, QString&) { o.part = &partNamed(v); }},
    {"-l", "--level", true, [](Options& o, const QString& v, QString&) {
         const auto level = levelNamed(v);
         if (!level)
             throw UsageError{QStringLiteral("unknown level: ") + v};
         o.level = *level;
     }},
    // The default; kept for scripts that ask for it.
    {nullptr, "--verify", false, [](Options& o, const QString&, QString&) { o.verify = true; }},
    {nullptr, "--no-verify", false, [](Options& o, const QString&, QString&) { o.verify = false; }},
    {nullptr, "--skip-blank", false, [](Options& o, const QString&, QString&) { o.skipBlank = true; }},
    {nullptr, "--offset", true, [](Options& o, const QString& v, QString&) {
         const auto offset = hexNumber(v, 4);
         if (!offset)
             throw UsageError{QStringLiteral("--offset needs a hexadecimal address up to FFFF: ") + v};
         o.offset = *offset;
     }},
    {nullptr, "--security", true, [](Options& o, const QString& v, QString&) { o.security = securityCode(v); }},
    {nullptr, "--security-from", true, [](Options& o, const QString& v, QString&) { o.securityFrom = v; }},
    {nullptr, "--protocol", true, [](Options& o, const QString& v, QString&) { o.protocol = protocolNamed(v); }},
    {nullptr, "--clock", true, [](Options& o, const QString& v, QString&) {
         const auto hz = part::parseFrequency(v.toStdString());
         if (!hz)
             throw UsageError{QStringLiteral("--clock needs a frequency such as 4.9152M, 8M or 8000000: ") + v};
         o.clock.oscHz = *hz;
     }},
    {nullptr, "--divide", true, [](Options& o, const QString& v, QString&) {
         if (v != QLatin1String("512") && v != QLatin1String("1024"))
             throw UsageError{QStringLiteral("--divide is 512 or 1024: ") + v};
         o.clock.divide = v.toInt();
     }},
    {nullptr, "--baud", true, [](Options&, const QString& v, QString& baud) { baud = v; }},
    {nullptr, "--keep", true, [](Options& o, const QString& v, QString&) {
         const auto range = flashRange(v);
         if (!range)
             throw UsageError{QStringLiteral("--keep needs a range FIRST-LAST of hexadecimal addresses from 8000 to "
                                             "FFFF: ") + v};
         o.keep << *range;
     }},
    {nullptr, "--reset", true, [](Options& o, const QString& v, QString&) { o.reset = resetLineNamed(v); }},
    {nullptr, "--verify-read", false, [](Options& o, const QString&, QString&) { o.verifyRead = true; }},
    {nullptr, "--milliseconds", false, [](Options& o, const QString&, QString&) { o.milliseconds = true; }},
    {nullptr, "--list-ports", false, [](Options& o, const QString&, QString&) { o.listPorts = true; }},
    {nullptr, "--list-parts", false, [](Options& o, const QString&, QString&) { o.listParts = true; }},
    {"-h", "--help", false, [](Options& o, const QString&, QString&) { o.help = true; }},
    {"-V", "--version", false, [](Options& o, const QString&, QString&) { o.version = true; }},
};
// clang-format on

const Option* optionNamed(const QString& a)
{
    for (const Option& option : Table)
        if ((option.shortName && a == QLatin1String(option.shortName)) || a == QLatin1String(option.longName))
            return &option;
    return nullptr;
}

// After every option: what they must agree on, and the defaults that depend
// on others.
void complete(Options& o, const QString& baudText, const QString& defaultPort)
{
    o.baud = lineRate(baudText, o.clock);
    if (o.help || o.version || o.listPorts || o.listParts)
        return;
    if (o.words.isEmpty())
        throw UsageError{QStringLiteral("no command given")};
    if (!o.keep.isEmpty() && o.words.first() != QLatin1String("program"))
        throw UsageError{QStringLiteral("--keep is for program")};
    if (o.security && !o.securityFrom.isEmpty())
        throw UsageError{QStringLiteral("--security and --security-from exclude each other")};
    if (o.ports.isEmpty())
        o.ports << (defaultPort.isEmpty() ? session::DefaultPort : defaultPort);
}

}  // namespace

Options parseOptions(const QStringList& args) { return parseOptions(args, qEnvironmentVariable(PortVariable)); }

Options parseOptions(const QStringList& args, const QString& defaultPort)
{
    Options o;
    o.algorithm = session::DefaultAlgorithm;
    QString baudText;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (const Option* option = optionNamed(a)) {
            if (option->takesValue && i + 1 >= args.size())
                throw UsageError{a + QStringLiteral(" needs a value")};
            option->apply(o, option->takesValue ? args[++i] : QString(), baudText);
        } else if (a.startsWith(QLatin1Char('-')) && a != QLatin1String("-")) {
            throw UsageError{QStringLiteral("unknown option: ") + a};
        } else {
            o.words << a;
        }
    }
    complete(o, baudText, defaultPort);
    return o;
}

}  // namespace cli
