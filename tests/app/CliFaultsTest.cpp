// hc08dl-cli's commands in process, on the virtual target and its clock: a
// security entry or a status read that the line damages, a part that is
// really locked, and results that cannot be written all the way.
#include "Cli.h"
#include "InProcessCli.h"
#include "LoaderFixture.h"
#include "sim/InProcessTarget.h"
#include "sim/vtarget/CpuProgram.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The host's bytes of an entry as the faults count them: the code is 1-8,
// the READ of the security status 9 (its command), 10 and 11 (its address).
constexpr long StatusRead = 9;

const QString StatusUnread = QStringLiteral(
    "hc08dl-cli: the line failed while the security status was read, nothing was erased: check the cable, then run "
    "again");
const QString EntryDamaged = QStringLiteral(
    "hc08dl-cli: the security entry was damaged on the line: power the target off and on, then run again");
const QString NoAnswer = QStringLiteral(
    "hc08dl-cli: no answer from the target: check the port, the cable, that the target is in monitor mode and that "
    "its clock is 4.9152 MHz (--clock)");
const QString ReadAgain = QStringLiteral("Reading the security status again");
const QString NotWritten
    = QStringLiteral("hc08dl-cli: the result could not be written to standard output: No space left on device");

using Result = testing_support::CliResult;
using testing_support::matches;
using testing_support::readBack;
QStringList lines(const QByteArray& bytes) { return testing_support::messages(bytes); }

// A virtual target whose flash holds an old firmware, and hc08dl-cli run
// against it with the committed loader.
class CliFaults : public ::testing::Test {
protected:
    CliFaults()
    {
        old = Bytes(0x8000, 0xFF);
        for (int i = 0; i < 0x300; ++i)
            old[std::size_t(i)] = std::uint8_t(i * 7 + 3);
        image = Bytes(0x200);
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = std::uint8_t(i * 11 + 1);
        user = write(QStringLiteral("user.s19"), testing_support::s19(0x8000, image, "\n"));
    }

    QString write(const QString& name, const QByteArray& content)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return f.fileName();
    }

    // A fresh target, whose faults count the host's bytes from 1 again, with
    // `flash` at $8000.
    sim::InProcessTarget& target(const Bytes& flash)
    {
        t = std::make_unique<sim::InProcessTarget>();
        if (cpu)
            t->setProgramFactory(vtarget::cpuCoreFactory(std::make_shared<vtarget::CpuRunLog>()));
        t->setFlash(0x8000, flash);
        return *t;
    }
    // The part holds a code at $FFF6-$FFFD that the host does not send.
    void lockPart() { t->setFlash(0xFFF6, Bytes{1, 2, 3, 4, 5, 6, 7, 8}); }

    Result run(const QStringList& command, const std::string& faults = {}, std::FILE* out = std::tmpfile())
    {
        EXPECT_TRUE(t->setFaults(faults)) << faults;
        std::FILE* err = std::tmpfile();
        const QStringList args = QStringList{"-a", QStringLiteral(HC08_FIRMWARE_SX)} + command;
        const int status = cli::run(args, t->port(), t->clock(), out, err);
        return {status, lines(readBack(out)), lines(readBack(err))};
    }

    Bytes flash() const { return t->flash(0x8000, 0x8000); }
    Bytes programmed() const
    {
        Bytes b(0x8000, 0xFF);
        std::copy(image.begin(), image.end(), b.begin());
        return b;
    }

    std::unique_ptr<sim::InProcessTarget> t;
    bool cpu = false;  // the CPU-level core after RUN, else the behavioural loader
    QTemporaryDir dir;
    Bytes old, image;
    QString user;
};

// What a command must end with on a part whose status was read, and what it
// leaves in the flash.
struct Command {
    const char* name;
    QStringList args;  // after the name; %1 is the user file, %2 the folder
    const char* closes;
    enum class Leaves { Old, Image, Erased } leaves;
    bool programmedBefore = false;  // the flash holds the user file when it starts
};

QStringList expanded(const Command& c, const QString& user, const QString& folder)
{
    QStringList args{QString::fromLatin1(c.name)};
    for (const QString& a : c.args)
        args << QString(a).replace(QStringLiteral("%1"), user).replace(QStringLiteral("%2"), folder);
    return args;
}

// clang-format off
const Command Commands[] = {
    {"program", {"%1"}, R"(programmed and verified \d+ bytes in \d+\.\d s \(checked protocol, 57600 baud\))",
     Command::Leaves::Image},
    {"program", {"--protocol", "classic", "%1"}, R"(programmed and verified \d+ bytes in \d+\.\d s \(classic protocol, 9600 baud\))",
     Command::Leaves::Image},
    {"erase", {}, R"(erased in \d+\.\d s)", Command::Leaves::Erased},
    {"verify", {"%1"}, R"(verified \d+ bytes in \d+\.\d s \(checked protocol, 57600 baud\))", Command::Leaves::Image,
     true},
    {"read", {"%2/back.bin"}, R"(read the flash in \d+\.\d s into .*/back\.bin)", Command::Leaves::Old},
    {"dump", {"8000", "2"}, "8000: 03 0A", Command::Leaves::Old},
};
// clang-format on

