// The wizard's Next and Verify with the checked frames, the committed
// Fp4.SX executed on the CPU-level target, with one byte on the line going
// wrong at a time: at every stage of the run the run still ends programmed
// and verified at the fast rate, with the flash equal to the file and no
// rule of the chip broken.
#include "CpuRunChecks.h"
#include "FirmwareFiles.h"
#include "LoaderFixture.h"
#include "SessionFixture.h"
#include "flow/WizardFlow.h"
#include "loader/Checked.h"
#include "sim/core/MemoryMap.h"
#include "sim/vtarget/CpuProgram.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <map>

namespace {

using Bytes = std::vector<std::uint8_t>;
using flow::WizardMessage;

// One run on a fresh target: Next, then Verify, through the committed
// loader file at 38400, with `fault` on the line.
struct OneRun {
    explicit OneRun(const std::string& fault, vtarget::CpuOptions options = {},
                    const Bytes& flashBefore = Bytes(0x8000, 0xFF), serial::Level level = serial::Level::Normal,
                    Bytes userImage = firmware_test::randomImage(21, 0x1000))  // rows $8000-$8FFF and the vectors
        : image(std::move(userImage))
    {
        s.log().setLevel(level);
        t.setProgramFactory(vtarget::cpuCoreFactory(cpu, options));
        t.setFlash(0x8000, flashBefore);
        QObject::connect(&s.log(), &serial::StatusLog::appended, [this](const QString& line) {
            lines.push_back({line, t.clock().now()});
        });
        s.setProgramDir(dir.path());
        EXPECT_TRUE(t.setFaults(fault));
        QFile loaderFile(dir.filePath(QStringLiteral("Fp4.SX")));
        EXPECT_TRUE(loaderFile.open(QIODevice::WriteOnly));
        loaderFile.write(firmware_test::readAll(firmware_test::committedLoader()));
        loaderFile.close();
        QFile user(dir.filePath(QStringLiteral("user.s19")));
        EXPECT_TRUE(user.open(QIODevice::WriteOnly));
        user.write(testing_support::s19(0x8000, image, "\n"));
        user.close();
        const auto loader = loader::findCheckedLoader(s, QStringLiteral("Fp4.SX"));
        EXPECT_TRUE(loader.has_value());
        if (!loader)
            return;
        flow::WizardFlow flow(s);
        next = flow.next(QStringLiteral("1"), user.fileName(), QStringLiteral("Fp4.SX"), QStringLiteral("8000"));
        if (next == WizardMessage::Programmed)
            verified = flow.verify();
        baud = s.loaderBaud();
    }

    std::string log() const { return testing_support::messages(s.log()).join('\n').toStdString(); }

    void expectProgrammedAndVerified()
    {
        EXPECT_EQ(next, WizardMessage::Programmed) << log();
        EXPECT_EQ(verified, WizardMessage::Verified) << log();
        expectFlash(image);
        expectNoViolation();
    }

    void expectFlash(const Bytes& bytes) { firmware_test::expectFlashHolds(t, bytes); }
    void expectNoViolation() { firmware_test::expectNoViolation(t, *cpu); }

