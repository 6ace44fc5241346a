// The checked frames against the behavioural loader: found in the loader's
// file only, streamed rows with their CRC, resent when damaged, verify by
// CRC, reads through CRC queries, the switch to 38400 baud and its fallback.
#include "CheckedFixture.h"

#include <QRegularExpression>

#include <algorithm>

using session::Outcome;
using testing_support::Bytes;
using testing_support::s19;
using testing_support::s2;
using testing_support::signature;
using testing_support::SignatureAt;

namespace {

class Checked : public testing_support::CheckedTest {
protected:
    // What a read of the flash should give: every byte the loader reads in
    // the rows that hold flash, $FF where the GP32 has no flash.
    Bytes flashAsRead()
    {
        const srec::FlashImage gp32(part::Gp32);
        Bytes out(0x8000, 0xFF);
        for (int i = 0; i < 0x8000; ++i)
            if (gp32.rowHoldsFlash(i & ~63) && !gp32.noFlashAt(0x8000 + i))
                out[std::size_t(i)] = t.memory().read(std::uint16_t(0x8000 + i));
        return out;
    }
};

TEST_F(Checked, OnlyALoaderFileWithItsSignatureSpeaksTheCheckedFrames)
{
    struct Case {
        const char* what;
        QByteArray content;
        bool checked;
        bool fast = false;  // it takes the speed switch
    };
    // Version 1 answered the sync once and took it only once: this host
    // speaks it at the monitor's rate. So it does a version 2 image without
    // a start frame to send again after a sync that did not come.
    Bytes first = signature();
    first[4] = 0x01;
    const std::uint16_t check = serial::crc16(Bytes(first.begin(), first.begin() + 6));
    first[6] = std::uint8_t(check >> 8);
    first[7] = std::uint8_t(check);
    // clang-format off
    const Case cases[] = {
        {"classic file", algorithm(), false},
        {"signature", checkedLoaderFile(), true, true},
        {"version 1", checkedLoaderFile(first), true, false},
        {"no start frame", algorithm() + s2(SignatureAt, signature()), true, false},
        {"signature with a wrong check", checkedLoaderFile(signature(0x07, false)), false},
        {"no marker", algorithm() + s2(SignatureAt, {'X', 'L', 'D', 'R', 1, 7, 0, 0}), false},
        {"a sound signature elsewhere ($0200)", algorithm() + s2(0x0200, signature()), false},
        {"no row frames among its capabilities", checkedLoaderFile(signature(0x06)), false},
        {"no CRC queries among its capabilities", checkedLoaderFile(signature(0x05)), false},
        {"damaged S2 record", algorithm() + "S2080102385345BAD\r\n", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto loader = findLoader(c.content);
        EXPECT_EQ(loader.has_value(), c.checked);
        if (loader) {
            EXPECT_EQ(loader->canSpeedUp(), c.fast);
        }
    }
}

// After the programming: verified by CRC and by reading back, and read.
TEST_F(Checked, ProgramsVerifiesAndReads32KAt57600)
{
    flow::WizardFlow flow(s);
    const Bytes image = image32k();
    ASSERT_EQ(programChecked(flow, image), flow::WizardMessage::Programmed) << logged().join('\n').toStdString();
    EXPECT_EQ(flow.baud(), 57600);
    EXPECT_EQ(flow.resent(), 0);
    EXPECT_EQ(t.flash(0x8000, 0x7E00), Bytes(image.begin(), image.begin() + 0x7E00));
    EXPECT_EQ(t.flash(0xFFDC, 36), Bytes(image.begin() + 0x7FDC, image.end()));
    EXPECT_EQ(verify(), Outcome::Ok) << logged().join('\n').toStdString();
    EXPECT_EQ(run([&] { return loader::verifyCheckedByReading(s, loader::VerifyScope::EveryRow, report); }),
              Outcome::Ok);
    srec::FlashImage read;
    EXPECT_EQ(run([&] { return loader::readFlashChecked(s, read); }), Outcome::Ok);
    EXPECT_EQ(Bytes(read.bytes().begin(), read.bytes().end()), flashAsRead());
    EXPECT_TRUE(t.violations().empty());
}

TEST_F(Checked, DamagedFramesAreSentAgainAndTheFlashStillEqualsTheImage)
{
    ASSERT_TRUE(t.setFaults("noise:500"));
    flow::WizardFlow flow(s);
    const Bytes image = image32k();
    ASSERT_EQ(programChecked(flow, image), flow::WizardMessage::Programmed) << logged().join('\n').toStdString();
    EXPECT_GT(flow.resent(), 0);
    EXPECT_TRUE(logged().filter(QRegularExpression("^Row [0-9A-F]+ damaged on the line, sent again$")).size() > 0);
    EXPECT_EQ(t.flash(0x8000, 0x7E00), Bytes(image.begin(), image.begin() + 0x7E00));
    EXPECT_TRUE(t.violations().empty()) << "a row programmed twice";

    // The CRC queries of the verify and of the reads are sent again too.
    ASSERT_TRUE(t.setFaults("noise:13"));
    mark();
    EXPECT_EQ(verify(), Outcome::Ok) << logged().join('\n').toStdString();
    EXPECT_EQ(run([&] { return loader::verifyCheckedByReading(s, loader::VerifyScope::ImageRows, report); }),
              Outcome::Ok)
        << logged().join('\n').toStdString();
    srec::FlashImage read;
    EXPECT_EQ(run([&] { return loader::readFlashChecked(s, read); }), Outcome::Ok);
    EXPECT_EQ(Bytes(read.bytes().begin(), read.bytes().end()), flashAsRead());
    for (const char* what : {"^Verify at [0-9A-F]+ damaged", "^Read at [0-9A-F]+ damaged"})
        EXPECT_FALSE(logged().filter(QRegularExpression(what)).isEmpty()) << what;
}

// The loader's hook goes into its start-up after a query whose blocks end
// at $0084, as its start frame's do: a handshake at $0044 asks for one
// block of two bytes more, and shows the 64 bytes asked for.
TEST_F(Checked, AHandshakeThatWouldEndWhereTheStartFrameDoesAsksForOneBlockMore)
{
    startChecked();
    const std::size_t before = t.hostBytes().size();
    ASSERT_EQ(run([&] { return loader::handshakeChecked(s, QStringLiteral("44")); }), Outcome::Ok);
    const Bytes all = t.hostBytes();
    const Bytes sent(all.begin() + long(before), all.end());
    const Bytes query = {0xA4, 0x00, 0x44, 0x02, 33, 2};
    ASSERT_GE(sent.size(), query.size());
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + long(query.size())), query);
    EXPECT_TRUE(s.handshakeOk());
    EXPECT_EQ(s.dump().size(), 4) << "64 bytes, 16 a line";
}

