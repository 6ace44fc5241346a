// A target that stops answering part-way through the wizard's sequence, with
// the committed Fp4.SX in both modes of the target and with both protocols:
// during the loader's download it is given up after the first unanswered
// byte's time-out, and a stop while it is silent ends the wait within half
// a second, with the line that says what the flash holds.
#include "LoaderFixture.h"
#include "SessionFixture.h"
#include "flow/WizardFlow.h"
#include "sim/vtarget/CpuProgram.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <map>

using flow::WizardMessage;
using session::Text;

namespace {

constexpr sim::Cycles Ms = sim::CyclesPerSecond / 1000;
constexpr sim::Cycles ByteTimeOut = serial::ByteExchange::Budget * sim::CyclesPerTick;

QByteArray committedLoader()
{
    QFile f(QStringLiteral(HC08_FIRMWARE_SX));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Where each part of a clean run begins among the host's bytes (counted
// from 1, as the faults count them).
enum class Mark { Loading, Running, Erasing, Programming, Programmed, Verifying, End };

struct Mode {
    bool cpu;
    bool checked;
};

void PrintTo(const Mode& m, std::ostream* os)
{
    *os << (m.cpu ? "CPU-level target, " : "loader model, ") << (m.checked ? "checked frames" : "classic frames");
}

// One wizard sequence on a fresh target: Next, and Verify after a Next that
// programmed, with the target falling silent where a test says.
struct Sequence {
    explicit Sequence(Mode mode)
    {
        s.log().setClock([] { return QDateTime(QDate(2024, 12, 21), QTime(9, 5, 3)); });
        s.setProgramDir(dir.path());
        if (mode.cpu)
            t.setProgramFactory(vtarget::cpuCoreFactory(cpu));
        write(QStringLiteral("Fp4.SX"), committedLoader());
        user = write(QStringLiteral("user.s19"), testing_support::s19(0x8000, image));
        flow.setProtocolChoice({!mode.checked, 0, false});
        QObject::connect(&flow, &flow::WizardFlow::message, [this](WizardMessage m) {
            const std::map<WizardMessage, Mark> markOf = {{WizardMessage::Loading, Mark::Loading},
                                                          {WizardMessage::Erasing, Mark::Erasing},
                                                          {WizardMessage::Programming, Mark::Programming},
                                                          {WizardMessage::Programmed, Mark::Programmed},
                                                          {WizardMessage::Verifying, Mark::Verifying}};
            if (const auto it = markOf.find(m); it != markOf.end())
                note(it->second);
        });
        QObject::connect(&s, &session::Session::textChanged, [this](Text field) {
            if (field == Text::lblAlogStat && s.loaderRunning())
                note(Mark::Running);
        });
    }

    QString write(const QString& name, const QByteArray& content)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return f.fileName();
    }

    void note(Mark m) { marks.emplace(m, t.target().hostBytesTaken() + 1); }

    void sequence()
    {
        next = flow.next(QStringLiteral("1"), user, QStringLiteral("Fp4.SX"), QStringLiteral("8000"));
        if (next == WizardMessage::Programmed)
            verified = flow.verify();
        note(Mark::End);
    }

    // The target takes `bytes` host bytes and then answers nothing; with
    // `stopAfter`, the session is asked to stop that long after the first
    // byte it left unanswered. Returns the virtual time from that byte to
    // the end of the sequence.
    sim::Cycles silentAfter(long bytes, std::optional<sim::Cycles> stopAfter = std::nullopt)
    {
        sim::FaultPlan plan;
        plan.silentAfter = bytes;
        t.setFaults(plan);
        std::function<void()> watch = [&, this] {
            if (t.target().hostBytesTaken() <= bytes) {
                t.clock().schedule(t.clock().now() + Ms, watch);
                return;
            }
            silentAt = t.clock().now();
            if (stopAfter)
                t.clock().schedule(*silentAt + *stopAfter, [this] {
                    stoppedAt = t.clock().now();
                    s.cancel();
                });
        };
        t.clock().schedule(t.clock().now(), watch);
        sequence();
        EXPECT_TRUE(silentAt.has_value()) << "the run ended before byte " << bytes + 1;
        return t.clock().now() - silentAt.value_or(t.clock().now());
    }

    QStringList logged() const { return testing_support::messages(s.log()); }
    std::string log() const { return logged().join('\n').toStdString(); }

    std::string violations() const
    {
        std::string text;
        for (const auto& v : t.violations())
            text += v.text + "\n";
        return text;
    }

    const std::vector<std::uint8_t> image = std::vector<std::uint8_t>(256, 0x5A);  // four rows
    std::shared_ptr<vtarget::CpuRunLog> cpu = std::make_shared<vtarget::CpuRunLog>();
    sim::InProcessTarget t;
    testing_support::MemorySettings settings;
    session::Session s{t.port(), t.clock(), settings};
    flow::WizardFlow flow{s};
    QTemporaryDir dir;
    QString user;
    std::map<Mark, long> marks;
    std::optional<WizardMessage> next;
    std::optional<WizardMessage> verified;
    std::optional<sim::Cycles> silentAt;
    std::optional<sim::Cycles> stoppedAt;
};

class SilentTarget : public ::testing::TestWithParam<Mode> {
protected:
    // The marks of a clean run in this mode, found once.
    static const std::map<Mark, long>& cleanMarks()
    {
        static std::map<std::pair<bool, bool>, std::map<Mark, long>> found;
        const auto key = std::make_pair(GetParam().cpu, GetParam().checked);
        if (!found.contains(key)) {
            Sequence clean(GetParam());
            clean.sequence();
            EXPECT_EQ(clean.verified, WizardMessage::Verified) << clean.log();
            found[key] = clean.marks;
        }
        return found[key];
    }
};

std::string modeName(const ::testing::TestParamInfo<Mode>& info)
{
    return std::string(info.param.cpu ? "Cpu" : "Model") + (info.param.checked ? "Checked" : "Classic");
}

// The lines that end a download the target did not answer: of the writes
// and the stream, of the frame step after the classic image, of the
// checked loader's start frame.
const char* const ClosingLines[] = {
    "Algorithm download stopped, no answer from the target", "Stack not set, no answer from the target",
    "No answer to the loader's start",
    "No Echo from Monitor sending 28",  // RUN
};

TEST_P(SilentTarget, DuringTheDownloadItIsGivenUpAfterOneTimeOut)
{
    const auto clean = cleanMarks();
    const long from = clean.at(Mark::Loading);
    const long to = clean.at(Mark::Running);
    ASSERT_GT(to - from, 100);
    // From the download's first byte to its last, at both ends and between.
    const long positions[] = {from,
                              from + 1,
                              from + 2,
                              from + 3,
                              from + (to - from) / 8,
                              from + (to - from) / 3,
                              from + (to - from) / 2,
                              from + 2 * (to - from) / 3,
                              from + 7 * (to - from) / 8,
                              to - 3,
                              to - 2,
                              to - 1};
    for (long silent : positions) {
        SCOPED_TRACE("silent after host byte " + std::to_string(silent - 1) + " of " + std::to_string(from) + "-"
                     + std::to_string(to));
        Sequence run(GetParam());
        const sim::Cycles took = run.silentAfter(silent - 1);
        EXPECT_LE(took, ByteTimeOut + 500 * Ms) << run.log();
        EXPECT_EQ(run.next, WizardMessage::NotStarted) << run.log();
        const QString last = run.logged().value(run.logged().size() - 1);
        EXPECT_TRUE(std::any_of(std::begin(ClosingLines), std::end(ClosingLines), [&](const char* line) {
            return last.startsWith(QLatin1String(line));
        })) << run.log();
        EXPECT_EQ(run.violations(), "");
        EXPECT_EQ(run.t.flash(0x8000, 4), std::vector<std::uint8_t>(4, 0xFF));
    }
}

const QString CutLine
    = QStringLiteral("Stopped without waiting for the target: reset it before the port is opened again");

// The stages of the sequence at which the target falls silent, and what the
// stop then leaves in the flash.
struct Stage {
    const char* name;
    Mark mark;
    int bytesAfter;  // the target still takes this many after the mark
    const char* flash;
    bool checkedOnly = false;
};
// The checked frames prove the line before the erase: five frames of 70.
constexpr int ProofBytes = 5 * 70;
// clang-format off
const Stage Stages[] = {
    {"the download", Mark::Loading, 40, "The flash is untouched: nothing was erased or programmed"},
    {"the first frames", Mark::Running, 2, "The flash is untouched: nothing was erased or programmed"},
    {"the proof of the line", Mark::Erasing, 0, "The flash is untouched: nothing was erased or programmed", true},
    {"the erase", Mark::Erasing, 0, "The flash is erased and holds no program: program it again"},
    {"the second row", Mark::Programming, 90, "The flash is only partly programmed: erase it and program it again"},
    {"the verify", Mark::Verifying, 2, "The flash is programmed but not verified: verify it"},
};
// clang-format on

TEST_P(SilentTarget, AStopWhileItIsSilentEndsWithinHalfASecondAndSaysWhatTheFlashHolds)
{
    const auto clean = cleanMarks();
    for (const Stage& stage : Stages) {
        if (stage.checkedOnly && !GetParam().checked)
            continue;
        SCOPED_TRACE(stage.name);
        Sequence run(GetParam());
        // Inside the first wait left unanswered: the checked frames wait a
        // tenth of a second for an answer, the classic ones four.
        const sim::Cycles stopAfter = 30 * Ms;
        const bool afterTheProof = GetParam().checked && stage.mark == Mark::Erasing && !stage.checkedOnly;
        run.silentAfter(clean.at(stage.mark) - 1 + stage.bytesAfter + (afterTheProof ? ProofBytes : 0), stopAfter);
        ASSERT_TRUE(run.stoppedAt.has_value()) << "no stop: the sequence ended first\n" << run.log();
        EXPECT_LE(run.t.clock().now() - *run.stoppedAt, 500 * Ms) << run.log();
        EXPECT_FALSE(run.s.busy());
        // Both at the end, in either order: the programming says what it
        // left as it ends, and a checked row's own line may come between.
        const QStringList lines = run.logged();
        const QStringList ending = lines.mid(lines.size() - 3);
        EXPECT_EQ(lines.count("Operation cancelled"), 1) << run.log();
        EXPECT_EQ(lines.count(stage.flash), 1) << run.log();
        EXPECT_TRUE(ending.contains("Operation cancelled") && ending.contains(stage.flash)) << run.log();
        // A wait that the stop ended may have left the target inside a frame.
        if (lines.contains(CutLine)) {
            EXPECT_EQ(run.s.text(Text::btnComm), "Open Com") << "the port stays open";
        }
        EXPECT_EQ(run.violations(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(BothTargetsBothProtocols, SilentTarget,
                         ::testing::Values(Mode{true, true}, Mode{true, false}, Mode{false, true}, Mode{false, false}),
                         modeName);

}  // namespace
