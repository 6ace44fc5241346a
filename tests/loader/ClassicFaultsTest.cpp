// The classic frames under one fault on the line, with the committed Fp4.SX
// in both modes of the target: a run that stops says why (an echo that came
// back wrong is no silent target) and what the flash holds, and the target's
// flash holds just that.
#include "LoaderFixture.h"
#include "flow/WizardFlow.h"
#include "loader/Operations.h"
#include "sim/vtarget/CpuProgram.h"

#include <QFile>

using session::Outcome;
using Bytes = std::vector<std::uint8_t>;

namespace {

QByteArray committedLoader()
{
    QFile f(QStringLiteral(HC08_FIRMWARE_SX));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

constexpr int Rows = 4;
constexpr int RowFrame = 68;  // $44, the address, the count and 64 bytes

// What each stage puts in the flash $8000-$80FF.
enum class Holds { OldProgram, Erased, FirstRow, TheFile };

// Where the fault strikes: at the `byte`th host byte after the wizard
// shows `stage` (the erase frame is the first thing after Erasing; after
// Programming come the rows, 68 bytes each), or after the run, in the
// verify's `byte`th.
enum class When { Erasing, Programming, Verifying, Always };

struct Case {
    const char* name;
    When when;
    const char* fault;  // with its byte number after `when`'s first
    long byte;
    bool programmed;   // the flow reached its end
    const char* why;   // flow::lineFault; empty when nothing failed
    const char* line;  // the flash's line in the log; empty: none
    Holds holds;
};

const char* const Silent = "the target stopped answering";
const char* const Damaged = "the target's echo of a byte came back wrong, damaged on the line";
const char* const WrongLine = "The target's echo of a byte came back wrong, damaged on the line";

// clang-format off
const Case Cases[] = {
    {"the erase frame cut", When::Erasing, "drop-echo", 2, false, Silent,
     "The flash is untouched: nothing was erased or programmed", Holds::OldProgram},
    {"the erase frame's echo damaged", When::Erasing, "corrupt-echo", 3, false, Damaged,
     "The flash is untouched: nothing was erased or programmed", Holds::OldProgram},
    // The loader erases and answers; the host waits for the echo meanwhile.
    {"the erase frame's last echo lost", When::Erasing, "drop-echo", 4, false, Damaged,
     "The flash may be erased or as it was: erase it and program it again", Holds::Erased},
    {"the erase's check of FLBPR", When::Erasing, "corrupt-echo", 6, false, Damaged,
     "The flash is erased and holds no program: program it again", Holds::Erased},
    {"the first row cut", When::Programming, "drop-echo", 30, false, Silent,
     "The flash is erased and holds no program: program it again", Holds::Erased},
    // The row's answer ends with the byte whose echo was lost: it is taken
    // for that echo, and the answer falls one byte short.
    {"the first row's last echo lost", When::Programming, "drop-echo", RowFrame, false, Silent,
     "The flash is only partly programmed (the row at $8000 may be in it, the rest is erased): erase it and "
     "program it again", Holds::FirstRow},
    {"the second row's echo lost", When::Programming, "drop-echo", RowFrame + 30, false, Silent,
     "The flash is only partly programmed (the file's rows below $8040 are in it, the rest is erased): erase it "
     "and program it again", Holds::FirstRow},
    {"the second row's echo damaged", When::Programming, "corrupt-echo", RowFrame + 30, false, Damaged,
     "The flash is only partly programmed (the file's rows below $8040 are in it, the rest is erased): erase it "
     "and program it again", Holds::FirstRow},
    {"the vectors cut", When::Programming, "drop-echo", Rows * RowFrame + 10, false, Silent,
     "The flash is only partly programmed (every row of the file is in it, its vectors are not): erase it and "
     "program it again", Holds::TheFile},
    {"a stray byte before an echo", When::Programming, "stray", RowFrame + 30, true, "", "", Holds::TheFile},
    {"noise on every 100th byte", When::Always, "noise", 100, false, Damaged,
     "The flash is erased and holds no program: program it again", Holds::Erased},
    // The flash equals the file: the run programmed it, nothing verified it.
    {"the verify's echo lost", When::Verifying, "drop-echo", 2, true, Silent,
     "The flash is programmed but not verified: verify it", Holds::TheFile},
    {"the verify's echo damaged", When::Verifying, "corrupt-echo", 2, true, Damaged,
     "The flash is programmed but not verified: verify it", Holds::TheFile},
};
// clang-format on

Bytes fileBytes()
{
    Bytes b(Rows * 64);
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = std::uint8_t(i * 7 + 3);
    return b;
}

// Param: the case, and the CPU-level core (true) or the behavioural loader.
class ClassicFaults : public testing_support::LoaderTest, public ::testing::WithParamInterface<std::tuple<int, bool>> {
protected:
    ClassicFaults()
    {
        if (std::get<1>(GetParam()))
            t.setProgramFactory(vtarget::cpuCoreFactory(run));
        file(QStringLiteral("Fp4.SX"), committedLoader());
    }

    // The fault of `c` from the next host byte on.
    void strike(const Case& c)
    {
        std::string error;
        const long at = c.when == When::Always ? c.byte : t.target().hostBytesTaken() + c.byte;
        ASSERT_TRUE(t.setFaults(std::string(c.fault) + ":" + std::to_string(at), &error)) << error;
    }

    Bytes expectedFlash(Holds h, const Bytes& old) const
    {
        Bytes data = fileBytes();
        switch (h) {
        case Holds::OldProgram:
            return old;
        case Holds::Erased:
            return Bytes(data.size(), 0xFF);
        case Holds::FirstRow: {
            Bytes b(data.size(), 0xFF);
            std::copy_n(data.begin(), 64, b.begin());
            return b;
        }
        case Holds::TheFile:
            break;
        }
        return data;
    }

    std::shared_ptr<vtarget::CpuRunLog> run = std::make_shared<vtarget::CpuRunLog>();
};

TEST_P(ClassicFaults, ARunThatStopsSaysWhyAndWhatTheFlashHolds)
{
    const Case& c = Cases[std::get<0>(GetParam())];
    const Bytes old(Rows * 64, 0x5A);
    t.setFlash(0x8000, old);
    const QString user = file(QStringLiteral("user.s19"), testing_support::s19(0x8000, fileBytes()));
    flow::WizardFlow flow(s);
    flow.setProtocolChoice({true});
    if (c.when == When::Always)
        strike(c);
    QObject::connect(&flow, &flow::WizardFlow::message, [&](flow::WizardMessage m) {
        if ((m == flow::WizardMessage::Erasing && c.when == When::Erasing)
            || (m == flow::WizardMessage::Programming && c.when == When::Programming))
            strike(c);
    });
    const auto message = flow.next(QStringLiteral("1"), user, QStringLiteral("Fp4.SX"), QStringLiteral("8000"), 0);
    ASSERT_TRUE(message);
    const QStringList log = testing_support::messages(s.log());
    const std::string shown = log.join('\n').toStdString();
    EXPECT_EQ(*message == flow::WizardMessage::Programmed, c.programmed) << shown;
    QString line;
    if (c.when == When::Verifying) {
        // As the command line's verify after programming: the flash it
        // reports is the one the run left.
        strike(c);
        loader::VerifyReport report;
        Outcome verified = Outcome::Ok;
        ASSERT_TRUE(
            s.runExclusive([&] { verified = loader::verifyAndCount(s, loader::VerifyScope::ImageRows, report); }));
        EXPECT_EQ(verified, Outcome::NoAnswer);
        line = flow::flashStateLine(flow.flashState());
    } else if (!c.programmed) {
        line = flow.flashLine();
        EXPECT_EQ(log.count(line), 1) << "the log says it once\n" << shown;
        EXPECT_EQ(log.contains(QString::fromLatin1(WrongLine)), QLatin1String(c.why) == QLatin1String(Damaged))
            << shown;
    }
    EXPECT_EQ(line, QString::fromLatin1(c.line)) << shown;
    EXPECT_EQ(c.why[0] ? flow.fault() : QString(), QString::fromLatin1(c.why)) << shown;
    EXPECT_EQ(t.flash(0x8000, Rows * 64), expectedFlash(c.holds, old)) << shown;
    for (const auto& v : t.violations())
        ADD_FAILURE() << v.text;
}

INSTANTIATE_TEST_SUITE_P(Faults, ClassicFaults,
                         ::testing::Combine(::testing::Range(0, int(std::size(Cases))), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& test) {
                             std::string name = Cases[std::get<0>(test.param)].name;
                             name += std::get<1>(test.param) ? " Cpu" : " LoaderModel";
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

}  // namespace