// Each fast rate the line cannot carry is given up for the next: the
// start frame goes again with the next rate's parameters, and the last
// failure leaves the run at the monitor's rate.
struct FallBackCase {
    int ceiling;  // the fastest rate the interface passes
    int baud;
    std::vector<const char*> lines;
};

void PrintTo(const FallBackCase& c, std::ostream* os)
{
    *os << "ceiling " << c.ceiling << " baud, line at " << c.baud << " baud";
}

class FallBack : public Checked, public ::testing::WithParamInterface<FallBackCase> { };

TEST_P(FallBack, ALineThatCannotFollowAFastRateGoesOnAtTheNext)
{
    const FallBackCase& c = GetParam();
    t.wire().setShortestBit(sim::CyclesPerSecond / c.ceiling);
    flow::WizardFlow flow(s);
    const Bytes image = image32k();
    ASSERT_EQ(programChecked(flow, image), flow::WizardMessage::Programmed) << logged().join('\n').toStdString();
    EXPECT_EQ(flow.baud(), c.baud);
    for (const char* line : c.lines)
        EXPECT_TRUE(logged().contains(line)) << line << "\n" << logged().join('\n').toStdString();
    EXPECT_EQ(verify(), Outcome::Ok);
    EXPECT_EQ(t.flash(0x8000, 0x7E00), Bytes(image.begin(), image.begin() + 0x7E00));
    EXPECT_TRUE(t.violations().empty()) << t.violations().front().text;
}

