// hc08-vtarget through a real pseudo-terminal. Waits here are real time,
// but each ends as soon as the bytes are there; the long limits only bound
// a failing run.

#include "TerminalBaud.h"
#include "cpu/Programs.h"
#include "part/PartList.h"
#include "sim/vtarget/LineRate.h"

#include <QCoreApplication>
#include <QSerialPort>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int GiveUpMs = 5000;

Bytes twice(const Bytes& bytes)
{
    Bytes out;
    for (auto b : bytes)
        out.insert(out.end(), {b, b});
    return out;
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A running hc08-vtarget and the first line it printed.
class Vtarget {
public:
    explicit Vtarget(std::vector<std::string> args)
    {
        args.insert(args.begin(), HC08_VTARGET_PATH);
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0)
            return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_adddup2(&fa, err[1], 2);
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
        firstLine_ = readLine(out_);
    }

    ~Vtarget()
    {
        if (pid_ > 0)
            stop();
        close(out_);
        close(err_);
    }

    const std::string& path() const { return firstLine_; }

    // SIGTERM, then the exit status.
    int stop()
    {
        kill(pid_, SIGTERM);
        return wait();
    }

    int wait()
    {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string stderrText() { return readLine(err_); }
    // All of standard error up to the end (the process has exited).
    std::string allStderr()
    {
        std::string text;
        char b[4096];
        ssize_t n;
        while ((n = ::read(err_, b, sizeof b)) > 0)
            text.append(b, std::size_t(n));
        return text;
    }
    // Standard output after the first line, up to the end (the process has exited).
    std::string restOfStdout()
    {
        std::string text;
        char b[4096];
        ssize_t n;
        while ((n = ::read(out_, b, sizeof b)) > 0)
            text.append(b, std::size_t(n));
        return text;
    }
    pid_t pid() const { return pid_; }

private:
    static std::string readLine(int fd)
    {
        std::string line;
        char c;
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, GiveUpMs) > 0 && ::read(fd, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string firstLine_;
};

// A host on the pty's slave with plain POSIX calls.
class PtyHost {
public:
    explicit PtyHost(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY))
    { }
    ~PtyHost() { close(); }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    bool ok() const { return fd_ >= 0; }
    bool setBaud(long baud) { return setTerminalBaud(fd_, baud); }
    // True when the device has gone: a write fails.
    // Writes `bytes` in one piece: they follow each other on the line.
    void writeAll(const Bytes& bytes) { (void)!::write(fd_, bytes.data(), bytes.size()); }
    bool broken()
    {
        const std::uint8_t b = 0xFF;
        return ::write(fd_, &b, 1) < 0;
    }

    // Receives `count` bytes, or what came before the limit.
    Bytes receive(std::size_t count)
    {
        Bytes got;
        pollfd p{fd_, POLLIN, 0};
        while (got.size() < count && poll(&p, 1, GiveUpMs) > 0) {
            std::uint8_t b[256];
            const ssize_t n = ::read(fd_, b, std::min(sizeof b, count - got.size()));
            if (n <= 0)
                break;
            got.insert(got.end(), b, b + n);
        }
        return got;
    }

    // Sends each byte after both its echoes and a bit time of quiet line,
    // as the monitor asks; returns all that came back, `extra` bytes after
    // the last echo included.
    Bytes exchange(const Bytes& bytes, std::size_t extra = 0)
    {
        Bytes got;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(150));
            if (::write(fd_, &bytes[i], 1) != 1)
                break;
            got = got + receive(2 + (i + 1 == bytes.size() ? extra : 0));
        }
        return got;
    }

    Bytes unlock(const Bytes& code = Bytes(8, 0xFF)) { return exchange(code, 1); }
    std::uint8_t read(std::uint16_t a)
    {
        Bytes got = exchange({0x4A, std::uint8_t(a >> 8), std::uint8_t(a)}, 1);
        return got.size() == 7 ? got[6] : 0xEE;
    }
    void write(std::uint16_t a, std::uint8_t v) { exchange({0x49, std::uint8_t(a >> 8), std::uint8_t(a), v}); }

