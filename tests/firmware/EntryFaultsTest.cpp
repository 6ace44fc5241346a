// The wizard's Next and Verify through the committed Fp4.SX when the line
// damages the security entry or the read of the security status after it,
// on the CPU-level target and on the behavioural loader, with the checked
// and the classic frames: a status that reads cleanly the second time lets
// the run end programmed and verified; a line that stays bad stops the run
// with the old firmware in place; a part that really is locked is erased as
// it always was; nothing is erased on a status that was never read.
#include "CpuRunChecks.h"
#include "FirmwareFiles.h"
#include "LoaderFixture.h"
#include "SessionFixture.h"
#include "flow/WizardFlow.h"
#include "sim/vtarget/CpuProgram.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace {

using Bytes = std::vector<std::uint8_t>;
using flow::WizardMessage;
using session::Outcome;

// The host's bytes of an entry, numbered from 1 as the faults count them:
// the eight bytes of the code, then the READ of the security status, its
// command and the two bytes of its address.
constexpr long CodeFirst = 1;
constexpr long StatusRead = 9;

const Bytes Code = {1, 2, 3, 4, 5, 6, 7, 8};

const QString StatusNotRead
    = QStringLiteral("Security status not read - the line failed, the part may or may not be locked");
const QString EntryDamagedLine = QStringLiteral("Security entry damaged on the line - power the target off and on");

struct Target {
    const char* name;
    bool cpu;      // the committed loader executed on the CPU-level core, else the behavioural one
    bool classic;  // the classic frames, else the checked ones
};
const Target Cpu{"cpu, checked", true, false};
const Target Targets[]
    = {Cpu, {"cpu, classic", true, true}, {"model, checked", false, false}, {"model, classic", false, true}};

// What the run is given: the code the part holds (none: an erased part),
// the code the host sends, and how much of the flash the file fills.
struct RunSetup {
    std::string faults;
    bool partCoded = false;
    bool hostGivesCode = false;
    int userBytes = 0x400;
};

// One Next, then Verify when it programmed, on a fresh target whose flash
// holds an old firmware.
struct EntryRun {
    EntryRun(const Target& target, const RunSetup& setup)
        : image(firmware_test::randomImage(33, setup.userBytes))
        , old(firmware_test::randomImage(7, 0x200))
    {
        if (target.cpu)
            t.setProgramFactory(vtarget::cpuCoreFactory(cpu));
        if (setup.partCoded)
            std::copy(Code.begin(), Code.end(), old.begin() + 0x7FF6);
        t.setFlash(0x8000, old);
        if (setup.hostGivesCode)
            s.setSecurityCode({1, 2, 3, 4, 5, 6, 7, 8});
        s.setProgramDir(dir.path());
        EXPECT_TRUE(t.setFaults(setup.faults)) << setup.faults;
        write(QStringLiteral("Fp4.SX"), firmware_test::readAll(firmware_test::committedLoader()));
        const QString user = write(QStringLiteral("user.s19"), testing_support::s19(0x8000, image, "\n"));
        flow::WizardFlow flow(s);
        flow.setProtocolChoice({target.classic});
        next = flow.next(QStringLiteral("1"), user, QStringLiteral("Fp4.SX"), QStringLiteral("8000"));
        outcome = flow.lastOutcome();
        flash = flow.flashState();
        if (next == WizardMessage::Programmed)
            verified = flow.verify();
    }