INSTANTIATE_TEST_SUITE_P(
    Ceilings, FallBack,
    ::testing::Values(
        FallBackCase{50000, 38400, {"No sync at 57600 baud, going on at 38400", "Line at 38400 baud"}},
        FallBackCase{
            20000, 9600, {"No sync at 57600 baud, going on at 38400", "No sync at 38400 baud, going on at 9600"}}),
    [](const auto& test) { return "UpTo" + std::to_string(test.param.ceiling); });

// The virtual target's port with a rate ceiling, as an adapter that cannot
// make the checked loader's fast rate.
class CeilingPort final : public serial::SerialPort {
public:
    CeilingPort(serial::SerialPort& inner, int highest)
        : inner_(inner)
        , highest_(highest)
    { }
    std::optional<serial::PortError> open(const QString& device) override { return inner_.open(device); }
    void close() override { inner_.close(); }
    bool isOpen() const override { return inner_.isOpen(); }
    std::optional<serial::PortError> write(int value) override { return inner_.write(value); }
    serial::ReadResult read() override { return inner_.read(); }
    bool hasByte() const override { return inner_.hasByte(); }
    std::optional<serial::PortError> setBaudRate(int baud) override
    {
        if (baud > highest_)
            return serial::PortError{serial::PortErrorNo::Write, QStringLiteral("no such rate")};
        return inner_.setBaudRate(baud);
    }

private:
    serial::SerialPort& inner_;
    int highest_;
};

// After a sync that did not come the loader's answers still lead into its
// start-up, whatever the frame left in its buffer: without its start frame
// to send again, the host sends nothing more and no longer takes the loader
// for running (the wizard then stops before the handshake).
TEST_F(Checked, WithoutTheStartFrameToSendAgainAFailedSwitchLeavesTheLoaderNotRunning)
{
    watchTheLoader();
    startChecked();
    received.clear();
    t.wire().setShortestBit(sim::CyclesPerSecond / 20000);
    s.setCheckedStart({});
    int baud = 0;
    EXPECT_EQ(run([&] { return loader::speedUp(s, baud, loader::fastRates(s, 0)); }), Outcome::NoAnswer);
    EXPECT_EQ(baud, 9600);
    EXPECT_FALSE(s.loaderRunning());
    EXPECT_EQ(received, Bytes{0xB0}) << "nothing after the switch (its sync did not pass)";
    // The expert window's buttons that follow send nothing either.
    mark();
    for (auto* op : {ops::btnHand_Click, ops::btnErase_Click, ops::btnVerify_Click})
        click(op);
    EXPECT_EQ(received, Bytes{0xB0});
    EXPECT_EQ(logged().count("The algorithm is not running: download it again"), 3)
        << logged().join('\n').toStdString();
}