    const Bytes image;
    std::shared_ptr<vtarget::CpuRunLog> cpu = std::make_shared<vtarget::CpuRunLog>();
    sim::InProcessTarget t;
    testing_support::MemorySettings settings;
    session::Session s{t.port(), t.clock(), settings};
    QTemporaryDir dir;
    std::optional<WizardMessage> next;
    std::optional<WizardMessage> verified;
    int baud = 0;                                        // where the loader listened at the end
    std::vector<std::pair<QString, sim::Cycles>> lines;  // as logged, with the virtual time
};

// Where each stage begins among the host's bytes (numbered from 1, as the
// faults count them) in a clean run: the monitor's part up to the loader's
// start frame (a CRC query of $0047, found before the speed switch), the
// speed switch and the frames after it. The frame step's READSP is the
// byte before its WRITE.
using Stages = std::map<std::string, long>;

Stages stagesOf(const Bytes& host)
{
    Stages st;
    std::size_t i = 0;
    while (i + 1 < host.size() && !(host[i] == 0xB0 && host[i + 1] == 0x55))
        ++i;
    const long speedSwitch = long(i) + 1;
    const Bytes startHead = {0xA4, 0x00, 0x47, 0x40};
    const auto head = std::find_end(host.begin(), host.begin() + long(i), startHead.begin(), startHead.end());
    const long start = long(head - host.begin()) + 1;
    st["the stack read"] = 12;  // READSP, right after the entry's 11 bytes
    st["the monitor's writes"] = 40;
    st["the fast download"] = start / 2;
    st["the sums"] = start - 7;  // two READs, then RUN (the stream's BRA leads into main)
    // The frame step for the fast download: READSP, then PCH and PCL of its
    // entry, $0043, into the frame at $00FA, and its RUN.
    const Bytes step = {0x49, 0x00, 0xFE, 0x00, 0x19, 0x43, 0x28};
    st["the frame step"] = long(std::search(host.begin(), host.end(), step.begin(), step.end()) - host.begin());
    EXPECT_LT(st["the frame step"], st["the fast download"]) << "no frame step for the fast download";
    st["the fast download's RUN"] = st["the frame step"] + long(step.size());
    st["the stream"] = st["the frame step"] + long(step.size()) + 1;  // RAM $0085 on
    st["RUN"] = start - 1;
    st["the start frame"] = start;
    st["the start frame's answer"] = speedSwitch - 1;  // after its last byte
    st["the speed switch"] = speedSwitch;
    st["the sync"] = speedSwitch + 1;
    auto note = [&](const std::string& name, std::size_t at) { st.emplace(name, long(at) + 1); };
    for (i += 2; i + 6 <= host.size();) {
        const std::size_t n = host[i + 3];
        const int address = host[i + 1] << 8 | host[i + 2];
        if (host[i] == 0xA2)
            note("the erase", i);
        else if (host[i] == 0xA1 && address == 0xFFDC)
            note("the vector row", i);
        else if (host[i] == 0xA1 && (address & ~63) == 0x8800 && !st.count("a row")) {
            note("a row", i);
            note("a row's last byte", i + 5 + n);  // its CRC's low byte
        } else if (host[i] == 0xA4 && address == 0x0045)
            note("the proof of the line", i);
        else if (host[i] == 0xA4 && n == 2 && host[i + 5] == 64)
            note("the CRC verify", i);
        else if (host[i] == 0xA4 && n == 2)
            note("the handshake", i);
        i += 6 + n;
    }
    st["the end"] = long(host.size());
    return st;
}

// The stages of a clean run, found once.
const Stages& stages()
{
    static const Stages found = [] {
        OneRun clean("");
        clean.expectProgrammedAndVerified();
        auto st = stagesOf(clean.t.hostBytes());

        return st;
    }();
    return found;
}

struct FaultCase {
    const char* stage;
    const char* kind;  // corrupt-echo, stray, drop-echo: the answer (or monitor echo) after
                       // the byte; noise: the byte itself reaches the loader damaged (and every
                       // as many after it); flip: that byte alone
    int offset;        // from the stage's first byte
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.kind << " in " << c.stage << " +" << c.offset; }

class CheckedFaults : public ::testing::TestWithParam<FaultCase> { };

// Programmed and verified, and at 57600 in the end: the damaged byte cost a
// resend, not the fast rate.
TEST_P(CheckedFaults, OneBadByteStillEndsProgrammedAndVerified)
{
    const FaultCase& c = GetParam();
    ASSERT_TRUE(stages().count(c.stage)) << c.stage;
    const long at = stages().at(c.stage) + c.offset;
    const std::string fault = std::string(c.kind) + ":" + std::to_string(at);
    SCOPED_TRACE(fault);
    OneRun r(fault);
    r.expectProgrammedAndVerified();
    EXPECT_EQ(r.baud, 57600) << r.log();
}

// clang-format off
constexpr const char* Kinds[] = {"corrupt-echo", "stray", "drop-echo"};
constexpr const char* StageNames[] = {
    "the stack read", "the monitor's writes", "the fast download's RUN", "the fast download", "the sums",
    "the frame step", "RUN",
    "the start frame", "the start frame's answer", "the speed switch", "the sync",
    "the handshake", "the proof of the line", "the erase", "a row", "the vector row", "the CRC verify",
};
// clang-format on

std::vector<FaultCase> faultCases()
{
    std::vector<FaultCase> cases;
    for (const char* stage : StageNames)
        for (const char* kind : Kinds)
            for (int offset : {0, 3})
                cases.push_back({stage, kind, offset});
    // Around the monitor's break after the stream's last byte.
    for (const char* kind : Kinds)
        cases.push_back({"the sums", kind, -1});
    // The start frame's middle and CRC: the loader may have taken it whole,
    // answered and gone into its start-up, and the frame sent again must
    // bring it there once more, where the switch is served.
    for (const char* kind : Kinds)
        for (int offset : {35, 68})
            cases.push_back({"the start frame", kind, offset});
    for (int offset : {0, 69})
        cases.push_back({"the start frame", "noise", offset});
    // The answers to the proof frames: the first's, the third's middle, the
    // last's.
    for (const char* kind : Kinds)
        for (int offset : {69, 175, 349})
            cases.push_back({"the proof of the line", kind, offset});
    // Damage on the way to the loader, late enough to strike once; and
    // earlier, where it strikes again every as many bytes: each frame it
    // strikes is refused, and the loader is taken back to 57600.
    for (const char* stage : {"the start frame", "a row", "the vector row", "the CRC verify"})
        cases.push_back({stage, "noise", 5});
    for (int offset : {5, 175})
        cases.push_back({"the proof of the line", "noise", offset});
    for (const char* stage : {"the handshake", "the erase"})
        cases.push_back({stage, "noise", 5});
    cases.push_back({"the speed switch", "noise", 0});  // $B0 refused, asked for again
    // A $00 of the stream taken for $FF, which sums modulo 255 alone would
    // miss: the loader's sample of the line at $00C7, BRSET 0,PTA.
    cases.push_back({"the stream", "flip", 0x00C7 - 0x0085});
    return cases;
}

std::string caseName(const ::testing::TestParamInfo<FaultCase>& test)
{
    std::string name = std::string(test.param.kind) + "_" + test.param.stage + "_" + std::to_string(test.param.offset);
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Stages, CheckedFaults, ::testing::ValuesIn(faultCases()), caseName);

// The first byte of the answer to the sync at 57600 comes garbled: two
// of its three $A5 tell the host that the loader took the sync, and the
// run stays at 57600.
TEST(CheckedSync, AGarbledAnswerToTheSyncStrandsNeitherSide)
{
    OneRun r("garble-after-rate");
    r.expectProgrammedAndVerified();
    EXPECT_THAT(r.log(), ::testing::HasSubstr("Sent Run\nLine at 57600 baud\nHandshake ok"));
    EXPECT_THAT(r.log(), ::testing::Not(::testing::HasSubstr("No sync")));
}

// The cycles a bit at which the host sent the first frame that begins with
// `head`; 0 when it sent none.
sim::Cycles bitOfFrame(const sim::InProcessTarget& t, const Bytes& head)
{
    std::vector<sim::WireRecord> host;
    for (const auto& w : t.trace())
        if (w.from == sim::WireRecord::From::Host)
            host.push_back(w);
    const auto at = std::search(host.begin(), host.end(), head.begin(), head.end(),
                                [](const sim::WireRecord& w, std::uint8_t b) { return w.byte == b; });
    return at == host.end() ? 0 : at->length / 10;
}

// A line that damages frames at a fast rate (every 20th byte there, the
// sync, the first, whole) fails the proof there, at 57600, then at 38400:
// the erase comes at the first rate whose proof held, and the run ends
// there.
TEST(CheckedProof, ALineThatDamagesFramesAtARateNeverErasesAtIt)
{
    struct Case {
        const char* fault;
        sim::Cycles eraseBit;  // bus cycles a bit
        int baud;
        std::vector<const char*> lines;
    };
    const Case cases[] = {
        {"fast-noise:20:2B",
         64,
         38400,
         {"The line does not hold 57600 baud, going on at 38400", "Line at 38400 baud again"}},
        {"fast-noise:20",
         256,
         9600,
         {"The line does not hold 57600 baud, going on at 38400",
          "The line does not hold 38400 baud, going on at 9600"}},
    };
    const Bytes erase = {0xA2, 0xFF, 0x7E, 0x01, 0x00};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        OneRun r(c.fault);
        r.expectProgrammedAndVerified();
        EXPECT_EQ(bitOfFrame(r.t, erase), c.eraseBit);
        EXPECT_EQ(r.baud, c.baud);
        const QStringList lines = testing_support::messages(r.s.log());
        const qsizetype programming = lines.indexOf(QStringLiteral("File Read Ok, Starting programming"));
        for (const char* line : c.lines) {
            const qsizetype at = lines.indexOf(QString::fromLatin1(line));
            EXPECT_TRUE(at >= 0 && at < programming) << line << "\n" << r.log();
        }
    }
}

