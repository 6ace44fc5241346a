// hc08dl-cli against hc08-vtarget: exit statuses and what it prints.
#include "BadFiles.h"
#include "LoaderFixture.h"
#include "VTarget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::VTarget;

namespace {

struct Result {
    int status;
    QStringList out;  // lines of standard output
    QString err;
    QStringList log;  // lines of standard error: the status log
};

class Cli : public ::testing::Test {
protected:
    Cli()
    {
        QFile alg(dir.filePath(QStringLiteral("alg.SX")));
        alg.open(QIODevice::WriteOnly);
        alg.write("S10B00A8A655B740A655B740F3\r\n");
    }

    Result run(const QStringList& args)
    {
        QProcess p;
        p.start(VTarget::binary(QStringLiteral("hc08dl-cli")), args);
        EXPECT_TRUE(p.waitForFinished(120000));
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        return {p.exitCode(), out.split('\n', Qt::SkipEmptyParts), err, err.split('\n', Qt::SkipEmptyParts)};
    }

    // Runs a command against a fresh virtual target.
    Result onTarget(const QStringList& command, const QStringList& targetArgs = {"--loader-model"})
    {
        target = std::make_unique<VTarget>(QStringList{"--flash", dir.filePath("flash.bin")} + targetArgs);
        EXPECT_TRUE(target->ok());
        return run(QStringList{"--port", target->path(), "--algorithm", dir.filePath("alg.SX")} + command);
    }

    QString userFile(const QByteArray& content)
    {
        QFile f(dir.filePath(QStringLiteral("user.s19")));
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return f.fileName();
    }

    QByteArray flash()
    {
        target->stop();
        QFile f(dir.filePath("flash.bin"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    // The messages of log lines ("<stamp> :<message>").
    static QStringList messages(const QStringList& lines)
    {
        QStringList out;
        for (const QString& l : lines)
            out << (l.contains(" :") ? l.mid(l.indexOf(" :") + 2) : l);
        return out;
    }

    QTemporaryDir dir;
    std::unique_ptr<VTarget> target;
};

TEST_F(Cli, ProgramWithVerifyEndsVerified)
{
    const QString file = userFile(testing_support::s19(0x8000, {1, 2, 3, 4}) + testing_support::s19(0xFFFE, {0x80, 0x00}));
    const Result r = onTarget({"program", file, "--verify"});
    EXPECT_EQ(r.status, 0) << r.out.join('\n').toStdString() << r.err.toStdString();
    const QStringList m = messages(r.log);
    EXPECT_TRUE(m.contains("Port Open"));
    EXPECT_TRUE(m.contains("File Sent and programmed Ok"));
    EXPECT_TRUE(m.contains("Verify OK"));
    EXPECT_TRUE(r.out.contains("Ok Looks Like it Verified OK \r"));
    const QByteArray f = flash();
    EXPECT_EQ(f.left(4), QByteArray("\x01\x02\x03\x04", 4));
    EXPECT_EQ(f.right(2), QByteArray("\x80\x00", 2));
}

TEST_F(Cli, ProgramWithoutATargetFailsWithThePortProblem)
{
    const Result r = onTarget({"program", userFile("S1048000AA51\n")}, {"--fault", "dead-line"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(messages(r.log).contains("No Echo from Monitor sending FF"));
    EXPECT_TRUE(r.out.join('\n').contains("OK There was a problem Getting Started"));
}

TEST_F(Cli, VerifyComparesWithoutProgramming)
{
    const QString file = userFile(testing_support::s19(0x8000, {1}));
    Result r = onTarget({"verify", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(messages(r.log).contains("Value miscompare at - 8000 value is FF Should be 1"));
    target->stop();
    const QString erased = userFile(testing_support::s19(0x8000, {0xFF, 0xFF}));
    r = onTarget({"verify", erased});
    EXPECT_EQ(r.status, 0);
}

// program and verify read the file before they open the port: a file they
// cannot use costs the target nothing.
TEST_F(Cli, AFileThatCannotBeUsedOpensNothing)
{
    QByteArray firmware(0x8000, char(0xFF));
    firmware.replace(0, 3, "\x12\x34\x56");
    for (const auto& bad : testing_support::makeBadFiles(dir.path())) {
        for (const char* command : {"program", "verify"}) {
            SCOPED_TRACE(std::string(bad.name) + ", " + command);
            QFile f(dir.filePath("flash.bin"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(firmware);
            f.close();
            const Result r = onTarget({command, bad.path});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(messages(r.log), QStringList{bad.logLine});
            EXPECT_TRUE(r.out.isEmpty()) << r.out.join('\n').toStdString();
            EXPECT_TRUE(flash() == firmware);
        }
    }
}

TEST_F(Cli, ImageIsWrittenOnlyToARegularFile)
{
    const QString file = userFile(testing_support::s19(0x8000, {1, 2, 3}));
    const Result r = run({"image", file, "/dev/null"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(messages(r.log).contains("Cannot write /dev/null - not a regular file"));
    EXPECT_TRUE(QFileInfo(QStringLiteral("/dev/null")).isSymLink() || !QFileInfo(QStringLiteral("/dev/null")).isFile());
}

TEST_F(Cli, EraseDumpAndWrite)
{
    Result r = onTarget({"erase"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(messages(r.log).contains("Handshake ok"));
    target->stop();

    r = onTarget({"dump", "8000", "20"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(messages(r.log).mid(3), (QStringList{"32768-" + QString("FF ").repeated(16), "32784- " + QString("FF ").repeated(4)}));
    target->stop();

    r = onTarget({"write", "80", "a5"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(messages(r.log).last(), "Value Wrote - a5");
}

TEST_F(Cli, ImageMatchesTheReferenceBinaries)
{
    const QDir data(QStringLiteral(HC08_SOURCE_DIR "/tests/srec/data"));
    const QStringList refs = data.entryList({"*.s19"});
    ASSERT_FALSE(refs.isEmpty());
    for (const QString& ref : refs) {
        const QString out = dir.filePath("out.bin");
        const Result r = run({"image", data.filePath(ref), out});
        ASSERT_EQ(r.status, 0) << ref.toStdString();
        QFile got(out), want(data.filePath(QFileInfo(ref).completeBaseName() + ".bin"));
        ASSERT_TRUE(got.open(QIODevice::ReadOnly) && want.open(QIODevice::ReadOnly));
        EXPECT_EQ(got.readAll(), want.readAll()) << ref.toStdString();
    }
}

TEST_F(Cli, ImageOfARecordBelow8000FailsWithTheInvalidAddressLine)
{
    const Result r = run({"image", userFile("S1057000AA55DB\n"), dir.filePath("out.bin")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(messages(r.log), QStringList{"Invalid pgm address 28672 Line: 1 (S1057000AA55DB)"});
    EXPECT_FALSE(QFile::exists(dir.filePath("out.bin")));
}

TEST_F(Cli, UsageErrorsExitWithTwo)
{
    const QStringList cases[] = {
        {}, {"bogus"}, {"program"}, {"--level", "loud", "erase"}, {"--port"}, {"dump", "8000", "x"},
        {"dump", "10000", "1"}, {"write", "80", "8000"}, {"erase", "--verify"}, {"--frobnicate", "erase"},
    };
    for (const QStringList& args : cases) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith("hc08dl-cli: ")) << r.err.toStdString();
    }
    EXPECT_EQ(run({"--help"}).status, 0);
    EXPECT_TRUE(run({"--version"}).out.first().startsWith("hc08dl-cli "));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