// A port that cannot make four times the monitor's rate never takes the
// host there: the loader waits for its sync in vain, is back at the
// monitor's rate after its window, and the run goes on there.
TEST_F(Checked, APortThatCannotMakeTheFastRateKeepsTheRunAtTheMonitorsRate)
{
    CeilingPort ceiling(t.port(), 19200);
    session::Session slow{ceiling, t.clock(), settings};
    slow.setProgramDir(dir.path());
    findLoader(checkedLoaderFile());
    flow::WizardFlow flow(slow);
    const Bytes image = image32k();
    const auto outcome = flow.next(QStringLiteral("1"), file(QStringLiteral("user.s19"), s19(0x8000, image, "\n")),
                                   QStringLiteral("Fp4.SX"), QStringLiteral("8000"));
    const QStringList lines = testing_support::messages(slow.log());
    ASSERT_EQ(outcome, flow::WizardMessage::Programmed) << lines.join('\n').toStdString();
    EXPECT_EQ(flow.baud(), 9600);
    const qsizetype cannot = lines.indexOf("The port cannot make 57600 baud - no such rate");
    ASSERT_GE(cannot, 0) << lines.join('\n').toStdString();
    const qsizetype second = lines.indexOf("The port cannot make 38400 baud - no such rate");
    ASSERT_GT(second, cannot) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.value(second + 1), "The loader stays at 9600 baud");
    EXPECT_TRUE(lines.filter("Line at").isEmpty());
    EXPECT_EQ(t.flash(0x8000, 0x7E00), Bytes(image.begin(), image.begin() + 0x7E00));
    EXPECT_TRUE(t.violations().empty()) << t.violations().front().text;
}

// FLBPR goes in a frame of its own: the registers and ROM beside it in row
// $FF40 read as what they are, not as the image's $FF.
TEST_F(Checked, FlbprIsProgrammedAndVerified)
{
    flow::WizardFlow flow(s);
    Bytes image(0x8000, 0xFF);
    image[0x10] = 0x12;
    image[0x7F7E] = 0xFE;
    ASSERT_EQ(programChecked(flow, image), flow::WizardMessage::Programmed) << logged().join('\n').toStdString();
    EXPECT_EQ(t.flash(0xFF7E), 0xFE);
    EXPECT_EQ(verify(), Outcome::Ok) << logged().join('\n').toStdString();
    const Bytes wire = t.hostBytes();
    const Bytes flbprFrame = {0xA1, 0xFF, 0x7E, 0x01, 0xFE};
    EXPECT_NE(std::search(wire.begin(), wire.end(), flbprFrame.begin(), flbprFrame.end()), wire.end());
}

// A row whose CRC differs is read back through the CRC queries and its
// bytes compared, as the verify that reads every row compares them.
TEST_F(Checked, BothVerifiesNameTheFirstByteThatDiffers)
{
    flow::WizardFlow flow(s);
    Bytes image(0x8000, 0xFF);
    image[0x10] = 0x12;
    ASSERT_EQ(programChecked(flow, image), flow::WizardMessage::Programmed);
    s.image().set(0x1005, 0x00);  // $9005: the file wants a byte the flash does not hold
    s.image().set(0x1006, 0x00);
    const std::function<Outcome()> verifies[] = {
        [&] { return loader::verifyChecked(s, loader::VerifyScope::EveryRow, report); },
        [&] { return loader::verifyCheckedByReading(s, loader::VerifyScope::EveryRow, report); },
    };
    for (const auto& verifyOnce : verifies) {
        mark();
        EXPECT_EQ(run(verifyOnce), Outcome::Mismatch);
        EXPECT_EQ(report.firstAt, 0x9005);
        EXPECT_EQ(report.differing, 2);
        EXPECT_TRUE(logged().contains("Value miscompare at - 9000 value is FF Should be 0"));
    }
}

// The row's answer says its CRC read back differs: the row is not sent
// again (a second programming would exceed tHV) and the run ends there.
TEST_F(Checked, ARowThatReadsBackWrongIsNeverSentAgain)
{
    ASSERT_TRUE(t.setFaults("weak-bits:1"));
    watchTheLoader();
    flow::WizardFlow flow(s);
    Bytes image(0x8000, 0xFF);
    image[0] = 0x00;
    EXPECT_EQ(programChecked(flow, image), flow::WizardMessage::ProgrammingProblem);
    EXPECT_TRUE(logged().contains("Row 8000 reads back wrong after programming"));
    const auto wire = testing_support::parseCheckedWire(received);
    EXPECT_EQ(wire.problem, "");
    const auto rows
        = std::count_if(wire.frames.begin(), wire.frames.end(), [](const Bytes& f) { return f[0] == 0xA1; });
    EXPECT_EQ(rows, 1);
}

}  // namespace