    QString write(const QString& name, const QByteArray& content)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return f.fileName();
    }

    QStringList logged() const { return testing_support::messages(s.log()); }
    std::string log() const { return logged().join('\n').toStdString(); }

    void expectProgrammedAndVerified()
    {
        EXPECT_EQ(next, WizardMessage::Programmed) << log();
        EXPECT_EQ(verified, WizardMessage::Verified) << log();
        firmware_test::expectFlashHolds(t, image);
        expectNoViolation();
    }

    // Stopped at the entry: the old firmware is all there, and not a byte
    // went to a loader.
    void expectStoppedAtTheEntry(Outcome expected)
    {
        EXPECT_EQ(next, WizardMessage::PortProblem) << log();
        EXPECT_EQ(outcome, expected) << log();
        EXPECT_EQ(flash, flow::FlashState::Untouched);
        EXPECT_FALSE(logged().contains(QStringLiteral("File Sent Ok"))) << log();
        firmware_test::expectFlashHolds(t, old);
    }

    void expectNoViolation() { firmware_test::expectNoViolation(t, *cpu); }

    const Bytes image;
    Bytes old;
    std::shared_ptr<vtarget::CpuRunLog> cpu = std::make_shared<vtarget::CpuRunLog>();
    sim::InProcessTarget t;
    testing_support::MemorySettings settings;
    session::Session s{t.port(), t.clock(), settings};
    QTemporaryDir dir;
    std::optional<WizardMessage> next;
    std::optional<WizardMessage> verified;
    Outcome outcome = Outcome::Ok;
    flow::FlashState flash = flow::FlashState::Untouched;
};

std::string fault(const char* kind, long at) { return std::string(kind) + ":" + std::to_string(at); }

// One bad byte in the status read, on an erased part and on a coded one
// whose code the host gives: the status is read again and the run goes on.
TEST(EntryFaults, ADamagedStatusReadIsReadAgainAndTheRunEndsProgrammedAndVerified)
{
    for (const Target& target : Targets)
        for (const char* kind : {"drop-echo", "corrupt-echo"})
            for (long at = StatusRead; at < StatusRead + 3; ++at)
                for (bool coded : {false, true}) {
                    const RunSetup setup{fault(kind, at), coded, coded};
                    SCOPED_TRACE(std::string(target.name) + ", " + setup.faults + (coded ? ", coded part" : ""));
                    EntryRun run(target, setup);
                    run.expectProgrammedAndVerified();
                    EXPECT_TRUE(run.logged().contains(QStringLiteral("Reading the security status again")))
                        << run.log();
                }
}

// The whole flash, once: a file of 32 KB after a status read that went wrong.
TEST(EntryFaults, A32KFileAfterADamagedStatusReadIsProgrammedAndVerified)
{
    for (bool classic : {false, true}) {
        SCOPED_TRACE(classic ? "classic" : "checked");
        EntryRun run({"cpu", true, classic}, {fault("drop-echo", StatusRead + 2), true, true, 0x7E00});
        run.expectProgrammedAndVerified();
    }
}

// The status never reads cleanly: each READ is damaged, or the target
// falls silent inside the first. The run stops before the loader, the old
// firmware in place, with a log that says the line failed, not that the
// part is locked.
TEST(EntryFaults, AStatusThatNeverReadsCleanlyStopsTheRunWithTheFlashAsItWas)
{
    // A damaged READ is followed by three bytes of resync, then the next.
    // clang-format off
    const char* const lines[] = {
        "drop-echo:11,drop-echo:17,drop-echo:23",           // the last byte of each READ
        "corrupt-echo:9,corrupt-echo:13,corrupt-echo:17",  // each READ's command: it ends there
        "drop-echo:10,drop-echo:15,drop-echo:20",
        "silent-after:8",                                  // the entry's last byte, then nothing
        "silent-after:10",
    };
    // clang-format on
    for (const Target& target : {Targets[0], Targets[2]})
        for (const char* line : lines)
            for (bool coded : {false, true}) {
                SCOPED_TRACE(std::string(target.name) + ", " + line + (coded ? ", coded part" : ""));
                EntryRun run(target, {line, coded, coded});
                run.expectStoppedAtTheEntry(Outcome::StatusUnread);
                EXPECT_TRUE(run.logged().contains(StatusNotRead)) << run.log();
                EXPECT_FALSE(run.logged().join('\n').contains(QStringLiteral("Security Locked"))) << run.log();
                EXPECT_EQ(run.s.text(session::Text::lblSecure), "LOCKED") << "the expert window offers the erase";
            }
}