private:
    int fd_;
};

class VtargetTest : public ::testing::Test {
protected:
    std::filesystem::path tempFile(const char* name)
    {
        auto p = std::filesystem::temp_directory_path() / ("hc08-vtarget-" + std::to_string(getpid()) + "-" + name);
        std::filesystem::remove(p);
        files_.push_back(p);
        return p;
    }
    void TearDown() override
    {
        for (auto& f : files_)
            std::filesystem::remove(f);
    }

private:
    std::vector<std::filesystem::path> files_;
};

TEST_F(VtargetTest, PrintsTheDeviceAndAnswersTheSecurityEntryAndARead)
{
    Vtarget v({});
    ASSERT_EQ(v.path().rfind("/dev/", 0), 0u) << v.path();
    PtyHost host(v.path());
    ASSERT_TRUE(host.ok());
    EXPECT_EQ(host.unlock(), twice(Bytes(8, 0xFF)) + Bytes{0x00});
    EXPECT_EQ(host.exchange({0x4A, 0x00, 0x40}, 1), twice({0x4A, 0x00, 0x40}) + Bytes{0x40});
    host.close();
    EXPECT_EQ(v.stop(), 0);
}

TEST_F(VtargetTest, PacedAnswersAreTheSame)
{
    Vtarget v({"--pace"});
    PtyHost host(v.path());
    EXPECT_EQ(host.unlock(), twice(Bytes(8, 0xFF)) + Bytes{0x00});
    EXPECT_EQ(host.read(0x0040), 0x40);
}

TEST_F(VtargetTest, SecurityOptionLocksOutTheErasedCodeAndEachOpenIsAPowerOn)
{
    Vtarget v({"--security", "0102030405060708"});
    {
        PtyHost host(v.path());
        host.unlock();
        EXPECT_EQ(host.read(0x0040), 0x00);
        EXPECT_EQ(host.read(0xFFF6), 0xAD);
    }
    PtyHost host(v.path());
    EXPECT_EQ(host.unlock({1, 2, 3, 4, 5, 6, 7, 8}), twice({1, 2, 3, 4, 5, 6, 7, 8}) + Bytes{0x00});
    EXPECT_EQ(host.read(0x0040), 0x40);
    EXPECT_EQ(host.read(0xFFF6), 0x01);
}

