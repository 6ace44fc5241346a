// What goes on the wire to the checked loader and the classic one, and how
// the checked frames' operations end when their frames are refused or
// stopped.
#include "CheckedFixture.h"

using session::Outcome;
using session::Text;
using testing_support::Bytes;
using testing_support::parseCheckedWire;
using testing_support::s19;

namespace {

class CheckedWire : public testing_support::CheckedTest {
protected:
    void closeIfOpen()
    {
        if (s.portOpen())
            click(ops::btnComm_Click);
    }
};

// The checked loader knows no classic command and the classic one no
// checked frame: after RUN each gets its own frames only, through Next,
// Verify, a verify that reads back and a read of the flash. The speed
// switch, when asked for, is the first byte.
TEST_F(CheckedWire, EachLoaderIsSentItsOwnFramesOnly)
{
    struct Case {
        const char* what;
        bool checked;
        bool fast;
    };
    const Case cases[]
        = {{"classic", false, false}, {"checked at 57600", true, true}, {"checked at 9600", true, false}};
    watchTheLoader();
    Bytes image(0x8000, 0xFF);
    for (int i = 0; i < 0x100; ++i)
        image[std::size_t(i)] = std::uint8_t(i);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        received.clear();
        flow::WizardFlow flow(s);
        srec::FlashImage read;
        if (c.checked) {
            mark();
            ASSERT_EQ(programChecked(flow, image, c.fast), flow::WizardMessage::Programmed)
                << logged().join('\n').toStdString();
            EXPECT_EQ(flow.verify(), flow::WizardMessage::Verified);
            EXPECT_EQ(run([&] { return loader::verifyCheckedByReading(s, loader::VerifyScope::EveryRow, report); }),
                      Outcome::Ok);
            EXPECT_EQ(run([&] { return loader::readFlashChecked(s, read); }), Outcome::Ok);
            const auto wire = parseCheckedWire(received);
            EXPECT_EQ(wire.problem, "");
            EXPECT_EQ(wire.switched, c.fast);
            const auto erases
                = std::count_if(wire.frames.begin(), wire.frames.end(), [](const Bytes& f) { return f[0] == 0xA2; });
            EXPECT_EQ(erases, 1);
        } else {
            file(QStringLiteral("Fp4.SX"), algorithm());
            ASSERT_FALSE(loader::findCheckedLoader(s, QStringLiteral("Fp4.SX")));
            ASSERT_EQ(flow.next(QStringLiteral("1"), file(QStringLiteral("user.s19"), s19(0x8000, image)),
                                QStringLiteral("Fp4.SX"), QStringLiteral("8000")),
                      flow::WizardMessage::Programmed);
            EXPECT_EQ(flow.verify(), flow::WizardMessage::Verified);
            EXPECT_EQ(run([&] { return loader::verifyAndCount(s, loader::VerifyScope::EveryRow, report); }),
                      Outcome::Ok);
            EXPECT_EQ(run([&] { return loader::readFlash(s, read); }), Outcome::Ok);
            EXPECT_EQ(testing_support::classicWireProblem(received), "");
        }
        EXPECT_EQ(read.at(0xFF), 0xFF);
        EXPECT_EQ(read.at(0x7F), 0x7F);
        EXPECT_TRUE(t.violations().empty()) << c.what;
    }
}

// The expert window's steps, clicked one after the other: to a loader file
// with the signature the checked frames (and the speed switch first), to
// one without it, or with the Classic frames box checked, the classic
// frames only; the algorithm's state shown the same way.
TEST_F(CheckedWire, TheExpertWindowsStepsSpeakTheFramesOfTheLoaderItDownloaded)
{
    struct Case {
        const char* what;
        bool signature;
        const char* classicBox;
        bool checked;
    };
    const Case cases[] = {{"the signature", true, "0", true},
                          {"no signature", false, "0", false},
                          {"the signature, the classic frames kept", true, "1", false}};
    watchTheLoader();
    Bytes image(0x8000, 0xFF);
    for (int i = 0; i < 0x100; ++i)
        image[std::size_t(i)] = std::uint8_t(255 - i);
    s.setText(Text::txtDownFile, file(QStringLiteral("user.s19"), s19(0x8000, image)));
    std::optional<QStringList> firstCaptions;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.values[session::Key::Classic] = QString::fromLatin1(c.classicBox);
        file(QStringLiteral("Fp4.SX"), c.signature ? checkedLoaderFile() : algorithm());
        closeIfOpen();
        connect();
        received.clear();
        QStringList captions;
        for (auto* op : {ops::btnDownloadAlog_Click, ops::btnStack_Click, ops::btnRunAlog_Click, ops::btnHand_Click,
                         ops::btnErase_Click, ops::btnDownUSer_Click, ops::btnVerify_Click}) {
            click(op);
            captions << text(Text::lblAlogStat);
        }
        EXPECT_EQ(text(Text::lblHandOK), "OK");
        EXPECT_EQ(text(Text::lblVfy), "OK") << logged().join('\n').toStdString();
        EXPECT_TRUE(logged().contains("File Sent and programmed Ok"));
        ASSERT_GT(received.size(), 0x100u);
        if (c.checked) {
            const auto wire = parseCheckedWire(received);
            EXPECT_EQ(wire.problem, "");
            EXPECT_TRUE(wire.switched);
            EXPECT_EQ(s.loaderBaud(), 57600);
        } else {
            EXPECT_EQ(testing_support::classicWireProblem(received), "");
        }
        if (!firstCaptions)
            firstCaptions = captions;
        EXPECT_EQ(captions, *firstCaptions);
        EXPECT_TRUE(t.violations().empty());
    }
}