// A target that falls silent from the status read on is given up after
// the READ's one time-out (4 s): the resync's first byte waits only for a
// monitor that works, not for the whole time-out of each of its three.
TEST(EntryFaults, ATargetSilentFromTheStatusReadOnIsGivenUpAfterOneTimeOut)
{
    for (const char* line : {"silent-after:8", "silent-after:9", "silent-after:10"}) {
        SCOPED_TRACE(line);
        EntryRun run(Cpu, {line});
        run.expectStoppedAtTheEntry(Outcome::StatusUnread);
        EXPECT_LT(run.t.clock().elapsed(), std::chrono::milliseconds(4600));
    }
}

// A part that is locked (its code is not the host's) reads so cleanly, also
// when the first read was damaged: it is erased and the wizard says so, as
// ever.
TEST(EntryFaults, ALockedPartIsErasedAndSaysSoWhetherOrNotItsFirstStatusReadWasDamaged)
{
    for (const Target& target : {Targets[0], Targets[3]})
        for (const std::string& faults : {std::string(), fault("drop-echo", 11), fault("corrupt-echo", 9)}) {
            SCOPED_TRACE(std::string(target.name) + ", " + faults);
            EntryRun run(target, {faults, true, false});
            EXPECT_EQ(run.next, WizardMessage::ErasedWhileSecured) << run.log();
            EXPECT_TRUE(run.logged().contains(QStringLiteral("Security Locked - 0"))) << run.log();
            EXPECT_TRUE(run.logged().contains(QStringLiteral("Secured device - power down before continuing")))
                << run.log();
            EXPECT_EQ(run.t.flash(0x8000, 0x7E00), Bytes(0x7E00, 0xFF));
        }
}

// A damaged echo of a byte of the code: the entry ends there, nothing more
// is sent, and the log says to power the target off and on (the monitor
// takes a code only after a power-on). The first byte without any answer
// is a target that is not there.
TEST(EntryFaults, ADamagedEchoOfTheCodeEndsTheEntryAndAsksForAPowerCycle)
{
    for (const char* kind : {"drop-echo", "corrupt-echo"})
        for (long at = CodeFirst; at < StatusRead; ++at) {
            SCOPED_TRACE(fault(kind, at));
            EntryRun run(Cpu, {fault(kind, at)});
            const bool silentTarget = at == CodeFirst && std::string(kind) == "drop-echo";
            run.expectStoppedAtTheEntry(silentTarget ? Outcome::NoAnswer : Outcome::EntryDamaged);
            EXPECT_EQ(run.logged().contains(EntryDamagedLine), !silentTarget) << run.log();
            EXPECT_EQ(run.t.hostBytes().size(), std::size_t(at));
        }
}

// The classic erase frame's last byte loses its echo: the loader took the
// frame and erased, but the host cannot tell that from a byte that never
// reached it. The run fails, and the log and the flow say that the flash
// may be erased, not that it is untouched.
TEST(EntryFaults, AnEraseWhoseLastEchoWasLostSaysTheFlashMayBeErased)
{
    const Bytes eraseFrame = {0x04, 0x80, 0x00, 0x80};
    const QString maybeErased = QStringLiteral("The flash may be erased or as it was: erase it and program it again");
    for (const Target& target : {Targets[1], Targets[3]}) {
        SCOPED_TRACE(target.name);
        const Bytes host = EntryRun(target, {}).t.hostBytes();
        const auto frame = std::search(host.begin(), host.end(), eraseFrame.begin(), eraseFrame.end());
        ASSERT_NE(frame, host.end());
        const long last = long(frame - host.begin()) + long(eraseFrame.size());
        EntryRun run(target, {fault("drop-echo", last)});
        EXPECT_EQ(run.next, WizardMessage::ProgrammingProblem) << run.log();
        EXPECT_EQ(run.flash, flow::FlashState::MaybeErased);
        EXPECT_TRUE(run.logged().contains(maybeErased)) << run.log();
        EXPECT_EQ(run.t.flash(0x8000, 0x7E00), Bytes(0x7E00, 0xFF));
    }
}

}  // namespace