// One bad echo in the status read: read again, every command ends as on a
// clean line, and none says the part is secured.
TEST_F(CliFaults, ADamagedStatusReadIsReadAgainAndEveryCommandEndsAsOnACleanLine)
{
    for (const Command& c : Commands)
        for (const char* kind : {"drop-echo", "corrupt-echo"})
            for (long at = StatusRead; at < StatusRead + 3; ++at) {
                const std::string fault = std::string(kind) + ":" + std::to_string(at);
                SCOPED_TRACE(std::string(c.name) + " " + c.args.join(' ').toStdString() + ", " + fault);
                target(c.programmedBefore ? programmed() : old);
                const Result r = run(expanded(c, user, dir.path()), fault);
                EXPECT_EQ(r.status, 0) << r.all();
                EXPECT_TRUE(r.err.contains(ReadAgain)) << r.all();
                ASSERT_FALSE(r.out.isEmpty()) << r.all();
                EXPECT_TRUE(matches(r.out.last(), QString::fromLatin1(c.closes))) << r.all();
                EXPECT_FALSE(r.all().find("secured") != std::string::npos) << r.all();
                const Bytes expected = c.leaves == Command::Leaves::Image    ? programmed()
                                       : c.leaves == Command::Leaves::Erased ? Bytes(0x8000, 0xFF)
                                                                             : old;
                EXPECT_EQ(flash(), expected);
            }
}

// The same on the CPU-level target, which runs the committed loader.
TEST_F(CliFaults, OnTheCpuADamagedStatusReadStillProgramsAndVerifies)
{
    cpu = true;
    for (const Command& c : {Commands[0], Commands[1], Commands[2]}) {
        SCOPED_TRACE(std::string(c.name) + " " + c.args.join(' ').toStdString());
        target(old);
        const Result r = run(expanded(c, user, dir.path()), "drop-echo:11");
        EXPECT_EQ(r.status, 0) << r.all();
        EXPECT_TRUE(r.err.contains(ReadAgain)) << r.all();
        ASSERT_FALSE(r.out.isEmpty()) << r.all();
        EXPECT_TRUE(matches(r.out.last(), QString::fromLatin1(c.closes))) << r.all();
        EXPECT_EQ(flash(), c.leaves == Command::Leaves::Image ? programmed() : Bytes(0x8000, 0xFF));
        EXPECT_TRUE(t->violations().empty()) << t->violations().front().text;
    }
}

// A line that stays bad in the status read: every command stops with the
// line that blames the line, and the old firmware is all there.
TEST_F(CliFaults, AStatusThatNeverReadsCleanlyStopsEveryCommandWithTheFlashAsItWas)
{
    for (const Command& c : Commands)
        for (const char* line : {"silent-after:10", "drop-echo:11,drop-echo:17,drop-echo:23"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + line);
            target(c.programmedBefore ? programmed() : old);
            const Bytes before = flash();
            const Result r = run(expanded(c, user, dir.path()), line);
            EXPECT_EQ(r.status, 1) << r.all();
            ASSERT_FALSE(r.err.isEmpty());
            EXPECT_EQ(r.err.last(), StatusUnread) << r.all();
            EXPECT_EQ(flash(), before);
            EXPECT_FALSE(QFile::exists(dir.filePath("back.bin")));
        }
}

// A part whose code the host does not give reads as locked, damaged first
// read or not: program and erase erase it and say so, the others refuse.
TEST_F(CliFaults, ALockedPartKeepsItsTextsWhetherOrNotItsFirstStatusReadWasDamaged)
{
    struct Case {
        QStringList command;
        int status;
        QString last;  // of standard output, else of standard error: a pattern
        bool erased;
    };
    const QString secured = QRegularExpression::escape(QStringLiteral(
        "hc08dl-cli: the part is secured: give its code with --security or --security-from, or erase it"));
    // clang-format off
    const Case cases[] = {
        {{"program", user}, 1, QRegularExpression::escape(
             "hc08dl-cli: the part is secured and was erased: power it off and on, then run again"), true},
        {{"erase"}, 0, R"(erased in \d+\.\d s; the part was secured: power it off and on before the next run)", true},
        {{"verify", user}, 1, secured, false},
        {{"dump", "8000", "2"}, 1, secured, false},
    };
    // clang-format on
    for (const Case& c : cases)
        for (const char* fault : {"", "drop-echo:11", "corrupt-echo:9"}) {
            SCOPED_TRACE(c.command.join(' ').toStdString() + ", " + fault);
            target(old);
            lockPart();
            const Bytes before = flash();
            const Result r = run(c.command, fault);
            EXPECT_EQ(r.status, c.status) << r.all();
            const QStringList& said = c.status == 0 ? r.out : r.err;
            ASSERT_FALSE(said.isEmpty()) << r.all();
            EXPECT_TRUE(matches(said.last(), c.last)) << r.all();
            EXPECT_EQ(flash() == Bytes(0x8000, 0xFF), c.erased);
            if (!c.erased) {
                EXPECT_EQ(flash(), before);
            }
        }
}