TEST_F(VtargetTest, FlashFileKeepsProgrammedRowsAcrossRuns)
{
    const auto file = tempFile("flash.bin");
    {
        Vtarget v({"--flash", file.string(), "--loader-model"});
        PtyHost host(v.path());
        host.unlock();
        host.write(0x00FE, 0x00);
        host.write(0x00FF, 0xA8);
        host.exchange({0x28});
        const Bytes row = Bytes{0x44, 0x80, 0x40, 0x40} + Bytes(64, 0x5A);
        EXPECT_EQ(host.exchange(row, 64).size(), 2 * row.size() + 64);
        host.close();
        EXPECT_EQ(v.stop(), 0);
    }
    ASSERT_EQ(std::filesystem::file_size(file), 32768u);
    std::ifstream in(file, std::ios::binary);
    std::vector<char> flash((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(std::uint8_t(flash[0x3F]), 0xFF);
    EXPECT_EQ(std::uint8_t(flash[0x40]), 0x5A);
    EXPECT_EQ(std::uint8_t(flash[0x7F]), 0x5A);

    Vtarget v({"--flash", file.string()});
    PtyHost host(v.path());
    host.unlock();
    EXPECT_EQ(host.read(0x8040), 0x5A);
    EXPECT_EQ(host.read(0x8000), 0xFF);
}

TEST_F(VtargetTest, AFlashFileOfTheWrongSizeIsRefused)
{
    const auto file = tempFile("short.bin");
    std::ofstream(file) << "short";
    Vtarget v({"--flash", file.string()});
    EXPECT_EQ(v.wait(), 2);
    EXPECT_NE(v.stderrText().find("32768"), std::string::npos);
}

TEST_F(VtargetTest, BadOptionsExitWithStatus2AndAMessage)
{
    const std::vector<std::vector<std::string>> bad = {{"--bogus"},
                                                       {"--security", "12"},
                                                       {"--fault", "drop-echo"},
                                                       {"--flash"},
                                                       {"--pace=1"},
                                                       {"--baud-error", "x"},
                                                       {"--latency", "0"},
                                                       {"--packet", "-1"},
                                                       {"--fault", "weak-bits:0"},
                                                       {"--clock", "fast"},
                                                       {"--clock", "20M"},
                                                       {"--clock", "0.5M"},
                                                       {"--divide", "256"},
                                                       {"--clock", "40M", "--divide", "1024"},
                                                       {"--clock"}};
    for (const auto& args : bad) {
        SCOPED_TRACE(args[0]);
        Vtarget v(args);
        EXPECT_EQ(v.wait(), 2);
        EXPECT_EQ(v.path(), "");                                   // nothing on standard output ...
        EXPECT_EQ(v.stderrText().rfind("hc08-vtarget: ", 0), 0u);  // ... the message on standard error
    }
}

// --part takes a part's names as the command line does and refuses others
// with the known parts; --list-parts prints the command line's list.
TEST_F(VtargetTest, ThePartIsNamedAsOnTheCommandLineAndListedTheSame)
{
    for (const char* name : {"MC68HC908GP32", "gp32", "68HC908GP32"}) {
        SCOPED_TRACE(name);
        Vtarget v({"--part", name});
        PtyHost host(v.path());
        ASSERT_TRUE(host.ok());
        EXPECT_EQ(host.unlock(), twice(Bytes(8, 0xFF)) + Bytes{0x00});
        host.close();
        EXPECT_EQ(v.stop(), 0);
    }
    for (const char* name : {"X", "GP3", ""}) {
        SCOPED_TRACE(name);
        Vtarget v({"--part", name});
        EXPECT_EQ(v.wait(), 2);
        EXPECT_EQ(v.path(), "");
        EXPECT_EQ(v.stderrText(), std::string("hc08-vtarget: unknown part \"") + name
                                      + "\": known parts: " + part::knownNames() + " (see --help)");
    }

    Vtarget list({"--list-parts"});
    EXPECT_EQ(list.wait(), 0);
    std::string expected;
    for (const part::Part& p : part::Parts)
        expected += part::listLine(p) + '\n';
    EXPECT_EQ(list.path() + '\n' + list.restOfStdout(), expected);
    EXPECT_EQ(list.allStderr(), "");
}

// The host's rate as it set it on the terminal, standard or not.
TEST_F(VtargetTest, TheTerminalsRateIsReadAtAnyBaud)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    PtyHost host(ptsname(master));
    ASSERT_TRUE(host.ok());
    for (long baud : {9600L, 15625L, 62500L, 3906L, 38400L}) {
        ASSERT_TRUE(host.setBaud(baud)) << baud;
        EXPECT_EQ(vtarget::terminalBaud(master), baud);
    }
    host.close();
    ::close(master);
}

// The monitor's line runs at OSC1 / divide: 15625 baud at 8 MHz / 512 and
// at 16 MHz / 1024, which the target follows on its terminal.
TEST_F(VtargetTest, ATargetAt8MHzAnswersAHostAt15625)
{
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--clock", "8M"}, {"--clock=16MHz", "--divide", "1024"}}) {
        SCOPED_TRACE(args[0]);
        Vtarget v(args);
        PtyHost host(v.path());
        ASSERT_TRUE(host.setBaud(15625));
        EXPECT_EQ(host.unlock(), twice(Bytes(8, 0xFF)) + Bytes{0x00});
        EXPECT_EQ(host.read(0x0040), 0x40);
    }
}

