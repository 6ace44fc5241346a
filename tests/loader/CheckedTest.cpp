// The checked frames against the behavioural loader: found in the loader's
// file only, streamed rows with their CRC, resent when damaged, verify by
// CRC, the switch to 38400 baud and its fallback.
#include "loader/Checked.h"
#include "LoaderFixture.h"
#include "flow/WizardFlow.h"
#include "link/Crc16.h"

#include <random>

using session::Outcome;
using session::Text;
using testing_support::s19;
using Bytes = std::vector<std::uint8_t>;

namespace {

// An S2 record of `data` at RAM `address` ($01xxxx).
QByteArray s2(int address, const Bytes& data)
{
    QByteArray body;
    body.append(char(data.size() + 4)).append(char(0x01)).append(char(address >> 8)).append(char(address & 0xFF));
    for (std::uint8_t b : data)
        body.append(char(b));
    int sum = 0;
    for (char c : body)
        sum += std::uint8_t(c);
    body.append(char(~sum & 0xFF));
    return "S2" + body.toHex().toUpper() + "\r\n";
}

constexpr int SignatureAt = 0x0238;  // the last eight bytes of RAM

Bytes signature(std::uint8_t capabilities = 0x07, bool sound = true)
{
    Bytes sig = {'S', 'L', 'D', 'R', 0x01, capabilities};
    const std::uint16_t crc = serial::crc16(sig) ^ (sound ? 0 : 1);
    sig.push_back(std::uint8_t(crc >> 8));
    sig.push_back(std::uint8_t(crc & 0xFF));
    return sig;
}

class Checked : public testing_support::LoaderTest {
protected:
    // The classic image as S1 records, the checked one as S2 records.
    QByteArray checkedLoaderFile(const Bytes& sig = signature())
    {
        return algorithm() + s2(0x00A8, {0xA6, 0x55, 0xB7, 0x40}) + s2(SignatureAt, sig);
    }

    std::vector<std::uint8_t> image32k()
    {
        std::mt19937 random(16);
        Bytes bytes(0x8000);
        for (auto& b : bytes)
            b = std::uint8_t(random());
        testing_support::blankWhereNoFlash(bytes);
        std::fill(bytes.begin() + 0x7FC0, bytes.begin() + 0x7FDC, 0xFF);  // never programmed
        std::fill(bytes.begin() + 0x7FF6, bytes.begin() + 0x7FFE, 0xFF);  // no security code
        return bytes;
    }

    // The Next sequence with the checked frames; the flash then verified by CRC.
    std::optional<flow::WizardMessage> programChecked(flow::WizardFlow& flow, const Bytes& image)
    {
        file(QStringLiteral("Fp4.SX"), checkedLoaderFile());
        const auto loader = loader::findCheckedLoader(s, QStringLiteral("Fp4.SX"));
        EXPECT_TRUE(loader.has_value());
        if (!loader)
            return std::nullopt;
        flow.useChecked(*loader, true);
        return flow.next(QStringLiteral("1"), file(QStringLiteral("user.s19"), s19(0x8000, image, "\n")));
    }

    Outcome verify()
    {
        Outcome o = Outcome::Stopped;
        EXPECT_TRUE(s.runExclusive([&] { o = loader::verifyChecked(s, loader::VerifyScope::EveryRow, report); }));
        return o;
    }