// A frame refused as damaged is sent again three times, then the
// operation gives up, logs so and sends nothing more; the loader is still
// in step afterwards. The erase is not sent at all: the line it would go
// over fails its proof.
TEST_F(CheckedWire, AFrameRefusedFourTimesIsGivenUp)
{
    startChecked();
    s.image().set(0, 0x12);
    srec::FlashImage read;
    int resent = 0;
    struct Case {
        const char* what;
        std::function<Outcome()> op;
        const char* line;
        std::size_t frames = 4;
        Outcome outcome = Outcome::NoAnswer;
    };
    // clang-format off
    const Case cases[] = {
        {"the handshake", [&] { return loader::handshakeChecked(s, QStringLiteral("8000")); }, "Read at 8000 refused 4 times"},
        {"the erase", [&] { return loader::eraseChecked(s); },
         "The line damages the loader's frames at 9600 baud: nothing was erased", 2, Outcome::Refused},
        {"the verify", [&] { return loader::verifyChecked(s, loader::VerifyScope::ImageRows, report); },
         "Verify at 8000 refused 4 times"},
        {"the read", [&] { return loader::readFlashChecked(s, read); }, "Read at 8000 refused 4 times"},
        {"a row", [&] { return loader::programChecked(s, resent); }, "Row 8000 refused 4 times"},
    };
    // clang-format on
    ASSERT_TRUE(t.setFaults("noise:1"));  // the loader takes every byte with its bits flipped
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mark();
        EXPECT_EQ(run(c.op), c.outcome);
        EXPECT_TRUE(logged().contains(c.line)) << logged().join('\n').toStdString();
        const auto wire = parseCheckedWire(sent());
        EXPECT_EQ(wire.problem, "");
        ASSERT_EQ(wire.frames.size(), c.frames);
        EXPECT_EQ(std::size_t(std::count(wire.frames.begin(), wire.frames.end(), wire.frames[0])), c.frames);
    }
    EXPECT_EQ(resent, 3);
    ASSERT_TRUE(t.setFaults(""));
    mark();
    EXPECT_EQ(run([&] { return loader::handshakeChecked(s, QStringLiteral("8000")); }), Outcome::Ok)
        << logged().join('\n').toStdString();
    for (const auto& v : t.violations())
        ADD_FAILURE() << v.text;
}

// The handshake and the erase through the checked frames show and log
// what the classic ones do, on an open part and on a secured one.
TEST_F(CheckedWire, TheHandshakeAndTheEraseShowWhatTheClassicOnesShow)
{
    struct Seen {
        QStringList dump, handshakeLog, eraseLog;
        QString handshakeCaption, comm;
        bool erased;
        bool operator==(const Seen&) const = default;
    };
    for (const bool secured : {false, true}) {
        SCOPED_TRACE(secured ? "secured" : "open");
        std::vector<Seen> seen;
        for (const bool checked : {false, true}) {
            closeIfOpen();
            const std::uint8_t bytes[] = {0x12, 0x34, 0x00, 0xA5};
            t.setFlash(0x8000, bytes);
            if (checked) {
                startChecked();
            } else {
                startLoader();
            }
            Seen now;
            s.setText(Text::lblHandOK, QString());
            mark();
            run([&] {
                const QString at = QStringLiteral("8000");
                return checked ? loader::handshakeChecked(s, at) : loader::handshake(s, at);
            });
            now.dump = s.dump();
            now.handshakeLog = logged();
            now.handshakeCaption = text(Text::lblHandOK);
            if (secured)
                s.setText(Text::lblSecure, QStringLiteral("LOCKED"));
            mark();
            run([&] { return checked ? loader::eraseChecked(s) : loader::erase(s); });
            now.eraseLog = logged();
            now.comm = text(Text::btnComm);
            now.erased = t.flash(0x8000) == 0xFF;
            seen.push_back(now);
        }
        EXPECT_TRUE(seen[0] == seen[1]) << seen[1].dump.join('|').toStdString() << " / "
                                        << seen[1].eraseLog.join('|').toStdString();
        EXPECT_EQ(seen[1].dump.size(), 4);
        EXPECT_TRUE(seen[1].dump.first().startsWith("12 34 0 A5 FF "));
        EXPECT_EQ(seen[1].handshakeLog, QStringList{"Handshake ok"});
        EXPECT_TRUE(seen[1].erased);
    }
}

// A stop ends a verify or a read between two frames: every frame on the
// wire is whole, and the loader answers the next one.
TEST_F(CheckedWire, AStopTakesEffectBetweenFramesAndTheLoaderStaysInStep)
{
    startChecked();
    srec::FlashImage read;
    const std::function<Outcome()> ops[] = {
        [&] { return loader::verifyChecked(s, loader::VerifyScope::EveryRow, report); },
        [&] { return loader::verifyCheckedByReading(s, loader::VerifyScope::EveryRow, report); },
        [&] { return loader::readFlashChecked(s, read); },
    };
    for (const auto& op : ops) {
        t.clock().schedule(t.clock().now() + 300 * sim::CyclesPerSecond / 1000, [&] { s.cancel(); });
        mark();
        EXPECT_EQ(run(op), Outcome::Stopped);
        EXPECT_EQ(logged().last(), "Operation cancelled");
        const auto wire = parseCheckedWire(sent());
        EXPECT_EQ(wire.problem, "");
        EXPECT_FALSE(wire.frames.empty());
        EXPECT_EQ(run([&] { return loader::handshakeChecked(s, QStringLiteral("8000")); }), Outcome::Ok);
    }
    EXPECT_TRUE(t.violations().empty());
}

}  // namespace
