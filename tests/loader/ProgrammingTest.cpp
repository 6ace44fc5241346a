/*
 * Checks what the programming sends, logs and leaves in the flash for usable files, refused files
 * and a row reply that stops. The Programming tests start the algorithm in SetUp() and look at the
 * bytes and log lines since the last mark(). program() writes the file and calls mark() itself,
 * while a test that sets txtDownFile by hand calls mark() before programNow(). ShortRowReply runs
 * on the scripted port, because it needs a reply cut at a chosen byte.
 */
#include "BadFiles.h"
#include "LoaderFixture.h"
#include "ScriptedLoader.h"

#include <QRandomGenerator>

using session::Button;
using session::Text;
using testing_support::s19;
using Bytes = std::vector<std::uint8_t>;

namespace {

class Programming : public testing_support::LoaderTest {
protected:
    void SetUp() override { startLoader(); }

    // The frames the host sent, split at their command bytes.
    std::vector<Bytes> frames() const
    {
        std::vector<Bytes> out;
        const Bytes bytes = sent();
        for (std::size_t i = 0; i < bytes.size();) {
            // A row frame is 4 header bytes and 64 data bytes, the vector frame 4 and 36, and
            // other commands are 4 bytes alone. The split depends on these sizes: a wrong one
            // would take a data byte for the next command.
            const std::size_t size = bytes[i] == 0x44 ? 68 : bytes[i] == 0x28 ? 40 : 4;
            // The min keeps the end inside the buffer; a frame cut short comes out shorter, and a
            // comparison with the full frame then fails.
            out.emplace_back(bytes.begin() + std::ptrdiff_t(i),
                             bytes.begin() + std::ptrdiff_t(std::min(bytes.size(), i + size)));
            i += size;
        }
        return out;
    }
};

TEST_F(Programming, RecordBelow8000StopsBeforeAnythingIsSent)
{
    // Switched off by hand, so that a refused file that enabled it would show.
    s.setEnabled(Button::btnVerify, false);
    program("S00600004844521B\r\nS1058000AA557B\r\nS1057000AA558B\r\n");
    EXPECT_EQ(logged(), QStringList{"Invalid pgm address 28672 Line: 3 (S1057000AA558B)"});
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(s.enabled(Button::btnVerify));
    // The record before the bad one was taken: its two bytes moved the address from 8000 to 8002.
    EXPECT_EQ(text(Text::lblAddr), "8002");
}

TEST_F(Programming, FileThatCannotBeReadSendsNothing)
{
    s.setEnabled(Button::btnVerify, false);
    s.setText(Text::lblVfy, QStringLiteral("OK"));
    s.setText(Text::txtDownFile, dir.filePath(QStringLiteral("missing.s19")));
    mark();
    programNow();
    EXPECT_EQ(logged(), (QStringList{"Error reading S19 File: " + dir.filePath("missing.s19") + " Line: 0 ()",
                                     "The file does not exist"}));
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(s.enabled(Button::btnVerify));
    EXPECT_EQ(text(Text::lblVfy), "OK");
}

TEST_F(Programming, BlankRowsAreSkippedAndTheVectorBlockAlwaysGoesOut)
{
    Bytes row(64);
    for (int i = 0; i < 64; ++i)
        row[std::size_t(i)] = std::uint8_t(i);
    // Two S1 lines of 32 bytes that together fill the row at $8040; the rows around it stay blank.
    program(s19(0x8040, row, "\n"));
    const auto f = frames();
    ASSERT_EQ(f.size(), 2u);
    Bytes rowFrame = {0x44, 0x80, 0x40, 0x40};
    rowFrame.insert(rowFrame.end(), row.begin(), row.end());
    EXPECT_EQ(f[0], rowFrame);
    // The header is command, address high, address low and length: $24 is 36 bytes, from $FFDC to
    // the end of memory. The block goes out although it is blank here.
    Bytes vectors = {0x28, 0xFF, 0xDC, 0x24};
    vectors.insert(vectors.end(), 36, 0xFF);
    EXPECT_EQ(f[1], vectors);
    EXPECT_EQ(logged(), (QStringList{"File Read Ok, Starting programming", "File Sent and programmed Ok"}));
    EXPECT_EQ(text(Text::lblAddr), "FFDC");
    EXPECT_EQ(s.progress(), 100);
    EXPECT_TRUE(s.enabled(Button::btnVerify));
    EXPECT_TRUE(programmed());
    EXPECT_EQ(t.flash(0x8040 + 63), 63);
}

TEST_F(Programming, ProgressGoesToTheEvenNeighbourAfterEachRow)
{
    std::vector<std::pair<int, QString>> seen;  // percent, lblAddr at that moment
    // The percent is taken at the moment lblAddr changes, so the progress has to be set before the
    // address.
    QObject::connect(&s, &session::Session::textChanged, [&](Text f) {
        if (f == Text::lblAddr)
            seen.emplace_back(s.progress(), s.text(Text::lblAddr));
    });
    // The rows end at 4096 and 12288 of 32768 bytes, which is 12.5 and 37.5 percent. Rounding
    // halves to the even neighbour gives 12 and 38; rounding them up would give 13 and 38.
    program(s19(0x8000 + 4032, Bytes(64, 0)) + s19(0x8000 + 12224, Bytes(64, 0)));
    auto at = [&](const QString& addr) {
        for (const auto& [p, a] : seen)
            if (a == addr)
                return p;
        // No progress value is negative, so an address that was not shown fails the comparison.
        return -1;
    };
    EXPECT_EQ(at("8FC0"), 12);
    EXPECT_EQ(at("AFC0"), 38);
    EXPECT_EQ(at("FFDC"), 100);
}

// No programming writes $FFC0-$FFDB: a file with data there is refused, as
// is one with data where the GP32 has no flash; $FF there is no data.
TEST_F(Programming, DataInFFC0ToFFDBIsRefusedAndNothingIsSent)
{
    program(s19(0xFFDC, Bytes(36, 0x22)) + s19(0xFFC0, Bytes(28, 0x11)));
    const QString line = QString::fromLatin1(s19(0xFFC0, Bytes(28, 0x11)).trimmed());
    EXPECT_EQ(logged(), (QStringList{"Invalid pgm address 65472 Line: 3 (" + line + ")",
                                     "Line 3: the GP32 has no flash at $FFC0"}));
    EXPECT_TRUE(frames().empty());
    EXPECT_EQ(t.flash(0xFFDC), 0xFF);

    // The same range filled with $FF is accepted, and just the vector frame goes out; its data
    // begins at index 4, after the header.
    program(s19(0xFFC0, Bytes(28, 0xFF)) + s19(0xFFDC, Bytes(36, 0x22)));
    const auto f = frames();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0][0], 0x28);
    EXPECT_EQ(f[0][4], 0x22);
    EXPECT_EQ(t.flash(0xFFDC), 0x22);
}