// A damaged echo of a byte of the code ends the entry; the line says what
// happened and what to do. The first byte without any answer is no target.
TEST_F(CliFaults, ADamagedEchoOfTheCodeSaysToPowerTheTargetOffAndOn)
{
    struct Case {
        const char* fault;
        QString said;
    };
    const Case cases[] = {
        {"drop-echo:1", NoAnswer},     {"corrupt-echo:1", EntryDamaged}, {"drop-echo:2", EntryDamaged},
        {"drop-echo:8", EntryDamaged}, {"corrupt-echo:5", EntryDamaged}, {"corrupt-echo:8", EntryDamaged},
    };
    for (const Case& c : cases)
        for (const char* command : {"program", "verify"}) {
            SCOPED_TRACE(std::string(command) + ", " + c.fault);
            target(old);
            const Result r = run({command, user}, c.fault);
            EXPECT_EQ(r.status, 1);
            ASSERT_FALSE(r.err.isEmpty());
            EXPECT_EQ(r.err.last(), c.said) << r.all();
            EXPECT_EQ(flash(), old);
        }
}

// A result that does not get through to standard output fails the run and
// says so, instead of closing with "wrote" or "read".
TEST_F(CliFaults, AResultThatCannotBeWrittenToStandardOutputFailsTheRun)
{
    const QStringList commands[] = {
        {"image", user, "-"}, {"read", "-"}, {"dump", "8000", "16"}, {"verify", user}, {"--version"}, {"--help"},
    };
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(' ').toStdString());
        target(programmed());
        std::FILE* full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        const Result r = run(command, {}, full);
        EXPECT_EQ(r.status, 1) << r.all();
        ASSERT_FALSE(r.err.isEmpty());
        EXPECT_EQ(r.err.last(), NotWritten) << r.all();
        EXPECT_FALSE(r.err.join('\n').contains(QStringLiteral("wrote the image"))) << r.all();
        EXPECT_FALSE(r.err.join('\n').contains(QStringLiteral("read the flash"))) << r.all();
    }
}

// read into a folder that does not exist is refused before the port opens:
// not a byte on the line, status 2, the log line names the folder.
TEST_F(CliFaults, ReadIntoAFolderThatDoesNotExistIsRefusedBeforeThePortOpens)
{
    const QString missing = dir.filePath(QStringLiteral("no/such"));
    target(old);
    const Result r = run({"read", missing + "/back.s19"});
    EXPECT_EQ(r.status, 2) << r.all();
    EXPECT_TRUE(t->hostBytes().empty()) << t->hostBytes().size() << " bytes sent";
    ASSERT_FALSE(r.err.isEmpty());
    EXPECT_EQ(r.err.last(), "Cannot write " + missing + "/back.s19 - no folder " + missing) << r.all();
}

// dump reads with one READ and then IREAD: a lost or damaged echo in any of
// its commands is read again from a READ, and the listing is a clean run's,
// for an odd count and for one that ends at $FFFF.
TEST_F(CliFaults, ADumpWhoseEchoGoesWrongListsWhatACleanOneLists)
{
    struct Case {
        QStringList args;
        long commandBytes;  // READ, then an IREAD for each two bytes after the first
    };
    const Case cases[] = {{{"dump", "8000", "33"}, 3 + 16}, {{"dump", "FFF0", "16"}, 3 + 7 + 3}};
    for (const Case& c : cases) {
        target(old);
        const Result clean = run(c.args);
        ASSERT_EQ(clean.status, 0) << clean.all();
        const long cleanBytes = long(t->hostBytes().size());
        const long first = cleanBytes - c.commandBytes + 1;
        for (const char* kind : {"drop-echo", "corrupt-echo"})
            for (long at : {first, first + 2, first + 3, first + 4, first + c.commandBytes - 1}) {
                const std::string fault = std::string(kind) + ":" + std::to_string(at);
                SCOPED_TRACE(c.args.join(' ').toStdString() + ", " + fault);
                target(old);
                const Result r = run(c.args, fault);
                EXPECT_EQ(r.status, 0) << r.all();
                EXPECT_EQ(r.out, clean.out) << r.all();
                EXPECT_GT(long(t->hostBytes().size()), cleanBytes) << "read again";
                EXPECT_TRUE(t->violations().empty()) << t->violations().front().text;
            }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
