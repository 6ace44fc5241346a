#include "LoaderFixture.h"

#include <sys/stat.h>

using session::Text;
using Bytes = std::vector<std::uint8_t>;

namespace {

class Algorithm : public testing_support::LoaderTest {
protected:
    void SetUp() override { connect(); }

    std::vector<int> download(const QByteArray& content)
    {
        file(QStringLiteral("Fp4.SX"), content);
        std::vector<int> seen;
        QObject::connect(&s, &session::Session::progressChanged, [&](int p) { seen.push_back(p); });
        mark();
        click(ops::btnDownloadAlog_Click);
        QObject::disconnect(&s, &session::Session::progressChanged, nullptr, nullptr);
        return seen;
    }
};

TEST_F(Algorithm, ProgressFollowsTheLinesWithHalvesToTheEvenNeighbour)
{
    const auto seen = download(QByteArray("S0030000FC\n").repeated(7) + "\n");
    EXPECT_EQ(seen, (std::vector<int>{12, 25, 38, 50, 62, 75, 88, 100}));
    EXPECT_EQ(logged(), QStringList{"File Sent Ok"});
    EXPECT_EQ(text(Text::lblAlogStat), "Loaded");
    EXPECT_TRUE(sent().empty());
}

TEST_F(Algorithm, RecordIsOneWriteAndAnIwritePerFurtherByte)
{
    download("S0030000FC\r\nS1070080A655B74086\r\nS9030000FC\r\n");
    EXPECT_EQ(sent(), (Bytes{0x49, 0x00, 0x80, 0xA6, 0x19, 0x55, 0x19, 0xB7, 0x19, 0x40}));
    EXPECT_EQ(text(Text::lblAddr), "84");
    EXPECT_EQ(t.peek(0x0083), 0x40);
}

TEST_F(Algorithm, RecordWithoutDataSendsNothingButMovesTheAddress)
{
    download("S10300906C\r\nS9030000FC");
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(text(Text::lblAddr), "90");
}

TEST_F(Algorithm, EmptyFileIsLoadedWithoutACommand)
{
    const auto seen = download("");
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(text(Text::lblProg), "0");
    EXPECT_EQ(logged(), QStringList{"File Sent Ok"});
    EXPECT_EQ(text(Text::lblAlogStat), "Loaded");
}

TEST_F(Algorithm, MissingFileIsAReadErrorAndNothingRuns)
{
    s.setText(Text::lblFilename, QStringLiteral("nofile.SX"));
    mark();
    click(ops::btnAlog_Click);
    EXPECT_EQ(logged(), (QStringList{"Error reading S19 File: nofile.SX Line: 0 ()", "The file does not exist"}));
    EXPECT_EQ(text(Text::lblAlogStat), "Not Loaded");
    EXPECT_TRUE(sent().empty());  // neither the frame step nor RUN
}

// A FIFO or a folder would block the reading or never end it.
TEST_F(Algorithm, OnlyARegularFileIsRead)
{
    const QString fifo = dir.filePath(QStringLiteral("fifo.SX"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const std::pair<QString, QString> cases[] = {{fifo, "It is not a regular file"}, {dir.path(), "It is a folder"}};
    for (const auto& [name, reason] : cases) {
        s.setText(Text::lblFilename, name);
        mark();
        click(ops::btnAlog_Click);
        EXPECT_EQ(logged(), (QStringList{"Error reading S19 File: " + name + " Line: 0 ()", reason}));
        EXPECT_TRUE(sent().empty());
        EXPECT_EQ(text(Text::lblAlogStat), "Not Loaded");
    }
}

TEST_F(Algorithm, ChosenFullPathIsReadAsItIs)
{
    QTemporaryDir other;
    QFile f(other.filePath(QStringLiteral("X.SX")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("S1040040AA11\r\n");
    f.close();
    s.chooseAlgorithm(f.fileName());
    mark();
    click(ops::btnDownloadAlog_Click);
    EXPECT_EQ(t.peek(0x0040), 0xAA);
    s.chooseAlgorithm(other.filePath(QStringLiteral("missing.SX")));
    mark();
    click(ops::btnDownloadAlog_Click);
    EXPECT_EQ(logged(), (QStringList{"Error reading S19 File: " + other.filePath("missing.SX") + " Line: 0 ()",
                                     "The file does not exist"}));
}

// The first reading checks every line: a damaged file is refused before
// any of it reaches the target's RAM.
TEST_F(Algorithm, ADamagedFileIsRefusedBeforeAnythingIsSent)
{
    struct Case {
        const char* what;
        QByteArray line;
        const char* reason;
    };
    // clang-format off
    const Case cases[] = {
        {"checksum", "S1050090A65570", "Line 2: the checksum is 70, the record's bytes give 6F"},
        {"non-hex character", "S1050090A6G56F", "Line 2: 'G' at character 11 is no hexadecimal digit"},
        {"count", "S1060090A6556F", "Line 2: the count 06 says 12 digits follow it, the line has 10"},
        {"an S2 record", "S205010090AA00", "Line 2: the checksum is 00, the record's bytes give BF"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        download("S1050080A6557F\r\n" + c.line + "\r\n");
        EXPECT_EQ(logged(), (QStringList{"Error reading S19 File: Fp4.SX Line: 2 (" + QString::fromLatin1(c.line) + ")",
                                         c.reason}));
        EXPECT_TRUE(sent().empty());
        EXPECT_NE(t.peek(0x0080), 0xA6);
        EXPECT_EQ(text(Text::lblAlogStat), "Not Loaded");
    }
}

TEST_F(Algorithm, DeadLineStopsTheDownloadAtTheFirstLostExchange)
{
    file(QStringLiteral("Fp4.SX"), "S0030000FC\r\nS1050080A6557F\r\nS1050090A6556F\r\n");
    t.setLine(sim::LineKind::Dead);
    mark();
    click(ops::btnAlog_Click);
    EXPECT_EQ(logged(), (QStringList{"No Echo from Monitor sending 49",
                                     "Algorithm download stopped, no answer from the target at Line: 2 "
                                     "(S1050080A6557F)"}));
    EXPECT_EQ(text(Text::lblAlogStat), "Not Loaded");
    EXPECT_EQ(sent(), Bytes{0x49});
}

TEST_F(Algorithm, DownloadAndRunEndsRunning)
{
    file(QStringLiteral("Fp4.SX"), algorithm());
    mark();
    click(ops::btnAlog_Click);
    EXPECT_EQ(logged(), (QStringList{"File Sent Ok", "Stack -Stack 0FA", "PC Modified to $A8", "Sent Run"}));
    EXPECT_EQ(text(Text::lblAlogStat), "Running");
    EXPECT_TRUE(t.target().programRunning());
}

}  // namespace
