// How hc08dl-cli runs end, against hc08-vtarget: a signal at each stage of
// program, the read-back of write, a security file without a code, the
// several-target table, closing lines that time the whole run, and the
// checked verify that compares every row of its CRC batches.
#include "CheckedSignature.h"
#include "LoaderFixture.h"
#include "VTarget.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

using testing_support::VTarget;
using Bytes = std::vector<std::uint8_t>;

namespace {

struct Result {
    int status;
    QStringList out;  // lines of standard output
    QStringList err;  // lines of standard error
};

// The messages of log lines ("<stamp> :<message>"); other lines as they are.
QStringList messages(const QStringList& lines)
{
    QStringList out;
    for (const QString& l : lines)
        out << (l.contains(" :") ? l.mid(l.indexOf(" :") + 2) : l);
    return out;
}

struct Stage;

class CliEnding : public ::testing::Test {
protected:
    CliEnding()
    {
        QFile alg(dir.filePath(QStringLiteral("alg.SX")));
        alg.open(QIODevice::WriteOnly);
        alg.write("S10B00A8A655B740A655B74068\r\n");
    }

    // Runs hc08dl-cli; `onErrLine` sees each line of standard error as it
    // comes, with the process.
    Result run(const QStringList& args, const std::function<void(const QString&, QProcess&)>& onErrLine = {})
    {
        QProcess p;
        QByteArray out, err, pending;
        QStringList errLines;
        QEventLoop loop;
        QObject::connect(&p, &QProcess::readyReadStandardOutput, [&] { out += p.readAllStandardOutput(); });
        QObject::connect(&p, &QProcess::readyReadStandardError, [&] {
            pending += p.readAllStandardError();
            for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
                const QString line = QString::fromLocal8Bit(pending.left(end));
                pending.remove(0, end + 1);
                errLines << line;
                if (onErrLine)
                    onErrLine(line, p);
            }
        });
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);  // guards against a hang only
        p.start(VTarget::binary(QStringLiteral("hc08dl-cli")), args);
        loop.exec();
        EXPECT_EQ(p.state(), QProcess::NotRunning) << "hc08dl-cli did not end";
        out += p.readAllStandardOutput();
        pending += p.readAllStandardError();
        if (!pending.isEmpty())
            errLines << QString::fromLocal8Bit(pending).split('\n', Qt::SkipEmptyParts);
        return {p.exitCode(), QString::fromLocal8Bit(out).split('\n', Qt::SkipEmptyParts), errLines};
    }

    QStringList withTarget(const QStringList& command) const
    {
        return QStringList{"--port", target->path(), "--algorithm", dir.filePath("alg.SX")} + command;
    }

    // A fresh virtual target over flash.bin.
    void startTarget(const QStringList& targetArgs = {"--loader-model"})
    {
        target = std::make_unique<VTarget>(QStringList{"--flash", dir.filePath("flash.bin")} + targetArgs);
        ASSERT_TRUE(target->ok());
    }

    Result onTarget(const QStringList& command, const QStringList& targetArgs = {"--loader-model"})
    {
        startTarget(targetArgs);
        return run(withTarget(command));
    }

    QString userFile(const QByteArray& content, const char* name = "user.s19")
    {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return f.fileName();
    }

    void setFlash(const QByteArray& image)
    {
        QFile f(dir.filePath("flash.bin"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(image);
    }

    QByteArray flash()
    {
        target->stop();
        QFile f(dir.filePath("flash.bin"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    // The algorithm file gains the checked image's signature.
    void addSignature() { testing_support::addSignature(dir.filePath(QStringLiteral("alg.SX"))); }

    // The number of the host byte at which `stage` is reached (see Stages).
    long byteAt(const Stage& stage, const QString& file);

    QTemporaryDir dir;
    std::unique_ptr<VTarget> target;
};

QString said(const Result& r) { return r.out.join('\n') + "\n" + r.err.join('\n'); }

Bytes pattern(std::size_t n, int seed)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = std::uint8_t(i * 7 + std::size_t(seed));
    return b;
}

// ---- A signal at each stage of program ----

// The stages, each by the log line (at the level all) after which a host
// byte loses its monitor echo: the host then waits out its time-out on that
// byte, and the signal comes meanwhile.
struct Stage {
    const char* name;
    const char* line;  // the `count`th line with this message ...
    int count;
    int bytesAfter;     // ... and this many echoed bytes after it
    const char* state;  // what the stop leaves
    enum { OldProgram, Blank, FirstRow, TheFile } holds;
};
// clang-format off
const Stage Stages[] = {
    {"the algorithm download", "Security Ok - 40", 1, 3,
     "The flash is untouched: nothing was erased or programmed", Stage::OldProgram},
    {"the erase frame", "Handshake ok", 2, 0,
     "The flash is erased and holds no program: program it again", Stage::Blank},
    {"the second row", "File Read Ok, Starting programming", 1, 70,
     "The flash is only partly programmed: erase it and program it again", Stage::FirstRow},
    {"the verify", "Start Verify", 1, 2,
     "The flash is programmed but not verified: verify it", Stage::TheFile},
};
// clang-format on

const int Signals[] = {SIGINT, SIGTERM};

bool isMonitorEcho(const QString& line) { return line.contains(" :Mon Echo -"); }

// The number of the host byte that ends `stage`'s marker plus its
// bytesAfter, counted in a clean run: every echoed byte logs one monitor
// echo, the bytes of the security code too.
long CliEnding::byteAt(const Stage& stage, const QString& file)
{
    setFlash(QByteArray(0x8000, char(0xFF)));
    const Result clean = onTarget({"-l", "all", "program", file});
    EXPECT_EQ(clean.status, 0) << said(clean).toStdString();
    target->stop();
    long echoed = 0;
    int seen = 0;
    for (const QString& line : clean.err) {
        if (isMonitorEcho(line))
            ++echoed;
        else if (line.endsWith(" :" + QString::fromLatin1(stage.line)) && ++seen == stage.count)
            return echoed + stage.bytesAfter;
    }
    ADD_FAILURE() << "no line " << stage.line;
    return 0;
}

class CliSignal : public CliEnding, public ::testing::WithParamInterface<std::tuple<int, int>> { };

TEST_P(CliSignal, StopsAfterTheFrameAndSaysWhatTheFlashHolds)
{
    const Stage& stage = Stages[std::get<0>(GetParam())];
    const int signal = Signals[std::get<1>(GetParam())];
    const Bytes data = pattern(256, 3);  // four rows
    const QString file = userFile(testing_support::s19(0x8000, data));
    const long silentByte = byteAt(stage, file);
    ASSERT_GT(silentByte, 0);

    // An old program in the flash; the vectors and the security code erased.
    QByteArray before(0x8000, char(0xFF));
    before.replace(0, 0x7E00, QByteArray(0x7E00, char(0x5A)));
    setFlash(before);
    startTarget({"--loader-model", "--fault", "drop-echo:" + QString::number(silentByte)});
    long echoed = 0;
    bool sent = false;
    const Result r = run(withTarget({"-l", "all", "program", file}), [&](const QString& line, QProcess& p) {
        if (isMonitorEcho(line) && ++echoed == silentByte - 1 && !sent) {
            sent = true;
            ::kill(pid_t(p.processId()), signal);
        }
    });
    ASSERT_TRUE(sent) << said(r).toStdString();
    EXPECT_EQ(r.status, 128 + signal) << said(r).toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << "no closing line: " << r.out.join('\n').toStdString();
    const QString name = signal == SIGINT ? "SIGINT" : "SIGTERM";
    ASSERT_FALSE(r.err.isEmpty());
    EXPECT_EQ(r.err.last(), "hc08dl-cli: stopped by " + name + ". " + QString::fromLatin1(stage.state));
    const QStringList m = messages(r.err);
    EXPECT_EQ(m.count("Operation cancelled"), 1);
    EXPECT_FALSE(m.contains("hc08dl-cli: the target stopped answering: power it off and on, then run again"));

    QByteArray expected(0x8000, char(0xFF));
    const QByteArray file8000(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    if (stage.holds == Stage::OldProgram)
        expected = before;
    else if (stage.holds == Stage::FirstRow)
        expected.replace(0, 64, file8000.left(64));
    else if (stage.holds == Stage::TheFile)
        expected.replace(0, 256, file8000);
    EXPECT_TRUE(flash() == expected);
}

INSTANTIATE_TEST_SUITE_P(EveryStageBothSignals, CliSignal,
                         ::testing::Combine(::testing::Range(0, int(std::size(Stages))), ::testing::Range(0, 2)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& test) {
                             std::string name = Stages[std::get<0>(test.param)].name;
                             name += std::get<1>(test.param) == 0 ? " SIGINT" : " SIGTERM";
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// Several targets at once: a signal to hc08dl-cli reaches every run, and
// each says in the table what its flash holds.
TEST_F(CliEnding, ASignalStopsEveryTargetAndTheTableSaysWhatEachHolds)
{
    const Stage& stage = Stages[2];  // the second row
    const QString file = userFile(testing_support::s19(0x8000, pattern(256, 3)));
    const long silentByte = byteAt(stage, file);
    ASSERT_GT(silentByte, 0);
    const QString fault = "drop-echo:" + QString::number(silentByte);
    VTarget a({"--flash", dir.filePath("a.bin"), "--loader-model", "--fault", fault});
    VTarget b({"--flash", dir.filePath("b.bin"), "--loader-model", "--fault", fault});
    ASSERT_TRUE(a.ok() && b.ok());
    std::map<QString, long> echoed;
    bool sent = false;
    const Result r = run({"-p", a.path(), "-p", b.path(), "-a", dir.filePath("alg.SX"), "-l", "all", "program", file},
                         [&](const QString& line, QProcess& p) {
                             if (!isMonitorEcho(line))
                                 return;
                             ++echoed[line.left(line.indexOf(": "))];
                             const bool bothWait
                                 = echoed.size() == 2 && std::all_of(echoed.begin(), echoed.end(), [&](const auto& e) {
                                       return e.second >= silentByte - 1;
                                   });
                             if (bothWait && !sent) {
                                 sent = true;
                                 ::kill(pid_t(p.processId()), SIGTERM);
                             }
                         });
    ASSERT_TRUE(sent) << said(r).toStdString();
    EXPECT_EQ(r.status, 128 + SIGTERM);
    for (const VTarget* t : {&a, &b}) {
        const QRegularExpression row("^" + QRegularExpression::escape(t->path())
                                     + " +SIGTERM +hc08dl-cli: stopped by SIGTERM. "
                                     + QRegularExpression::escape(QString::fromLatin1(stage.state)) + "$");
        EXPECT_EQ(r.out.filter(row).size(), 1) << r.out.join('\n').toStdString();
    }
}

// ---- a classic run that a fault on the line stops ----

// The closing line says what happened (an echo that came back wrong is not
// a target that stopped answering) and what the flash holds, as it is.
TEST_F(CliEnding, AFaultOnTheLineEndsWithWhatHappenedAndWhatTheFlashHolds)
{
    const Bytes data = pattern(256, 3);  // four rows
    const QString file = userFile(testing_support::s19(0x8000, data));
    const QByteArray file8000(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    struct Case {
        const char* fault;
        const Stage& stage;
        const char* line;
        int rowsHeld;  // of the file, the rest erased
    };
    // clang-format off
    const Case cases[] = {
        {"corrupt-echo", Stages[2],
         "hc08dl-cli: programming stopped: the target's echo of a byte came back wrong, damaged on the line: power "
         "it off and on, then run again. The flash is only partly programmed (the file's rows below $8040 are in "
         "it, the rest is erased): erase it and program it again", 1},
        {"drop-echo", Stages[3],
         "hc08dl-cli: verify stopped: the target stopped answering: power it off and on, then run again. The flash "
         "is programmed but not verified: verify it", 4},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const long byte = byteAt(c.stage, file);
        ASSERT_GT(byte, 0);
        QByteArray before(0x8000, char(0xFF));  // an old program; the vectors and the security code erased
        before.replace(0, 0x7E00, QByteArray(0x7E00, char(0x5A)));
        setFlash(before);
        const Result r
            = onTarget({"program", file}, {"--loader-model", "--fault", c.fault + (":" + QString::number(byte))});
        EXPECT_EQ(r.status, 1) << said(r).toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.join('\n').toStdString();
        ASSERT_FALSE(r.err.isEmpty());
        EXPECT_EQ(r.err.last(), QString::fromLatin1(c.line)) << said(r).toStdString();
        QByteArray expected(0x8000, char(0xFF));
        expected.replace(0, 64 * c.rowsHeld, file8000.left(64 * c.rowsHeld));
        EXPECT_TRUE(flash().left(0x7E00) == expected.left(0x7E00));
    }
}

// ---- write reads the byte back ----

TEST_F(CliEnding, WriteSaysSoWhenTheByteDidNotTake)
{
    QByteArray image(0x8000, char(0xFF));
    image[0] = char(0x03);
    struct Case {
        const char* address;
        const char* data;
        int status;
        const char* line;  // on standard output for 0, else the last of standard error
    };
    // clang-format off
    const Case cases[] = {
        {"80", "a5", 0, "wrote $A5 at $80"},
        {"8000", "A5", 1, "hc08dl-cli: the byte at $8000 holds $3, not $A5: "
                          "flash changes only by programming (erase, then program)"},
        {"300", "11", 1, "hc08dl-cli: the byte at $300 holds $0, not $11: no memory there"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        setFlash(image);
        const Result r = onTarget({"write", c.address, c.data});
        EXPECT_EQ(r.status, c.status) << said(r).toStdString();
        if (c.status == 0) {
            EXPECT_EQ(r.out, QStringList{c.line});
        } else {
            EXPECT_TRUE(r.out.isEmpty()) << r.out.join('\n').toStdString();
            ASSERT_FALSE(r.err.isEmpty());
            EXPECT_EQ(r.err.last(), c.line);
        }
        EXPECT_TRUE(flash() == image);
    }
}

// ---- --security-from a file without a code ----

TEST_F(CliEnding, SecurityFromAFileWithoutTheCodeIsAUsageError)
{
    const QString noCode = userFile(testing_support::s19(0x8000, {1, 2}) + testing_support::s19(0xFFFE, {0x80, 0}));
    const Result r = onTarget({"--security-from", noCode, "read", dir.filePath("back.bin")},
                              {"--loader-model", "--security", "0102030405060708"});
    EXPECT_EQ(r.status, 2) << said(r).toStdString();
    EXPECT_EQ(r.err, QStringList{"hc08dl-cli: --security-from " + noCode
                                 + " holds no security code at $FFF6-$FFFD (an erased part needs no code)"});
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("back.bin")));

    // With the code the same read works.
    const QString withCode = userFile(testing_support::s19(0xFFF6, {1, 2, 3, 4, 5, 6, 7, 8}), "code.s19");
    target->stop();
    const Result ok = onTarget({"--security-from", withCode, "read", dir.filePath("back.bin")},
                               {"--loader-model", "--security", "0102030405060708"});
    EXPECT_EQ(ok.status, 0) << said(ok).toStdString();
}

// ---- several targets ----

TEST_F(CliEnding, SeveralTargetsKeepTheirOwnStatusAndTheTableShowsTheClosingLines)
{
    const Bytes data = pattern(128, 9);
    const QString file = userFile(testing_support::s19(0x8000, data));
    QByteArray stale(0x8000, char(0xFF));
    stale.replace(0, 128, QByteArray(reinterpret_cast<const char*>(data.data()), 128));
    stale[0x41] = char(stale[0x41] ^ 0x10);
    QFile f(dir.filePath("b.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(stale);
    f.close();
    QFile::copy(dir.filePath("b.bin"), dir.filePath("a.bin"));
    stale[0x41] = char(data[0x41]);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(stale);
    f.close();

    VTarget a({"--flash", dir.filePath("a.bin"), "--loader-model"});  // differs at $8041
    VTarget b({"--flash", dir.filePath("b.bin"), "--loader-model"});  // holds the file
    ASSERT_TRUE(a.ok() && b.ok());
    const QStringList common = {"-a", dir.filePath("alg.SX"), "verify", file};
    Result r = run(QStringList{"-p", a.path(), "-p", b.path()} + common);
    EXPECT_EQ(r.status, 3) << said(r).toStdString();
    const QRegularExpression rowA("^" + QRegularExpression::escape(a.path())
                                  + R"( +differs +verify failed at \$8041: 1 bytes differ$)");
    const QRegularExpression rowB("^" + QRegularExpression::escape(b.path())
                                  + R"( +ok +verified 128 bytes in \d+\.\d s \(classic protocol, 9600 baud\)$)");
    EXPECT_TRUE(r.out.filter(rowA).size() == 1) << r.out.join('\n').toStdString();
    EXPECT_TRUE(r.out.filter(rowB).size() == 1) << r.out.join('\n').toStdString();

    // One dead target and one that differs: the statuses differ, so 1.
    VTarget dead({"--fault", "dead-line"});
    ASSERT_TRUE(dead.ok());
    r = run(QStringList{"-p", a.path(), "-p", dead.path()} + common);
    EXPECT_EQ(r.status, 1);
    const QRegularExpression rowDead("^" + QRegularExpression::escape(dead.path())
                                     + " +failed +hc08dl-cli: no answer from the target: check the port");
    EXPECT_TRUE(r.out.filter(rowDead).size() == 1) << r.out.join('\n').toStdString();
}

TEST_F(CliEnding, APortGivenTwiceIsAUsageError)
{
    VTarget one({"--loader-model"});
    ASSERT_TRUE(one.ok());
    const QString link = dir.filePath("link-to-port");
    ASSERT_TRUE(QFile::link(one.path(), link));
    const QString file = userFile(testing_support::s19(0x8000, {1}));
    for (const QString& other : {one.path(), link}) {
        SCOPED_TRACE(other.toStdString());
        const Result r = run({"-p", one.path(), "-p", other, "-a", dir.filePath("alg.SX"), "program", file});
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.join('\n').toStdString();
        ASSERT_FALSE(r.err.isEmpty());
        EXPECT_EQ(r.err.first(), "hc08dl-cli: the port " + other + " is given twice");
    }
}

// ---- closing lines ----

// The classic program verifies after programming; its closing line times
// the whole run, the verify included. The target answers in real time at
// 9600 baud, and reading a row back takes about a third of the time its
// programming takes, so the verify is a quarter of the run.
TEST_F(CliEnding, TheClosingLineTimesTheWholeRun)
{
    const QString file = userFile(testing_support::s19(0x8000, pattern(16 * 64, 1)));
    startTarget({"--loader-model", "--pace"});
    QElapsedTimer wall;
    wall.start();
    const Result r = run(withTarget({"program", file}));
    const double whole = double(wall.elapsed()) / 1000.0;
    ASSERT_EQ(r.status, 0) << said(r).toStdString();
    ASSERT_EQ(r.out.size(), 1);
    const QRegularExpressionMatch m = QRegularExpression(R"(in (\d+\.\d) s)").match(r.out.first());
    ASSERT_TRUE(m.hasMatch()) << r.out.first().toStdString();
    const double said = m.captured(1).toDouble();
    // The process's start and end are all the line leaves out.
    EXPECT_GT(said, whole * 0.85) << "the line says " << said << " s of a " << whole << " s run";
}

// ---- the checked verify ----

// The CRCs of a batch of rows come in one frame; each row is compared with
// its own. A byte changed in the second row of the first batch is found.
TEST_F(CliEnding, TheCheckedVerifyComparesEveryRowOfABatch)
{
    const Bytes data = pattern(4 * 64, 5);
    const QString file = userFile(testing_support::s19(0x8000, data));
    QByteArray image(0x8000, char(0xFF));
    image.replace(0, qsizetype(data.size()), QByteArray(reinterpret_cast<const char*>(data.data()), 256));
    image[0x41] = char(image[0x41] ^ 0x01);
    setFlash(image);
    addSignature();
    const Result r = onTarget({"--protocol", "checked", "--baud", "9600", "verify", file});
    EXPECT_EQ(r.status, 3) << said(r).toStdString();
    EXPECT_EQ(r.out, QStringList{"verify failed at $8041: 1 bytes differ"});
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