// A row's answer that does not come whole: the host asks at the fast rate
// whether the loader is still there. Where only the way back was damaged
// (a corrupted, stray or lost byte after the frame's last byte), the
// loader answers and the run stays at 57600. Where the loader refused the
// frame (a byte of it reached the loader damaged) and its refusal did not
// come whole, it listens at 9600, refuses the question too, and the run
// goes on at 9600. Either way it ends programmed and verified.
TEST(CheckedRate, AfterARowsAnswerThatDidNotComeWholeTheRunGoesOnWhereTheLoaderIs)
{
    const long row = stages().at("a row");
    const long last = stages().at("a row's last byte");  // the answer comes after it
    struct Case {
        std::string faults;
        const char* line;
    };
    const Case cases[] = {
        {"corrupt-echo:" + std::to_string(last), "Line still at 57600 baud"},
        {"stray:" + std::to_string(last), "Line still at 57600 baud"},
        {"drop-echo:" + std::to_string(last), "Line still at 57600 baud"},
        {"noise:" + std::to_string(row + 5) + ",drop-echo:" + std::to_string(last), "Line back at 9600 baud"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        OneRun r(c.faults, {}, Bytes(0x8000, 0xFF), serial::Level::All);
        r.expectProgrammedAndVerified();
        const QStringList lines = testing_support::messages(r.s.log());
        EXPECT_EQ(lines.filter(QStringLiteral("Line still at")).size()
                      + lines.filter(QStringLiteral("Line back at")).size(),
                  1)
            << r.log();
        EXPECT_TRUE(lines.contains(QString::fromLatin1(c.line))) << r.log();
    }
}

// The port fails in the middle of the rows: one line says so, and the run
// ends within a second of it.
TEST(CheckedPort, AFailingPortEndsTheRunAtOnce)
{
    OneRun r("fail-port:" + std::to_string(stages().at("a row") + 10));
    EXPECT_EQ(r.next, WizardMessage::ProgrammingProblem) << r.log();
    std::vector<sim::Cycles> errors;
    for (const auto& [line, at] : r.lines)
        if (line.contains(QStringLiteral("Comm Error")))
            errors.push_back(at);
    ASSERT_EQ(errors.size(), 1u) << r.log();
    EXPECT_LT(sim::toSeconds(r.lines.back().second - errors.front()), 1.0) << r.log();
}

// A host clock too far off for 38400, or for the line at all: the run
// either ends programmed and verified, or stops before the erase with the
// flash as it was. Never erased and then failed.
class HostClockOff : public ::testing::TestWithParam<double> { };

TEST_P(HostClockOff, ProgramsAndVerifiesOrLeavesTheFlashAsItWas)
{
    Bytes before(0x8000, 0xFF);
    for (int i = 0; i < 0x2000; ++i)
        before[std::size_t(i)] = std::uint8_t(0xA5 ^ i);
    vtarget::CpuOptions options;
    options.baudErrorPercent = GetParam();
    OneRun r("", options, before);
    if (r.next == WizardMessage::Programmed && r.verified == WizardMessage::Verified) {
        r.expectFlash(r.image);
    } else {
        EXPECT_NE(r.next, WizardMessage::Programmed) << r.log();
        r.expectFlash(before);
    }
    for (const auto& v : r.cpu->flashViolations)
        ADD_FAILURE() << "flash at cycle " << v.at << ": " << v.what;
}

INSTANTIATE_TEST_SUITE_P(Percent, HostClockOff, ::testing::Values(-8.0, -7.0, -6.0, -5.0, 5.0, 6.0, 7.0, 8.0),
                         [](const auto& test) {
                             const int p = int(test.param);
                             return (p < 0 ? "Fast" : "Slow") + std::to_string(p < 0 ? -p : p);
                         });

}  // namespace

