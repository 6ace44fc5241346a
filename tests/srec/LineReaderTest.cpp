#include "srec/LineReader.h"

#include "ChunkedDevice.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

struct LineCase {
    std::string bytes;
    Lines lines;
};

// clang-format off
const LineCase LineCases[] = {
    {"", {}},
    {"a", {"a"}},
    {"a\r\nb\r\n", {"a", "b"}},
    {"a\rb\r", {"a", "b"}},
    {"a\nb\n", {"a", "b"}},
    {"a\r\nb", {"a", "b"}},         // last line without an end
    {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
    {"\r\n", {""}},
    {"\n\n", {"", ""}},
    {"\r\r\n", {"", ""}},           // lone CR, then CR LF
    {"\n\r", {"", ""}},             // LF then CR: two line ends
    {"a\r\n\r\nb", {"a", "", "b"}},
    {" S1 \t", {" S1 \t"}},         // blanks belong to the line
    {std::string("\xE9\0x\n", 4), {std::string("\xE9\0x", 3)}},
};
// clang-format on

Lines readAll(QIODevice& device, std::size_t chunkSize)
{
    srec::LineReader reader(device, chunkSize);
    Lines lines;
    std::string line;
    while (reader.next(line))
        lines.push_back(line);
    EXPECT_FALSE(reader.failed());
    return lines;
}

TEST(LineEnds, CrLfLoneCrAndLoneLfEachEndOneLine)
{
    for (const LineCase& c : LineCases)
        EXPECT_EQ(srec::splitLines(c.bytes), c.lines) << testing::PrintToString(c.bytes);
}

// Chunk size 1 splits every CR LF pair across two reads.
TEST(LineEnds, ReaderGivesTheSameLinesWhateverPiecesTheFileArrivesIn)
{
    for (const LineCase& c : LineCases) {
        for (const std::size_t chunk :
             {std::size_t{1}, std::size_t{2}, std::size_t{3}, srec::LineReader::DefaultChunkSize}) {
            QByteArray data(c.bytes.data(), static_cast<qsizetype>(c.bytes.size()));
            QBuffer buffer(&data);
            buffer.open(QIODevice::ReadOnly);
            EXPECT_EQ(readAll(buffer, chunk), c.lines) << testing::PrintToString(c.bytes) << " chunk " << chunk;
        }
    }
}

TEST(LineEnds, TextModeOfTheDeviceDoesNotSwallowALoneCr)
{
    QByteArray data("S1030000FC\rS9030000FC\r");
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    EXPECT_EQ(readAll(buffer, 4), (Lines{"S1030000FC", "S9030000FC"}));
}

TEST(LineReader, ReportsAReadErrorAfterTheLinesThatArrivedAndDropsTheCutLine)
{
    ChunkedDevice device("one\r\ntwo\r\nthr", /*failAtEnd=*/true);
    srec::LineReader reader(device, 4);
    std::string line;
    Lines lines;
    while (reader.next(line))
        lines.push_back(line);
    EXPECT_EQ(lines, (Lines{"one", "two"}));
    EXPECT_TRUE(reader.failed());
    EXPECT_FALSE(reader.next(line));
}

TEST(LineReader, AnEmptyFileGivesNoLineAndNoError)
{
    ChunkedDevice device("", /*failAtEnd=*/false);
    srec::LineReader reader(device);
    std::string line;
    EXPECT_FALSE(reader.next(line));
    EXPECT_FALSE(reader.failed());
}

}  // namespace

namespace {

// A stream of `size` bytes with no line end, made as it is read.
class EndlessLine : public QIODevice {
public:
    explicit EndlessLine(qint64 size)
        : left_(size)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* out, qint64 maxSize) override
    {
        const qint64 n = std::min(left_, maxSize);
        std::memset(out, 'S', static_cast<std::size_t>(n));
        left_ -= n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 left_;
};

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

// A line is kept up to twice the longest S-record and the rest is dropped as
// it arrives: 1 GB without a line end costs no memory, and the reader says
// that it dropped more than blanks.
TEST(LineReader, ALineWithoutEndIsKeptInPartAndMemoryStaysBounded)
{
    const long before = peakKilobytes();
    EndlessLine device(qint64{1} << 30);
    srec::LineReader reader(device);
    std::string line;
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line, std::string(srec::LineReader::KeptLength, 'S'));
    EXPECT_TRUE(reader.overlong());
    EXPECT_FALSE(reader.next(line));
    EXPECT_FALSE(reader.failed());
    EXPECT_LT(peakKilobytes() - before, 50 * 1024) << "kilobytes";
}

// Blanks after a record are no part of it, however many there are; anything
// else past the kept part makes the line overlong.
TEST(LineReader, OnlyBlanksMayBeDroppedFromALongLine)
{
    const std::string record(srec::LongestRecord, 'A');
    struct Case {
        std::string bytes;
        bool overlong;
    };
    const Case cases[] = {
        {record + "\n", false},
        {record + std::string(5000, ' ') + "\t\n", false},
        {record + std::string(5000, ' ') + "x\n", true},
        {std::string(3000, 'B') + "\n", true},
    };
    for (const Case& c : cases) {
        for (const std::size_t chunk : {std::size_t{7}, srec::LineReader::DefaultChunkSize}) {
            QByteArray data = QByteArray::fromStdString(c.bytes + "S9030000FC\n");
            QBuffer buffer(&data);
            buffer.open(QIODevice::ReadOnly);
            srec::LineReader reader(buffer, chunk);
            std::string line;
            ASSERT_TRUE(reader.next(line));
            EXPECT_EQ(reader.overlong(), c.overlong) << c.bytes.size() << " chunk " << chunk;
            EXPECT_EQ(line.substr(0, record.size()), c.bytes.substr(0, record.size()));
            ASSERT_TRUE(reader.next(line));
            EXPECT_FALSE(reader.overlong());
            EXPECT_EQ(line, "S9030000FC");
        }
    }
}