// The CPU core runs at the target's bus: flash.asm, counted for the
// 2.4576 MHz bus (84 cycles a byte), programs for 21 us a byte at 8 MHz.
// The flash says so, and the statistics hold the times it measured.
TEST_F(VtargetTest, TheStatisticsHoldTheFlashTimesTheCodeGaveAtTheTargetsBus)
{
    const auto stats = tempFile("stats");
    for (const char* clock : {"4.9152M", "8M"}) {
        SCOPED_TRACE(clock);
        Vtarget v({"--clock", clock, "--stats", stats.string()});
        PtyHost host(v.path());
        ASSERT_TRUE(host.setBaud(clock[0] == '8' ? 15625 : 9600));
        host.unlock();
        for (std::size_t i = 0; i < sizeof hc08test::FlashProgram; ++i)
            host.write(std::uint16_t(hc08test::FlashOrigin + i), hc08test::FlashProgram[i]);
        host.write(0x00FE, hc08test::FlashProgramRow >> 8);
        host.write(0x00FF, hc08test::FlashProgramRow & 0xFF);
        EXPECT_EQ(host.exchange({0x28}), twice({0x28}));
        // The routine ends in STOP, which the target reports; at 8 MHz after
        // its 64 flash violations, past the kinds a second it shows, so only
        // in the count that closes the second.
        const char* end = clock[0] == '8' ? "not shown" : "STOP";
        std::string err;
        for (std::string line; err.find(end) == std::string::npos && !(line = v.stderrText()).empty();)
            err += line + "\n";
        host.close();
        EXPECT_EQ(v.stop(), 0);
        err += v.allStderr();
        std::ifstream in(stats);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text.rfind("line=", 0), 0u) << text;
        if (clock[0] == '8') {
            EXPECT_NE(text.find("\ntPROG=21.0-21.0\n"), std::string::npos) << text;
            EXPECT_NE(err.find("tPROG needs 30 us"), std::string::npos) << err;
        } else {
            EXPECT_NE(text.find("\ntPROG=34.2-34.2\n"), std::string::npos) << text;
            EXPECT_EQ(err.find("flash at cycle"), std::string::npos) << err;
        }
    }
}

TEST_F(VtargetTest, OptionsTheBehaviouralLoaderCannotHonourAreRefusedNamingTheMode)
{
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--loader-model", "--cop"}, {"--baud-error", "2", "--loader-model"}}) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        Vtarget v(args);
        EXPECT_EQ(v.wait(), 2);
        const std::string message = v.stderrText();
        EXPECT_NE(message.find("--loader-model"), std::string::npos) << message;
        EXPECT_NE(message.find("CPU-level target"), std::string::npos) << message;
    }
}