// One byte (never $FF) at a random place in every row of $8000-$FDFF, the
// vectors random.
Bytes sparseImage()
{
    std::mt19937 random(34);
    Bytes image = firmware_test::randomImage(35, 0);
    for (int row = 0; row < 0x7E00; row += 64)
        image[std::size_t(row) + random() % 64] = std::uint8_t(random() % 255);
    return image;
}

// The row frames a run sent ($A1 below $FE00): address and count, from the
// host's bytes after the speed switch. A switch asked for again later (the
// loader taken back to the fast rate) is two single bytes between frames.
std::vector<std::pair<int, int>> rowFramesOf(const Bytes& host)
{
    std::size_t i = 0;
    while (i + 1 < host.size() && !(host[i] == 0xB0 && host[i + 1] == 0x55))
        ++i;
    std::vector<std::pair<int, int>> rows;
    for (i += 2; i + 6 <= host.size();) {
        if (host[i] == 0xB0 || host[i] == 0x55) {
            ++i;
            continue;
        }
        const int address = host[i + 1] << 8 | host[i + 2];
        if (host[i] == 0xA1 && address < 0xFE00)
            rows.emplace_back(address, host[i + 3]);
        i += 6 + host[i + 3];
    }
    return rows;
}

// Every row frame of a run of sparseImage() holds the row's one byte.
void expectOneByteFrames(const OneRun& r)
{
    const auto frames = rowFramesOf(r.t.hostBytes());
    EXPECT_GE(frames.size(), 504u) << r.log();
    for (const auto& [address, count] : frames) {
        EXPECT_EQ(count, 1) << std::hex << address;
        EXPECT_NE(r.image[std::size_t(address - 0x8000)], 0xFF) << std::hex << address;
    }
}