TEST_F(Programming, RecordRunningPastFFFFIsRefused)
{
    // 65520 is $FFF0, so 32 bytes would end 16 bytes past $FFFF.
    program(s19(0xFFF0, Bytes(32, 0x11)));
    EXPECT_EQ(logged().size(), 1);
    EXPECT_TRUE(logged().first().startsWith("Invalid pgm data past FFFF at address 65520 Line: 1 ("))
        << logged().first().toStdString();
    EXPECT_TRUE(sent().empty());
}

using ShortRowReply = testing_support::ScriptedLoaderTest;

TEST_F(ShortRowReply, RowReplyThatStopsEndsTheRunAtTheRowBefore)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("u.s19"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(s19(0x8000, Bytes(64, 1)) + s19(0x8040, Bytes(64, 2)));
    f.close();
    s.setText(Text::txtDownFile, f.fileName());
    replyBytes = 64;
    // The second row's reply stops after 9 bytes.
    int rows = 0;
    // The capture copies the fixture's answer before the assignment replaces it, so inner still
    // builds the echoes and replies. The addresses and the data bytes 1 and 2 contain no $44, so
    // counting that byte counts rows. replyBytes is changed at the command byte, in time for the
    // reply made when byte 68 arrives.
    port.answer = [this, &rows, inner = port.answer](int b) mutable {
        auto out = inner(b);
        if (b == 0x44 && ++rows == 2)
            replyBytes = 9;
        return out;
    };
    programNow();
    EXPECT_EQ(logged(), (QStringList{"File Read Ok, Starting programming",
                                     "Timeout waiting for data return, reset and retry operation"}));
    EXPECT_EQ(s.progress(), 0);  // (0 + 64) * 100 / 32768 rounds to 0
    // The address stays at the last row whose reply was complete.
    EXPECT_EQ(s.text(Text::lblAddr), "8000");
    EXPECT_FALSE(programmed());
}

}  // namespace

namespace {

// The expert window's programming with a file it cannot use: one line says
// why, nothing goes out, the flash keeps what it held.
TEST_F(Programming, AFileThatCannotBeUsedSendsNothingAndLeavesTheFlash)
{
    // Content that is not $FF, so an erase or a write would be noticed.
    const Bytes firmware = {0x12, 0x34, 0x56};
    t.setFlash(0x8000, firmware);
    for (const auto& bad : testing_support::makeBadFiles(dir.path())) {
        SCOPED_TRACE(bad.name);
        s.setText(Text::txtDownFile, bad.path);
        // The session and target are shared by the whole loop; the mark keeps the lines and bytes
        // of one bad file out of the next one's check.
        mark();
        programNow();
        EXPECT_EQ(logged(), bad.log);
        EXPECT_TRUE(sent().empty());
        EXPECT_EQ(t.flash(0x8000, firmware.size()), firmware);
        EXPECT_FALSE(programmed());
    }
}

// A row may take 4 ms of high voltage between erases (tHV); a programming
// takes about 2.2 ms, so a second one needs an erase before it.
TEST_F(Programming, ProgrammingAgainNeedsAnEraseFirst)
{
    const QByteArray file = s19(0x8000, {1, 2, 3});
    program(file);
    ASSERT_TRUE(programmed());

    program(file);
    // The file is the same as before, yet it is refused: what counts is the missing erase, not
    // whether the data differs.
    EXPECT_EQ(logged(), QStringList{"Erase the flash before programming it again"});
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(programmed());

    click(ops::btnErase_Click);
    program(file);
    EXPECT_TRUE(programmed());
    EXPECT_EQ(t.flash(0x8000, 3), (Bytes{1, 2, 3}));

    // A new connection may hold another part: its first programming is allowed.
    click(ops::btnComm_Click);
    // There is no erase after this reconnect, and the flash still holds 1, 2, 3; the new
    // connection alone lifts the refusal.
    startLoader();
    program(file);
    EXPECT_TRUE(programmed());
}

}  // namespace
