// hc08dl-cli against hc08-vtarget: exit statuses and what it prints.
#include "BadFiles.h"
#include "CheckedSignature.h"
#include "LoaderFixture.h"
#include "Terminal.h"
#include "VTarget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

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
        alg.write("S10B00A8A655B740A655B74068\r\n");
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

    // The line that ends the refusal of FILE: the last of `lines` when it
    // names FILE and says what to do (its reason is tested in process).
    static QString refusal(const QString& file, const QStringList& lines)
    {
        const QString last = lines.isEmpty() ? QString() : lines.last();
        const bool named = last.startsWith("hc08dl-cli: cannot use " + file + ": ")
                           && last.endsWith("; check the file's name and contents, then run again");
        return named ? last : QStringLiteral("a line that names ") + file;
    }

    // The algorithm file gains the checked image's signature.
    void addSignature() { testing_support::addSignature(dir.filePath(QStringLiteral("alg.SX"))); }

    QTemporaryDir dir;
    std::unique_ptr<VTarget> target;
};

// What a result line looks like: the timing varies.
bool closes(const QStringList& out, const QString& pattern)
{
    return out.size() == 1
           && QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(out.first()).hasMatch();
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// srec_cat's binary of $8000-$FFFF of `path`, $FF where it holds nothing.
QByteArray srecCatImage(const QString& path)
{
    QProcess p;
    QStringList args{path};
    if (path.endsWith(".hex"))
        args << "-intel";
    else if (path.endsWith(".bin"))
        args << "-binary"
             << "-offset"
             << "0x8000";
    args << "-fill"
         << "0xFF"
         << "0x8000"
         << "0x10000"
         << "-crop"
         << "0x8000"
         << "0x10000"
         << "-offset"
         << "-0x8000"
         << "-o"
         << "-"
         << "-binary";
    p.start(QStringLiteral(SREC_CAT_PATH), args);
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

std::vector<std::uint8_t> randomBytes(std::size_t n, unsigned seed)
{
    std::vector<std::uint8_t> out(n);
    for (auto& b : out)
        b = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    return out;
}

TEST_F(Cli, ProgramVerifiesByDefaultAndStandardOutputHoldsOnlyTheResult)
{
    const QString file
        = userFile(testing_support::s19(0x8000, {1, 2, 3, 4}) + testing_support::s19(0xFFFE, {0x80, 0x00}));
    Result r = onTarget({"program", file});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(closes(r.out, R"(programmed and verified 6 bytes in \d+\.\d s \(classic protocol, 9600 baud\))"))
        << r.out.join('\n').toStdString();
    const QStringList m = messages(r.log);
    EXPECT_TRUE(m.contains("Port Open"));
    EXPECT_TRUE(m.contains("Verify OK"));
    for (const QString& stream : {r.out.join('\n'), r.err}) {
        EXPECT_FALSE(stream.contains('\r')) << "LF only";
        EXPECT_FALSE(stream.contains("Looks Like")) << "the wizard's sentences";
    }
    const QByteArray f = flash();
    EXPECT_EQ(f.left(4), QByteArray("\x01\x02\x03\x04", 4));
    EXPECT_EQ(f.right(2), QByteArray("\x80\x00", 2));

    r = onTarget({"program", file, "--no-verify"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(closes(r.out, R"(programmed 6 bytes in \d+\.\d s \(classic protocol, 9600 baud\))"))
        << r.out.join('\n').toStdString();
    EXPECT_FALSE(messages(r.log).contains("Start Verify"));
}

// The checked frames are spoken only to a loader whose file carries their
// signature (its image in S2 records); the closing line says which ran.
TEST_F(Cli, TheProtocolFollowsTheLoaderFile)
{
    const QString file = userFile(testing_support::s19(0x8000, {1, 2, 3}));
    Result r = onTarget({"program", file});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(closes(r.out, R"(programmed and verified 3 bytes in \d+\.\d s \(classic protocol, 9600 baud\))"))
        << r.out.join('\n').toStdString();
    EXPECT_EQ(onTarget({"--protocol", "checked", "program", file}).status, 2);

    // The signature at RAM $0238 of the S2 image: "SLDR", version 2, all
    // capabilities, its CRC-16.
    addSignature();
    // In real time: the loader's gap is real time too.
    r = onTarget({"--baud", "9600", "program", file}, {"--loader-model", "--pace"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(closes(r.out, R"(programmed and verified 3 bytes in \d+\.\d s \(checked protocol, 9600 baud\))"))
        << r.out.join('\n').toStdString();
    EXPECT_TRUE(flash().startsWith("\x01\x02\x03"));
    // In real time the target follows the rate the host sets on its terminal.
    r = onTarget({"program", file}, {"--loader-model", "--pace"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(closes(r.out, R"(programmed and verified 3 bytes in \d+\.\d s \(checked protocol, 57600 baud\))"))
        << r.out.join('\n').toStdString();
    r = onTarget({"--protocol", "classic", "verify", file});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.join('\n').contains("(classic protocol, 9600 baud)"));
}

// Unpaced, the target runs ahead of real time, but not through the sync's
// wait after the speed switch: the host gets there in time.
TEST_F(Cli, AnUnpacedTargetWaitsForTheSyncAndTheRunGoesOnAt57600)
{
    const QString file = userFile(testing_support::s19(0x8000, {1, 2, 3}));
    addSignature();
    const Result r = onTarget({"program", file});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(closes(r.out, R"(programmed and verified 3 bytes in \d+\.\d s \(checked protocol, 57600 baud\))"))
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("No sync")) << r.err.toStdString();
}

// Every command that starts the loader speaks the checked frames to a
// loader that has them: erase, read and both verifies give what the classic
// ones give. --protocol checked with a classic loader is a usage error for
// each of them.
TEST_F(Cli, EveryLoaderCommandSpeaksTheCheckedFramesToALoaderThatHasThem)
{
    const QString file = userFile(testing_support::s19(0x8000, {1, 2, 3}) + testing_support::s19(0x9000, {4}));
    for (const char* command : {"erase", "read"}) {
        SCOPED_TRACE(command);
        const QStringList words = QString::fromLatin1(command) == "read" ? QStringList{"read", dir.filePath("x.bin")}
                                                                         : QStringList{"erase"};
        EXPECT_EQ(onTarget(QStringList{"--protocol", "checked"} + words).status, 2);
    }
    addSignature();
    const QStringList baud = {"--baud", "9600"};
    Result r = onTarget(baud + QStringList{"--verify-read", "program", file});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(closes(r.out, R"(programmed and verified 4 bytes in \d+\.\d s \(checked protocol, 9600 baud\))"))
        << r.out.join('\n').toStdString();
    r = onTarget(baud + QStringList{"verify", file});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(closes(r.out, R"(verified 4 bytes in \d+\.\d s \(checked protocol, 9600 baud\))"))
        << r.out.join('\n').toStdString();
    r = onTarget(baud + QStringList{"read", dir.filePath("back.bin")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const QByteArray written = flash();
    EXPECT_EQ(readAll(dir.filePath("back.bin")), written);
    EXPECT_TRUE(written.startsWith("\x01\x02\x03\xFF"));
    r = onTarget(baud + QStringList{"erase"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(closes(r.out, R"(erased in \d+\.\d s)")) << r.out.join('\n').toStdString();
    EXPECT_EQ(flash(), QByteArray(0x8000, char(0xFF)));
    r = onTarget(baud + QStringList{"--verify-read", "verify", file});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, QStringList{"verify failed at $8000: 4 bytes differ"});
}

// With the checked frames program verifies each row by the CRC of what the
// flash reads back: no second pass, and a row that reads back wrong stops
// the run with the bytes that differ (status 3).
TEST_F(Cli, CheckedProgramVerifiesEachRowAsItIsProgrammed)
{
    const QString file = userFile(testing_support::s19(0x8000, {1, 2, 3}));
    addSignature();
    Result r = onTarget({"--baud", "9600", "program", file});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(closes(r.out, R"(programmed and verified 3 bytes in \d+\.\d s \(checked protocol, 9600 baud\))"))
        << r.out.join('\n').toStdString();
    EXPECT_FALSE(messages(r.log).contains("Start Verify"));

    r = onTarget({"--baud", "9600", "program", file}, {"--loader-model", "--fault", "weak-bits:1"});
    EXPECT_EQ(r.status, 3) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringList{"verify failed at $8000: 3 bytes differ"});
    EXPECT_TRUE(messages(r.log).contains("Row 8000 reads back wrong after programming")) << r.err.toStdString();
}

TEST_F(Cli, AFailureSaysWhatToDo)
{
    const QString file = userFile(testing_support::s19(0x8000, {1}));
    struct Case {
        const char* what;
        QStringList targetArgs;
        const char* hint;
    };
    // clang-format off
    const Case cases[] = {
        {"no target", {"--fault", "dead-line"},
         "hc08dl-cli: no answer from the target: check the port, the cable, that the target is in monitor mode and "
         "that its clock is 4.9152 MHz (--clock)"},
        {"a secured part", {"--loader-model", "--security", "0102030405060708"},
         "hc08dl-cli: the part is secured and was erased: power it off and on, then run again"},
        {"a port that fails in the loader's download", {"--loader-model", "--fault", "fail-port:20"},
         "hc08dl-cli: the port failed: check the adapter and its cable, then power the target off and on and run again"},
        {"a port that fails while it programs", {"--loader-model", "--fault", "fail-port:110"},
         "hc08dl-cli: programming stopped: the port failed: check the adapter and its cable, then power the target "
         "off and on and run again"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = onTarget({"program", file}, c.targetArgs);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.join('\n').toStdString();
        EXPECT_EQ(r.log.last(), c.hint) << r.log.join('\n').toStdString();
    }
}

// program --keep against hc08-vtarget --cpu, the committed loader running
// on the CPU: the range's bytes come through the erase byte for byte, the
// rest is the file's.
TEST_F(Cli, KeepOnTheCpuTargetLeavesTheRangeByteForByte)
{
    QByteArray old(0x8000, char(0xFF));
    for (int i = 0; i < 0x300; ++i)
        old[i] = char(i * 7 + 3);
    for (int i = 0; i < 16; ++i)
        old[0x1F00 + i] = char(0xC0 + i);
    QFile f(dir.filePath("flash.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(old);
    f.close();
    std::vector<std::uint8_t> data(0x100);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::uint8_t(i * 5 + 2);
    const QString file = userFile(testing_support::s19(0x8000, data));
    target = std::make_unique<VTarget>(QStringList{"--flash", dir.filePath("flash.bin"), "--cpu"});
    ASSERT_TRUE(target->ok());
    const QString loader = QStringLiteral(HC08_SOURCE_DIR "/firmware/Fp4.SX");
    const Result r = run({"--port", target->path(), "--algorithm", loader, "--keep", "9F00-9F0F", "program", file});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    ASSERT_FALSE(r.out.isEmpty()) << r.err.toStdString();
    EXPECT_TRUE(r.out.last().startsWith("programmed and verified ")) << r.out.last().toStdString();
    QByteArray expected(0x8000, char(0xFF));
    for (std::size_t i = 0; i < data.size(); ++i)
        expected[qsizetype(i)] = char(data[i]);
    expected.replace(0x1F00, 16, old.mid(0x1F00, 16));
    EXPECT_TRUE(flash() == expected);
}

// verify compares every row of the flash: a row the file leaves blank must
// read $FF, and a stale byte there is a difference (status 3).
TEST_F(Cli, VerifyFindsAStaleByteInARowTheFileLeavesBlank)
{
    const QString file = userFile(testing_support::s19(0x8000, {1, 2, 3}));
    QByteArray image(0x8000, char(0xFF));
    image.replace(0, 3, "\x01\x02\x03");
    QFile f(dir.filePath("flash.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(image);
    f.close();
    Result r = onTarget({"verify", file});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(closes(r.out, R"(verified 3 bytes in \d+\.\d s \(classic protocol, 9600 baud\))"))
        << r.out.join('\n').toStdString();

    image[0x1000] = char(0x5A);  // $9000, in a row the file leaves blank
    image[0x1001] = char(0x00);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(image);
    f.close();
    r = onTarget({"verify", file});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, QStringList{"verify failed at $9000: 2 bytes differ"});
}

// A damaged copy of the loader file (one digit of an S2 record changed, its
// checksum left) is refused before the port is opened, whichever protocol is
// asked for: neither image of it is downloaded or run.
TEST_F(Cli, ADamagedLoaderFileIsRefusedBeforeAnythingIsSent)
{
    QList<QByteArray> lines = readAll(VTarget::binary(QStringLiteral("Fp4.SX"))).split('\n');
    int damaged = -1;
    for (int i = 0; i < lines.size() && damaged < 0; ++i)
        if (lines[i].startsWith("S2"))
            damaged = i;
    ASSERT_GE(damaged, 0);
    QByteArray& line = lines[damaged];
    line[12] = line[12] == '0' ? '1' : '0';
    const QString algorithm = dir.filePath(QStringLiteral("damaged.SX"));
    QFile f(algorithm);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(lines.join('\n'));
    f.close();

    const QString file = userFile(testing_support::s19(0x8000, {1, 2, 3}));
    QByteArray firmware(0x8000, char(0xFF));
    firmware.replace(0, 3, "\x12\x34\x56");
    for (const QStringList& protocol : {QStringList{}, QStringList{"--protocol", "classic"}}) {
        SCOPED_TRACE(protocol.join(' ').toStdString());
        QFile flashFile(dir.filePath("flash.bin"));
        ASSERT_TRUE(flashFile.open(QIODevice::WriteOnly));
        flashFile.write(firmware);
        flashFile.close();
        target = std::make_unique<VTarget>(QStringList{"--flash", dir.filePath("flash.bin"), "--cpu"});
        ASSERT_TRUE(target->ok());
        const Result r = run(QStringList{"--port", target->path(), "--algorithm", algorithm} + protocol
                             + QStringList{"program", file});
        EXPECT_EQ(r.status, 2);
        const QStringList m = messages(r.log);
        ASSERT_EQ(m.size(), 3) << r.err.toStdString();
        EXPECT_EQ(m[0], "Error reading S19 File: " + algorithm + " Line: " + QString::number(damaged + 1) + " ("
                            + QString::fromLatin1(line.trimmed()) + ")");
        EXPECT_TRUE(m[1].startsWith("Line " + QString::number(damaged + 1) + ": the checksum is "))
            << m[1].toStdString();
        EXPECT_EQ(m[2], "hc08dl-cli: cannot use the algorithm " + algorithm);
        EXPECT_FALSE(r.err.contains("Port Open"));
        EXPECT_TRUE(flash() == firmware);
    }
}

TEST_F(Cli, AFileThatCannotBeUsedOpensNothing)
{
    QByteArray firmware(0x8000, char(0xFF));
    firmware.replace(0, 3, "\x12\x34\x56");
    const auto badFiles = testing_support::makeBadFiles(dir.path());
    if (QFileInfo::exists(QStringLiteral(SREC_CAT_PATH))) {
        EXPECT_TRUE(std::any_of(badFiles.begin(), badFiles.end(), [](const auto& bad) {
            return std::string(bad.name) == "a wrong checksum";
        })) << "the files made from srec_cat's";
    }
    for (const auto& bad : badFiles) {
        for (const char* command : {"program", "verify"}) {
            SCOPED_TRACE(std::string(bad.name) + ", " + command);
            QFile f(dir.filePath("flash.bin"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(firmware);
            f.close();
            const Result r = onTarget({command, bad.path});
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(messages(r.log), bad.log + QStringList{refusal(bad.path, r.log)});
            EXPECT_TRUE(r.out.isEmpty()) << r.out.join('\n').toStdString();
            EXPECT_TRUE(flash() == firmware);
        }
    }
}

// Programmed from S-records, read back in every format: srec_cat reads each
// as it reads the input. Its vectors hold a security code, which the reads
// take from the file.
TEST_F(Cli, ReadBackInEveryFormatEqualsTheInput)
{
    if (!QFileInfo::exists(QStringLiteral(SREC_CAT_PATH)))
        GTEST_SKIP() << "srec_cat not installed";
    const QString input = userFile(testing_support::s19(0x8000, randomBytes(0x900, 7))
                                   + testing_support::s19(0xFDF0, randomBytes(16, 9))
                                   + testing_support::s19(0xFFDC, randomBytes(36, 11)));
    Result r = onTarget({"program", input});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QByteArray expected = srecCatImage(input);
    ASSERT_EQ(expected.size(), 0x8000);
    for (const char* name : {"back.s19", "back.hex", "back.bin"}) {
        SCOPED_TRACE(name);
        r = onTarget({"--security-from", input, "read", dir.filePath(name)});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(closes(r.out, QStringLiteral(R"(read the flash in \d+\.\d s into )")
                                      + QRegularExpression::escape(dir.filePath(name))));
        EXPECT_TRUE(srecCatImage(dir.filePath(name)) == expected);
    }
    r = onTarget({"--security-from", input, "read", "-", "--skip-blank"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out.first(),
              "8000: "
                  + QString::fromLatin1(
                      QByteArray(reinterpret_cast<const char*>(randomBytes(16, 7).data()), 16).toHex(' ').toUpper()));
    EXPECT_FALSE(r.out.join('\n').contains("read the flash")) << "the closing line goes to standard error here";
}

// Files srec_cat writes with records of 1 to 252 bytes (-obs; 252 fills a
// count of $FF): image writes srec_cat's image of each, and program puts it
// into the flash, verified. Lines of more than 255 characters are read whole.
TEST_F(Cli, RecordsOfEveryLengthProgramTheFlashSrecCatReads)
{
    if (!QFileInfo::exists(QStringLiteral(SREC_CAT_PATH)))
        GTEST_SKIP() << "srec_cat not installed";
    const std::vector<std::uint8_t> user = randomBytes(0xFE00 - 0x8000, 3);
    const QString source
        = userFile(testing_support::s19(0x8000, user) + testing_support::s19(0xFFDC, randomBytes(36, 4)));
    const QByteArray expected = srecCatImage(source);
    ASSERT_EQ(expected.size(), 0x8000);
    for (const int length : {1, 16, 123, 124, 200, 250, 252}) {
        SCOPED_TRACE(length);
        const QString file = dir.filePath(QStringLiteral("obs-%1.s19").arg(length));
        ASSERT_TRUE(testing_support::runSrecCat({source, "-o", file, "-obs", QString::number(length)}));
        const Result r = run({"image", file, dir.filePath("image.bin")});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(readAll(dir.filePath("image.bin")) == expected);
    }
    for (const int length : {250, 252}) {
        SCOPED_TRACE(length);
        // Erased, so that the security code the vectors now hold is no bar.
        QFile erased(dir.filePath("flash.bin"));
        ASSERT_TRUE(erased.open(QIODevice::WriteOnly));
        erased.write(QByteArray(0x8000, char(0xFF)));
        erased.close();
        const Result r = onTarget({"program", dir.filePath(QStringLiteral("obs-%1.s19").arg(length))});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const auto bytes = std::count_if(expected.begin(), expected.end(), [](char b) { return b != char(0xFF); });
        EXPECT_TRUE(closes(
            r.out, QStringLiteral(R"(programmed and verified %1 bytes in \d+\.\d s \(classic protocol, 9600 baud\))")
                       .arg(bytes)))
            << r.out.join('\n').toStdString();
        EXPECT_TRUE(flash() == expected);
    }
}

TEST_F(Cli, SdccIntelHexProgramsTheSameFlashAsItsSRecords)
{
#ifndef HC08_SDCC_IHX
    GTEST_SKIP() << "sdcc was not found at configure time";
#else
    ASSERT_EQ(onTarget({"program", QStringLiteral(HC08_SDCC_IHX)}).status, 0);
    const QByteArray fromHex = flash();
    ASSERT_EQ(onTarget({"program", QStringLiteral(HC08_SDCC_S19)}).status, 0);
    EXPECT_TRUE(flash() == fromHex);
    EXPECT_NE(fromHex.left(16), QByteArray(16, char(0xFF)));
#endif
}

// A secured part opens with its own code: read and verify work without an
// erase; a wrong code leaves the part locked and the flash as it was.
TEST_F(Cli, TheSecurityCodeOpensALockedPartWithoutAnErase)
{
    const QByteArray code("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    const QString firmware
        = userFile(testing_support::s19(0x8000, {0x11, 0x22})
                   + testing_support::s19(0xFFF6, std::vector<std::uint8_t>(code.begin(), code.end())));
    QByteArray image(0x8000, char(0xFF));
    image.replace(0, 2, "\x11\x22");
    image.replace(0x7FF6, 8, code);
    QFile f(dir.filePath("flash.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(image);
    f.close();

    Result r = onTarget({"--security-from", firmware, "read", dir.filePath("back.bin")},
                        {"--loader-model", "--security", "0102030405060708"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(readAll(dir.filePath("back.bin")).startsWith("\x11\x22"));
    EXPECT_FALSE(r.err.contains("0102") || r.err.contains("01 02")) << "the code stays out of the log";
    EXPECT_TRUE(flash() == image);

    r = onTarget({"--security", "1111111111111111", "verify", firmware},
                 {"--loader-model", "--security", "0102030405060708"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.log.last(), "hc08dl-cli: security code not accepted: the part stays locked");
    EXPECT_TRUE(flash() == image);
}

// Several ports: one process each, every line marked with its port, a table
// at the end; status 0 only when every target succeeded.
TEST_F(Cli, TwoTargetsAtOnceOneOfThemDead)
{
    const QString file = userFile(testing_support::s19(0x8000, {9, 8, 7}));
    VTarget good({"--flash", dir.filePath("good.bin"), "--loader-model"});
    VTarget dead({"--fault", "dead-line"});
    ASSERT_TRUE(good.ok() && dead.ok());
    const Result r = run({"-p", good.path(), "-p", dead.path(), "-a", dir.filePath("alg.SX"), "program", file});
    EXPECT_EQ(r.status, 1);
    auto printed = [&r](const QString& start, const QString& part) {
        return std::any_of(r.out.begin(), r.out.end(),
                           [&](const QString& l) { return l.startsWith(start) && l.contains(part); });
    };
    EXPECT_TRUE(printed(good.path() + ": programmed and verified 3 bytes in ", "")) << r.out.join('\n').toStdString();
    EXPECT_TRUE(printed(good.path() + " ", " ok ")) << "the table";
    EXPECT_TRUE(printed(dead.path() + " ", " failed   hc08dl-cli: no answer from the target"))
        << r.out.join('\n').toStdString();
    good.stop();
    EXPECT_TRUE(readAll(dir.filePath("good.bin")).startsWith("\x09\x08\x07"));
}

// An output is never written through a symbolic link (as root a link to
// /etc/passwd would replace it) nor over what is no regular file: refused
// (status 2) before anything is read or opened, the link's target as it was.
TEST_F(Cli, OutputsAreWrittenOnlyToARegularFileNeverThroughALink)
{
    const QString file = userFile(testing_support::s19(0x8000, {1, 2, 3}));
    const QString victim = dir.filePath("victim.txt");
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("keep me\n");
    v.close();
    const QString link = dir.filePath("link.s19");
    const QString dangling = dir.filePath("dangling.hex");
    const QString folder = dir.filePath("folder.bin");
    ASSERT_TRUE(QFile::link(victim, link));
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dangling));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.bin"));
    const std::pair<QString, const char*> outputs[] = {
        {link, " - a symbolic link"},
        {dangling, " - a symbolic link"},
        {folder, " - not a regular file"},
    };
    for (const auto& [out, refusal] : outputs) {
        SCOPED_TRACE(out.toStdString());
        for (const QStringList& command : {QStringList{"image", file, out}, QStringList{"read", out}}) {
            // No port to open: a refusal that came after the opening would say so.
            const Result r = run(QStringList{"--port", dir.filePath("no-port")} + command);
            EXPECT_EQ(r.status, 2) << command.first().toStdString();
            EXPECT_EQ(messages(r.log), QStringList{"Cannot write " + out + refusal});
            EXPECT_TRUE(r.out.isEmpty());
        }
    }
    EXPECT_EQ(readAll(victim), "keep me\n");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("nowhere")));
    const Result r = run({"image", file, "/dev/null"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.startsWith("hc08dl-cli: image writes .s19, .srec, .mot, .hex, .ihx, .bin or - : /dev/null"))
        << r.err.toStdString();
}

// image writes the format its OUT names, as read does: srec_cat reads each
// as the flash that programming the file would build.
TEST_F(Cli, ImageWritesTheFormatItsOutputNames)
{
    if (!QFileInfo::exists(QStringLiteral(SREC_CAT_PATH)))
        GTEST_SKIP() << "srec_cat not installed";
    const QString input
        = userFile(testing_support::s19(0x8000, randomBytes(0x300, 5)) + testing_support::s19(0xFF7E, {0xFE})
                   + testing_support::s19(0xFFDC, randomBytes(36, 6)));
    const QByteArray expected = srecCatImage(input);
    ASSERT_EQ(expected.size(), 0x8000);
    for (const char* name : {"out.s19", "out.srec", "out.mot", "out.hex", "out.ihx", "out.bin"}) {
        SCOPED_TRACE(name);
        const QString out = dir.filePath(name);
        const Result r = run({"image", input, out});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, QStringList{"wrote the image of " + input + " to " + out});
        // srecCatImage reads Intel HEX by the name .hex.
        QString copy = out;
        if (out.endsWith(".ihx")) {
            copy = dir.filePath("copy.hex");
            ASSERT_TRUE(QFile::copy(out, copy));
        }
        EXPECT_TRUE(srecCatImage(copy) == expected);
    }
    EXPECT_TRUE(readAll(dir.filePath("out.s19")).startsWith("S0"));
    const Result r = run({"image", input, "-"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.first(),
              "8000: "
                  + QString::fromLatin1(
                      QByteArray(reinterpret_cast<const char*>(randomBytes(16, 5).data()), 16).toHex(' ').toUpper()));
}

// The listing of a whole image to standard output that does not take it
// all, a full disk or a reader that goes away after a byte: the run fails
// with a line that says so, never "wrote".
TEST_F(Cli, AnImageThatStandardOutputDoesNotTakeFailsTheRun)
{
    const std::vector<std::uint8_t> bytes = randomBytes(0x7E00, 9);  // the user flash: a listing of 110 KB
    QFile bin(dir.filePath("in.bin"));
    ASSERT_TRUE(bin.open(QIODevice::WriteOnly));
    bin.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    bin.close();
    struct Case {
        const char* into;
        QString shell;  // runs "$0" (hc08dl-cli) on "$1" (the input)
        QString why;
    };
    const Case cases[] = {
        {"a full disk", R"("$0" image "$1" - >/dev/full)", "No space left on device"},
        {"a pipe closed early", R"(set -o pipefail; "$0" image "$1" - | head -c 1 >/dev/null)", "Broken pipe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.into);
        QProcess p;
        p.start(QStringLiteral("bash"), {"-c", c.shell, VTarget::binary(QStringLiteral("hc08dl-cli")), bin.fileName()});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QStringList err = QString::fromLocal8Bit(p.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(p.exitCode(), 1);
        ASSERT_FALSE(err.isEmpty());
        EXPECT_EQ(err.last().toStdString(),
                  ("hc08dl-cli: the result could not be written to standard output: " + c.why).toStdString());
        EXPECT_FALSE(err.join('\n').contains("wrote the image")) << err.join('\n').toStdString();
    }
}

TEST_F(Cli, EraseDumpAndWrite)
{
    Result r = onTarget({"erase"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(messages(r.log).contains("Handshake ok"));
    EXPECT_TRUE(closes(r.out, R"(erased in \d+\.\d s)"));
    target->stop();

    // The listing goes to standard output whatever the level.
    r = onTarget({"-l", "none", "dump", "8000", "20"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, (QStringList{"8000: " + QString("FF ").repeated(15) + "FF", "8010: FF FF FF FF"}));
    EXPECT_TRUE(r.err.isEmpty());
    target->stop();

    r = onTarget({"write", "80", "a5"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(messages(r.log).last(), "Value Wrote - a5");
    EXPECT_EQ(r.out, QStringList{"wrote $A5 at $80"});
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
        EXPECT_EQ(readAll(out), readAll(data.filePath(QFileInfo(ref).completeBaseName() + ".bin")))
            << ref.toStdString();
    }
}

TEST_F(Cli, ImageOfARecordBelow8000FailsWithTheInvalidAddressLine)
{
    const QString below = userFile("S1057000AA558B\n");
    const Result r = run({"image", below, dir.filePath("out.bin")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(messages(r.log),
              (QStringList{"Invalid pgm address 28672 Line: 1 (S1057000AA558B)", refusal(below, r.log)}));
    EXPECT_FALSE(QFile::exists(dir.filePath("out.bin")));
}

// Intel HEX and binary files are named by their own format; why a file
// cannot be read follows in a line of its own.
TEST_F(Cli, IntelHexAndBinaryFilesAreCalledByTheirOwnNames)
{
    auto put = [this](const char* name, const QByteArray& content) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return f.fileName();
    };
    QDir(dir.path()).mkdir("folder.hex");
    const QString twice = put("twice.hex", ":01800000017E\n:01800000027D\n:00000001FF\n");
    const QString missingHex = dir.filePath("missing.hex");
    const QString missingBin = dir.filePath("missing.ihx");
    const QString empty = put("empty.bin", "");
    const QString folder = dir.filePath("folder.hex");
    const QString rom = put("rom.bin", QByteArray(0x7E81, char(0xFF)) + "\x12");
    struct Case {
        QString file;
        QStringList log;
    };
    const Case cases[] = {
        {missingHex, {"Error reading Intel HEX File: " + missingHex + " Line: 0 ()", "The file does not exist"}},
        {missingBin, {"Error reading Intel HEX File: " + missingBin + " Line: 0 ()", "The file does not exist"}},
        {folder, {"Error reading Intel HEX File: " + folder + " Line: 0 ()", "It is a folder"}},
        {dir.filePath("missing.bin"),
         {"Error reading binary File: " + dir.filePath("missing.bin"), "The file does not exist"}},
        {empty, {"No data in binary File: " + empty}},
        {twice,
         {"Error reading Intel HEX File: " + twice + " Line: 2 (:01800000027D)",
          "Line 2: $8000 is given $2 here and $1 on line 1"}},
        {rom, {"Invalid pgm address 65153", "The GP32 has no flash at $FE81"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const Result r = run({"image", c.file, dir.filePath("out.bin")});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(messages(r.log), c.log + QStringList{refusal(c.file, r.log)});
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("out.bin")));
    }
}

TEST_F(Cli, UsageErrorsExitWithTwo)
{
    // clang-format off
    const QStringList cases[] = {
        {}, {"bogus"}, {"program"}, {"--level", "loud", "erase"}, {"--port"}, {"dump", "8000", "x"},
        {"dump", "zz", "1"}, {"dump", "10000", "1"}, {"write", "80", "8000"}, {"write", "40", "zz"},
        {"--frobnicate", "erase"}, {"read", "out.txt"}, {"--security", "12", "erase"}, {"--offset", "x", "erase"},
    };
    // clang-format on
    for (const QStringList& args : cases) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith("hc08dl-cli: ")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    for (const char* help : {"--help", "-h"}) {
        const Result r = run({help});
        EXPECT_EQ(r.status, 0);
        for (const char* command : {"program", "verify", "erase", "read", "dump", "write", "image"})
            EXPECT_TRUE(r.out.join('\n').contains(QStringLiteral("hc08dl-cli -p"))
                        && r.out.join('\n').contains(command))
                << command;
    }
    for (const char* version : {"--version", "-V"})
        EXPECT_TRUE(run({version}).out.first().startsWith("hc08dl-cli "));
}

// The version lives in one place; every program reports it.
TEST(Version, EveryProgramReportsTheProjectsVersion)
{
    for (const char* program : {"hc08dl-cli", "hc08-vtarget", "hc08dl"}) {
        QProcess p;
        p.start(VTarget::binary(QString::fromLatin1(program)), {"--version"});
        ASSERT_TRUE(p.waitForFinished(30000)) << program;
        EXPECT_EQ(p.exitCode(), 0) << program;
        EXPECT_EQ(QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed(),
                  QString::fromLatin1(program) + " " + HC08_VERSION);
    }
}

// On a terminal the bar is redrawn on one line and cleared before a log
// line, so that no line is glued to an unfinished bar.
TEST(Terminal, ClearsTheBarBeforeALineAndLabelsItsStage)
{
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    cli::Terminal t(f, true);
    t.setStage(QStringLiteral("program"));
    t.progress(10);
    t.progress(20);
    t.line(QStringLiteral("a log line"));
    t.progress(30);
    t.endBar();
    std::rewind(f);
    char buffer[512] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    const std::string text(buffer, n);
    EXPECT_NE(text.find("\rprogram  ["), std::string::npos) << text;
    EXPECT_NE(text.find(" 20%\r\033[Ka log line\n"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 4), "\r\033[K") << "the bar is gone at the end";
    EXPECT_EQ(text.find('\n'), text.find("a log line") + 10) << "no other line end";
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