// A file with one byte in every row: each row's frame holds that byte alone,
// its high voltage a small part of a whole row's, and the run ends verified.
TEST(CheckedSparse, OneByteInEveryRowGoesInAFrameOfThatByte)
{
    OneRun r("", {}, Bytes(0x8000, 0xFF), serial::Level::Normal, sparseImage());
    r.expectProgrammedAndVerified();
    EXPECT_EQ(rowFramesOf(r.t.hostBytes()).size(), 504u);
    expectOneByteFrames(r);
    for (std::size_t row = 0; row < 504; ++row)
        EXPECT_LT(r.t.memory().rowHighVoltage(row), firmware_test::HighVoltageLimit / 10) << row;
}

// A byte gone wrong in a short row frame or its answer: the run still ends
// programmed and verified, each row under high voltage once, the frames
// sent again as short as before.
TEST(CheckedSparse, ABadByteInAShortRowFrameStillEndsVerified)
{
    static const Bytes image = sparseImage();
    static const long row = [] {
        OneRun clean("", {}, Bytes(0x8000, 0xFF), serial::Level::Normal, image);
        clean.expectProgrammedAndVerified();
        return stagesOf(clean.t.hostBytes()).at("a row");
    }();
    // cmd hi lo n d crcH crcL: the command, the count, the data byte, the last.
    for (const char* kind : {"drop-echo", "corrupt-echo", "stray", "noise"})
        for (int offset : {0, 3, 4, 6}) {
            const std::string fault = std::string(kind) + ":" + std::to_string(row + offset);
            SCOPED_TRACE(fault);
            OneRun r(fault, {}, Bytes(0x8000, 0xFF), serial::Level::Normal, image);
            r.expectProgrammedAndVerified();
            expectOneByteFrames(r);
        }
}

// The bytes a short frame leaves out must read $FF: a flash that an erase
// left holding a byte there fails the programming, not only a later verify.
TEST(CheckedSparse, ARowThatHoldsABytePastItsFrameFailsTheProgramming)
{
    const Bytes image = sparseImage();
    Bytes before(0x8000, 0xFF);
    const std::size_t row = 0x0800;
    before[image[row] == 0xFF ? row : row + 63] = 0x00;  // where the row's frame does not reach
    OneRun r("erase-fails", {}, before, serial::Level::Normal, image);
    EXPECT_EQ(r.next, WizardMessage::ProgrammingProblem) << r.log();
    EXPECT_THAT(r.log(), ::testing::HasSubstr("Row 8800 reads back wrong after programming")) << r.log();
}
