// hc08dl-cli at the bench, in process on the virtual target's clock: input
// files that cannot be used, a target that does not answer, and the
// commands and options for a board on the bench.
#include "InProcessCli.h"

#include <QCoreApplication>
#include <QDir>

namespace {

using testing_support::Bytes;
using testing_support::CliResult;
using testing_support::matches;

class CliBench : public testing_support::InProcessCli { };

// Every command that reads an input file ends a file it cannot use with one
// line that names the file and why, at every log level, and sends nothing.
TEST_F(CliBench, AFileThatCannotBeUsedEndsWithALineThatSaysWhyAtEveryLevel)
{
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    struct Case {
        QString file;
        const char* why;
    };
    const Case cases[] = {
        {dir.filePath("missing.s19"), "the file does not exist"},
        {dir.filePath("folder"), "it is a folder"},
        {write("bad.s19", "S1130000zz\n"), "line 1: 'z' at character 9 is no hexadecimal digit"},
        {write("empty.s19", "S9030000FC\n"), "it holds no data"},
        {dir.filePath("missing.hex"), "the file does not exist"},
    };
    for (const Case& c : cases)
        for (const char* command : {"program", "verify", "image"})
            for (const char* level : {"none", "normal"}) {
                SCOPED_TRACE(std::string(command) + " " + c.file.toStdString() + " -l " + level);
                target();
                QStringList args{"-l", level, command, c.file};
                if (QLatin1String(command) == QLatin1String("image"))
                    args << dir.filePath("out.s19");
                const CliResult r = run(args);
                EXPECT_EQ(r.status, 2) << r.all();
                EXPECT_TRUE(r.out.isEmpty()) << r.all();
                ASSERT_FALSE(r.err.isEmpty()) << r.all();
                EXPECT_EQ(r.err.last(), "hc08dl-cli: cannot use " + c.file + ": " + c.why
                                            + "; check the file's name and contents, then run again");
                EXPECT_TRUE(t->hostBytes().empty()) << t->hostBytes().size() << " bytes sent";
            }
}

// A target that does not answer the security entry: the last line names
// the clock the host assumed beside the port, the cable and monitor mode,
// whichever command met it and whatever the log level.
TEST_F(CliBench, ATargetThatDoesNotAnswerNamesTheClockTheHostAssumed)
{
    struct Case {
        QStringList clock;
        const char* named;
    };
    const Case cases[] = {
        {{}, "4.9152 MHz (--clock)"},
        {{"--clock", "8M"}, "8 MHz (--clock)"},
        {{"--clock", "9.8304M", "--divide", "1024"}, "9.8304 MHz (--clock) and its divide 1024 (--divide)"},
    };
    const QString user = write("user.s19", testing_support::s19(0x8000, {1, 2, 3}));
    for (const Case& c : cases)
        for (const QStringList& command : {QStringList{"program", user}, {"erase"}, {"dump", "8000", "2"}})
            for (const char* level : {"none", "normal"}) {
                SCOPED_TRACE((c.clock + command).join(' ').toStdString() + " -l " + level);
                target();
                const CliResult r = run(QStringList{"-l", level} + c.clock + command, "dead-line");
                EXPECT_EQ(r.status, 1) << r.all();
                ASSERT_FALSE(r.err.isEmpty()) << r.all();
                EXPECT_EQ(r.err.last(),
                          QStringLiteral("hc08dl-cli: no answer from the target: check the port, the cable, that the "
                                         "target is in monitor mode and that its clock is ")
                              + c.named);
            }
}

// blank-check: 0 when the flash (or the range) holds only $FF, 3 with the
// first byte that does not, in both protocols; a range after the flash's
// first such byte is read to find its own.
TEST_F(CliBench, BlankCheckNamesTheFirstByteThatIsNotFF)
{
    struct Case {
        std::vector<std::pair<std::uint16_t, std::uint8_t>> bytes;  // the rest is $FF
        QStringList range;
        int status;
        const char* closes;  // a pattern
    };
    const char* took = R"( in \d+\.\d s \((checked|classic) protocol, \d+ baud\))";
    // clang-format off
    const Case cases[] = {
        {{}, {}, 0, "the flash is blank%1"},
        {{{0x9000, 0x00}}, {}, 3, R"(the flash is not blank at \$9000)"},
        {{{0xFFFE, 0x12}}, {}, 3, R"(the flash is not blank at \$FFFE)"},
        {{{0x9000, 0x00}}, {"8000-8FFF"}, 0, R"(\$8000-\$8FFF is blank%1)"},
        {{{0x9000, 0x00}}, {"9000-9000"}, 3, R"(\$9000-\$9000 is not blank at \$9000)"},
        {{{0x9000, 0x00}, {0xA010, 0x7F}}, {"A000-A0FF"}, 3, R"(\$A000-\$A0FF is not blank at \$A010)"},
        {{{0x9000, 0x00}, {0xA010, 0x7F}}, {"A011-FFFF"}, 0, R"(\$A011-\$FFFF is blank%1)"},
        {{{0x8FFF, 0xFE}}, {"8000-9FFF"}, 3, R"(\$8000-\$9FFF is not blank at \$8FFF)"},
    };
    // clang-format on
    for (const Case& c : cases)
        for (const QStringList& protocol : {QStringList{}, QStringList{"--protocol", "classic"}}) {
            SCOPED_TRACE((protocol + c.range).join(' ').toStdString());
            target();
            for (const auto& [at, value] : c.bytes)
                t->setFlash(at, Bytes{value});
            const Bytes before = flash();
            const CliResult r = run(protocol + QStringList{"blank-check"} + c.range);
            EXPECT_EQ(r.status, c.status) << r.all();
            ASSERT_EQ(r.out.size(), 1) << r.all();
            EXPECT_TRUE(matches(r.out.last(), QString::fromLatin1(c.closes).replace("%1", took))) << r.all();
            EXPECT_EQ(flash(), before) << "blank-check changes nothing";
        }
}

// The same on the CPU-level target, the committed loader answering.
TEST_F(CliBench, BlankCheckOnTheCpuTarget)
{
    cpu = true;
    for (const bool blank : {true, false}) {
        target();
        if (!blank)
            t->setFlash(0xC123, Bytes{0x55});
        const CliResult r = run({"blank-check"});
        EXPECT_EQ(r.status, blank ? 0 : 3) << r.all();
        ASSERT_FALSE(r.out.isEmpty()) << r.all();
        EXPECT_TRUE(r.out.last().startsWith(blank ? "the flash is blank in " : "the flash is not blank at $C123"))
            << r.all();
        EXPECT_TRUE(t->violations().empty()) << t->violations().front().text;
    }
}

// A range that is not one is a usage error before anything is sent.
TEST_F(CliBench, BlankCheckRefusesARangeThatIsNone)
{
    for (const char* range : {"9000", "7FFF-8000", "9000-8FFF", "8000-10000", "x-9000", "8000-", "8000-9000-A000"}) {
        SCOPED_TRACE(range);
        target();
        const CliResult r = run({"blank-check", range});
        EXPECT_EQ(r.status, 2) << r.all();
        EXPECT_TRUE(t->hostBytes().empty());
    }
}

// A board whose flash holds a firmware, a serial number at $9F00 and a
// trim byte in the file's last row; the file writes $8000-$81EF.
struct KeptBoard {
    Bytes old = Bytes(0x8000, 0xFF);
    Bytes file = Bytes(0x1F0);
    KeptBoard()
    {
        for (int i = 0; i < 0x300; ++i)
            old[std::size_t(i)] = std::uint8_t(i * 7 + 3);
        for (int i = 0; i < 16; ++i)
            old[std::size_t(0x1F00 + i)] = std::uint8_t(0xA0 + i);
        for (std::size_t i = 0; i < file.size(); ++i)
            file[i] = std::uint8_t(i * 11 + 1);
    }
    // What the flash must hold after program --keep of `ranges`.
    Bytes after(const std::vector<std::pair<int, int>>& ranges) const
    {
        Bytes b(0x8000, 0xFF);
        std::copy(file.begin(), file.end(), b.begin());
        for (const auto& [first, last] : ranges)
            for (int at = first; at <= last; ++at)
                b[std::size_t(at - 0x8000)] = old[std::size_t(at - 0x8000)];
        return b;
    }
};

// --keep: the bytes of each range survive program byte for byte, in a row
// of their own and in a row the file programs too, over both protocols on
// the CPU-level target that runs the committed loader.
TEST_F(CliBench, KeepProgramsTheRangesBackWithTheFile)
{
    cpu = true;
    const KeptBoard board;
    const QString user = write("user.s19", testing_support::s19(0x8000, board.file));
    struct Case {
        QStringList keep;
        std::vector<std::pair<int, int>> ranges;
    };
    const Case cases[] = {
        {{"--keep", "9F00-9F0F"}, {{0x9F00, 0x9F0F}}},
        {{"--keep", "81F8-81FF", "--keep", "9F00-9F0F"}, {{0x81F8, 0x81FF}, {0x9F00, 0x9F0F}}},
        {{"--keep", "8200-82FF"}, {{0x8200, 0x82FF}}},
    };
    for (const Case& c : cases)
        for (const QStringList& protocol : {QStringList{}, QStringList{"--protocol", "classic"}}) {
            SCOPED_TRACE((protocol + c.keep).join(' ').toStdString());
            target(board.old);
            const CliResult r = run(protocol + c.keep + QStringList{"program", user});
            EXPECT_EQ(r.status, 0) << r.all();
            ASSERT_FALSE(r.out.isEmpty()) << r.all();
            EXPECT_TRUE(r.out.last().startsWith("programmed and verified ")) << r.all();
            EXPECT_EQ(flash(), board.after(c.ranges));
            EXPECT_TRUE(t->violations().empty()) << t->violations().front().text;
        }
}

// --keep is refused where its bytes cannot be had or would be overwritten:
// nothing is erased, the flash is as it was.
TEST_F(CliBench, KeepIsRefusedWhereItsBytesCannotBeKept)
{
    const KeptBoard board;
    const QString user = write("user.s19", testing_support::s19(0x8000, board.file));
    struct Case {
        const char* what;
        QStringList command;
        bool locked;
        int status;
        QString last;
        bool sent;  // bytes went out to the target
    };
    const Case cases[] = {
        {"a locked part",
         {"--keep", "9F00-9F0F", "program", user},
         true,
         1,
         "hc08dl-cli: the part is secured, so the bytes of --keep cannot be read, nothing was erased: give its code "
         "with --security or --security-from, or program without --keep",
         true},
        {"a range the file writes",
         {"--keep", "9F00-9F0F", "--keep", "81E0-81FF", "program", user},
         false,
         2,
         "hc08dl-cli: --keep $81E0-$81FF: " + user + " writes $81E0 there itself; keep a range the file leaves blank",
         false},
        {"another command",
         {"--keep", "9F00-9F0F", "erase"},
         false,
         2,
         "Run hc08dl-cli --help for the commands and options.",
         false},
        {"no range",
         {"--keep", "9F00", "program", user},
         false,
         2,
         "Run hc08dl-cli --help for the commands and options.",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        target(board.old);
        if (c.locked)
            t->setFlash(0xFFF6, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
        const Bytes before = flash();
        const CliResult r = run(c.command);
        EXPECT_EQ(r.status, c.status) << r.all();
        ASSERT_FALSE(r.err.isEmpty()) << r.all();
        EXPECT_EQ(r.err.last(), c.last);
        EXPECT_EQ(flash(), before);
        EXPECT_EQ(!t->hostBytes().empty(), c.sent);
    }
}

// A read of the bytes to keep meets the line: one damaged echo is read
// again and the bytes are kept; a target that stops answering in it ends
// the run before the erase, with the flash as it was.
TEST_F(CliBench, AKeepReadTheLineSpoilsIsReadAgainOrEndsTheRunBeforeTheErase)
{
    const KeptBoard board;
    const QString user = write("user.s19", testing_support::s19(0x8000, board.file));
    // The entry is 11 host bytes; the reads of the range follow.
    struct Case {
        const char* fault;
        bool kept;
    };
    const Case cases[] = {
        {"corrupt-echo:13", true},
        {"drop-echo:12", true},
        {"silent-after:11", false},
        {"silent-after:14", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        target(board.old);
        const CliResult r = run({"--keep", "9F00-9F03", "program", user}, c.fault);
        EXPECT_EQ(r.status, c.kept ? 0 : 1) << r.all();
        EXPECT_EQ(flash(), c.kept ? board.after({{0x9F00, 0x9F03}}) : board.old);
        if (c.kept)
            continue;
        ASSERT_FALSE(r.err.isEmpty());
        EXPECT_TRUE(r.err.last().startsWith("hc08dl-cli: ")) << r.all();
        EXPECT_TRUE(r.err.last().contains("untouched")) << r.all();
    }
}

// The in-process port, left open when the command line closes it.
class LeftOpen : public serial::SerialPort {
public:
    explicit LeftOpen(serial::SerialPort& port)
        : port_(port)
    { }
    std::optional<serial::PortError> open(const QString& device) override { return port_.open(device); }
    void close() override { }
    bool isOpen() const override { return port_.isOpen(); }
    std::optional<serial::PortError> write(int value) override { return port_.write(value); }
    serial::ReadResult read() override { return port_.read(); }
    bool hasByte() const override { return port_.hasByte(); }
    std::optional<serial::PortError> setBaudRate(int baud) override { return port_.setBaudRate(baud); }

private:
    serial::SerialPort& port_;
};

// run starts the user's program through the monitor: at its reset vector,
// or at the address given. The program at $9000 (and a copy at $8000)
// stores its tag at $0080 and waits there: LDA #tag, STA $80, BRA *.
TEST_F(CliBench, RunStartsTheProgramAtItsResetVectorOrTheAddressGiven)
{
    cpu = true;
    struct Case {
        QStringList args;
        std::uint8_t tag;
        const char* closes;
    };
    const Case cases[] = {
        {{}, 0x5A, "running the program at $8000"},
        {{"9000"}, 0xA5, "running the program at $9000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        target();
        t->setFlash(0x8000, Bytes{0xA6, 0x5A, 0xB7, 0x80, 0x20, 0xFE});
        t->setFlash(0x9000, Bytes{0xA6, 0xA5, 0xB7, 0x80, 0x20, 0xFE});
        t->setFlash(0xFFFE, Bytes{0x80, 0x00});
        // The target runs only while the port is open; opening it again
        // would power it on afresh.
        LeftOpen port(t->port());
        const CliResult r = run(QStringList{"run"} + c.args, {}, &port);
        EXPECT_EQ(r.status, 0) << r.all();
        EXPECT_EQ(r.out, QStringList{c.closes}) << r.all();
        t->clock().pause(std::chrono::milliseconds(2));
        ASSERT_TRUE(cpuLog->peek) << "the program runs";
        EXPECT_EQ(cpuLog->peek(0x80), c.tag);

        EXPECT_EQ(cpuLog->runs, 1);
    }
}

// Nothing to run: an erased reset vector, a secured part (whose vector
// cannot be read), an address that is none.
TEST_F(CliBench, RunRefusesWhatItCannotStart)
{
    struct Case {
        const char* what;
        QStringList args;
        bool locked;
        int status;
        const char* last;
    };
    const Case cases[] = {
        {"an erased part",
         {},
         false,
         1,
         "hc08dl-cli: the reset vector at $FFFE holds $FFFF, the flash holds no program: program one, or give the "
         "address to run"},
        {"a secured part",
         {},
         true,
         1,
         "hc08dl-cli: the part is secured: give its code with --security or --security-from, or erase it"},
        {"no address", {"80000"}, false, 2, "Run hc08dl-cli --help for the commands and options."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        target();
        if (c.locked)
            t->setFlash(0xFFF6, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0x80, 0x00});
        const CliResult r = run(QStringList{"run"} + c.args);
        EXPECT_EQ(r.status, c.status) << r.all();
        ASSERT_FALSE(r.err.isEmpty()) << r.all();
        EXPECT_EQ(r.err.last(), c.last);
        EXPECT_TRUE(r.out.isEmpty()) << r.all();
    }
}

// --reset on a board whose reset is wired to a modem line: the line is
// held at its active level, released, and the entry follows once the
// monitor has started; a run with the wrong line (or none) finds no
// monitor to answer.
TEST_F(CliBench, ResetPulsesTheLineTheBoardIsWiredTo)
{
    using serial::ModemLine;
    struct Wiring {
        ModemLine line;
        bool active;
        const char* option;  // the --reset that matches it
    };
    const Wiring wirings[] = {
        {ModemLine::Dtr, true, "dtr"},
        {ModemLine::Rts, true, "rts"},
        {ModemLine::Dtr, false, "dtr-inverted"},
        {ModemLine::Rts, false, "rts-inverted"},
    };
    for (const Wiring& w : wirings)
        for (const char* option : {"dtr", "rts", "dtr-inverted", "rts-inverted", ""}) {
            SCOPED_TRACE(std::string("wired to ") + w.option + ", --reset " + option);
            target();
            t->setFlash(0x8000, Bytes{0x12, 0x34});
            t->port().wireReset(w.line, w.active);
            QStringList args{"dump", "8000", "2"};
            if (*option)
                args = QStringList{"--reset", option} + args;
            const CliResult r = run(args);
            const bool matches = QLatin1String(option) == QLatin1String(w.option);
            EXPECT_EQ(r.status, matches ? 0 : 1) << r.all();
            EXPECT_EQ(r.out, matches ? QStringList{"8000: 12 34"} : QStringList{}) << r.all();
            if (!matches)
                continue;
            // Held for 200 ms at the active level, then released 100 ms
            // before the first byte of the entry.
            const auto& changes = t->port().modemChanges();
            ASSERT_EQ(changes.size(), 2u);
            EXPECT_EQ(changes[0].on, w.active);
            EXPECT_EQ(changes[1].on, !w.active);
            const auto& bus = t->clock().bus();
            EXPECT_GE(bus.microseconds(changes[1].at - changes[0].at), 200'000);
            ASSERT_FALSE(t->trace().empty());
            EXPECT_GE(bus.microseconds(t->trace().front().start - changes[1].at), 100'000);
        }
}

// A port without modem lines cannot reset the target: the run says so and
// sends nothing.
TEST_F(CliBench, ResetOverAPortWithoutModemLinesSaysSo)
{
    struct NoLines : LeftOpen {
        using LeftOpen::LeftOpen;
        std::optional<serial::PortError> setModemLine(serial::ModemLine, bool) override
        {
            return serial::PortError{serial::PortErrorNo::Write, QStringLiteral("no modem lines")};
        }
    };
    target();
    NoLines port(t->port());
    const CliResult r = run({"--reset", "dtr", "dump", "8000", "2"}, {}, &port);
    EXPECT_EQ(r.status, 1) << r.all();
    EXPECT_TRUE(t->hostBytes().empty());
    EXPECT_TRUE(r.all().find("cannot set DTR: no modem lines") != std::string::npos) << r.all();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