    loader::VerifyReport report;
};

TEST_F(Checked, OnlyALoaderFileWithItsSignatureSpeaksTheCheckedFrames)
{
    struct Case {
        const char* what;
        QByteArray content;
        bool checked;
    };
    // clang-format off
    const Case cases[] = {
        {"classic file", algorithm(), false},
        {"signature", checkedLoaderFile(), true},
        {"signature with a wrong check", checkedLoaderFile(signature(0x07, false)), false},
        {"no marker", algorithm() + s2(SignatureAt, {'X', 'L', 'D', 'R', 1, 7, 0, 0}), false},
        {"a sound signature elsewhere ($0200)", algorithm() + s2(0x0200, signature()), false},
        {"no row frames among its capabilities", checkedLoaderFile(signature(0x06)), false},
        {"damaged S2 record", algorithm() + "S2080102385345BAD\r\n", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        file(QStringLiteral("Fp4.SX"), c.content);
        const auto loader = loader::findCheckedLoader(s, QStringLiteral("Fp4.SX"));
        EXPECT_EQ(loader.has_value(), c.checked);
        if (loader) {
            EXPECT_TRUE(loader->canSpeedUp());
        }
    }
}

TEST_F(Checked, ALoaderWithoutTheSignatureGetsTheClassicFramesOnly)
{
    connect();
    flow::WizardFlow flow(s);
    file(QStringLiteral("Fp4.SX"), algorithm());
    ASSERT_FALSE(loader::findCheckedLoader(s, QStringLiteral("Fp4.SX")));
    EXPECT_EQ(flow.next(QStringLiteral("1"), file(QStringLiteral("user.s19"), s19(0x8000, {1, 2, 3}))),
              flow::WizardMessage::Programmed);
    for (std::uint8_t b : sent())
        ASSERT_TRUE(b != 0xA1 && b != 0xA4 && b != 0xB0) << "a checked command byte on the wire";
}

TEST_F(Checked, ProgramsAndVerifies32KAt38400)
{
    flow::WizardFlow flow(s);
    const Bytes image = image32k();
    ASSERT_EQ(programChecked(flow, image), flow::WizardMessage::Programmed) << logged().join('\n').toStdString();
    EXPECT_EQ(flow.baud(), 38400);
    EXPECT_EQ(flow.resent(), 0);
    EXPECT_EQ(verify(), Outcome::Ok) << logged().join('\n').toStdString();
    EXPECT_EQ(t.flash(0x8000, 0x7E00), Bytes(image.begin(), image.begin() + 0x7E00));
    EXPECT_EQ(t.flash(0xFFDC, 36), Bytes(image.begin() + 0x7FDC, image.end()));
    EXPECT_TRUE(t.violations().empty());
}

TEST_F(Checked, DamagedFramesAreSentAgainAndTheFlashStillEqualsTheImage)
{
    ASSERT_TRUE(t.setFaults("noise:500"));
    flow::WizardFlow flow(s);
    const Bytes image = image32k();
    ASSERT_EQ(programChecked(flow, image), flow::WizardMessage::Programmed) << logged().join('\n').toStdString();
    EXPECT_GT(flow.resent(), 0);
    const QStringList lines = logged();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const QString& l) { return l.endsWith(" damaged on the line, sent again"); }));
    EXPECT_EQ(t.flash(0x8000, 0x7E00), Bytes(image.begin(), image.begin() + 0x7E00));
    EXPECT_TRUE(t.violations().empty()) << "a row programmed twice";
}

TEST_F(Checked, ALineThatCannotFollow38400FallsBackTo9600)
{
    t.wire().setShortestBit(sim::CyclesPerSecond / 20000);  // an interface good for 19200 at most
    flow::WizardFlow flow(s);
    const Bytes image = image32k();
    ASSERT_EQ(programChecked(flow, image), flow::WizardMessage::Programmed) << logged().join('\n').toStdString();
    EXPECT_EQ(flow.baud(), 9600);
    EXPECT_TRUE(logged().contains("No sync at 38400 baud, going on at 9600"));
    EXPECT_EQ(verify(), Outcome::Ok);
    EXPECT_EQ(t.flash(0x8000, 0x7E00), Bytes(image.begin(), image.begin() + 0x7E00));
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

TEST_F(Checked, TheCrcVerifyNamesTheFirstByteThatDiffers)
{
    flow::WizardFlow flow(s);
    Bytes image(0x8000, 0xFF);
    image[0x10] = 0x12;
    ASSERT_EQ(programChecked(flow, image), flow::WizardMessage::Programmed);
    s.image().set(0x1005, 0x00);  // $9005: the file wants a byte the flash does not hold
    EXPECT_EQ(verify(), Outcome::Mismatch);
    EXPECT_EQ(report.firstAt, 0x9005);
    EXPECT_EQ(report.differing, 1);
    EXPECT_TRUE(logged().contains("Value miscompare at - 9000 value is FF Should be 0"));
}

}  // namespace