// Code that runs away: a loop storing where nothing is implemented breaks
// a rule at every store. The target still serves signals and the line,
// reports the stores in a few lines, and ends on SIGTERM with the flash
// file written.
TEST_F(VtargetTest, RunawayCodeEndsOnSigtermAndKeepsItsDiagnosticsShort)
{
    const auto file = tempFile("runaway.bin");
    for (const char* pace : {"", "--pace"}) {
        SCOPED_TRACE(pace);
        std::filesystem::remove(file);
        std::vector<std::string> args = {"--flash", file.string()};
        if (*pace)
            args.push_back(pace);
        Vtarget v(args);
        PtyHost host(v.path());
        host.unlock();
        const Bytes loop = {0xC7, 0xFE, 0x10, 0x20, 0xFB};  // 1$: STA $FE10, BRA 1$
        for (std::size_t i = 0; i < loop.size(); ++i)
            host.write(std::uint16_t(0x00A8 + i), loop[i]);
        host.write(0x00FE, 0x00);
        host.write(0x00FF, 0xA8);
        EXPECT_EQ(host.exchange({0x28}), twice({0x28}));
        // The loop has run once its stores are reported as repeated; no
        // fixed sleep, which a busy machine would outlast.
        std::string err;
        for (std::string line; err.find("repeated") == std::string::npos && !(line = v.stderrText()).empty();)
            err += line + "\n";
        kill(v.pid(), SIGTERM);
        EXPECT_EQ(v.wait(), 0);
        err += v.allStderr();
        EXPECT_LT(err.size(), 100'000u);
        EXPECT_NE(err.find("repeated"), std::string::npos) << err.substr(0, 2000);
        EXPECT_EQ(std::filesystem::file_size(file), 32768u);
    }
}

TEST_F(VtargetTest, AJumpIntoUnimplementedMemoryIsReportedAndTheMonitorAnswersAgain)
{
    Vtarget v({});
    PtyHost host(v.path());
    host.unlock();
    const Bytes jump = {0xCC, 0x40, 0x00};  // JMP $4000
    for (std::size_t i = 0; i < jump.size(); ++i)
        host.write(std::uint16_t(0x00A8 + i), jump[i]);
    host.write(0x00FE, 0x00);
    host.write(0x00FF, 0xA8);
    host.exchange({0x28});
    EXPECT_NE(v.stderrText().find("illegal address $4000 reset"), std::string::npos);
    EXPECT_EQ(host.unlock(), twice(Bytes(8, 0xFF)) + Bytes{0x00});
    EXPECT_EQ(host.read(0x00A8), 0xCC);
}

// The third byte starts while the monitor echoes the first: in both modes
// the target says so on standard error, once.
TEST_F(VtargetTest, AHostByteWhileTheMonitorSendsIsReported)
{
    for (const char* mode : {"--loader-model", "--cpu"}) {
        SCOPED_TRACE(mode);
        Vtarget v({mode});
        PtyHost host(v.path());
        host.writeAll({0xFF, 0xFF, 0xFF});
        EXPECT_EQ(host.receive(6), twice({0xFF, 0xFF, 0xFF}));
        const std::string err = v.stderrText();
        EXPECT_EQ(err.rfind("hc08-vtarget: monitor byte too soon at cycle ", 0), 0u) << err;
        EXPECT_NE(err.find("host byte $FF began at "), std::string::npos) << err;
        EXPECT_NE(err.find(" while the monitor was sending until "), std::string::npos) << err;
        host.close();
        EXPECT_EQ(v.stop(), 0);
    }
}

TEST_F(VtargetTest, FailPortHangsUpTheDevice)
{
    Vtarget v({"--fault", "fail-port:2"});
    PtyHost host(v.path());
    EXPECT_EQ(host.exchange({0xFF}), twice({0xFF}));
    host.exchange({0xFF});
    // The target hangs up as soon as it has taken the byte; give it a moment.
    bool broken = false;
    for (int i = 0; i < 200 && !broken; ++i) {
        broken = host.broken();
        if (!broken)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(broken);
}

TEST_F(VtargetTest, QSerialPortCanTalkToIt)
{
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    Vtarget v({});
    QSerialPort port;
    port.setPortName(QString::fromStdString(v.path()));
    ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
    ASSERT_TRUE(port.setBaudRate(9600) && port.setDataBits(QSerialPort::Data8) && port.setParity(QSerialPort::NoParity)
                && port.setStopBits(QSerialPort::OneStop) && port.setFlowControl(QSerialPort::NoFlowControl));
    QByteArray got;
    for (int i = 0; i < 8; ++i) {
        port.putChar(char(0xFF));
        port.flush();
        while (got.size() < 2 * (i + 1) && port.waitForReadyRead(GiveUpMs))
            got += port.readAll();
    }
    while (got.size() < 17 && port.waitForReadyRead(GiveUpMs))
        got += port.readAll();
    EXPECT_EQ(got, QByteArray(16, char(0xFF)) + QByteArray(1, '\0'));
}

}  // namespace
