#pragma once

#include "SessionFixture.h"

#include <QFile>
#include <QTemporaryDir>

namespace testing_support {

// A session on the in-process target with a folder for algorithm and user
// files; the program's directory is that folder.
class LoaderTest : public SessionTest {
protected:
    LoaderTest() { s.setProgramDir(dir.path()); }

    QString file(const QString& name, const QByteArray& content)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return f.fileName();
    }

    // A small algorithm: two records in RAM.
    static QByteArray algorithm()
    {
        return "S00600004844521B\r\nS10B00A8A655B740A655B74068\r\nS1050100AA55FA\r\nS9030000FC\r\n";
    }

    // Connects, downloads and starts the algorithm, and erases.
    void startLoader()
    {
        connect();
        file(QStringLiteral("Fp4.SX"), algorithm());
        click(ops::btnAlog_Click);
        ASSERT_EQ(text(session::Text::lblAlogStat), "Running");
        mark();
    }

    void program(const QByteArray& s19)
    {
        s.setText(session::Text::txtDownFile, file(QStringLiteral("user.s19"), s19));
        mark();
        programNow();
    }

    QTemporaryDir dir;
};

// Erases (sets to $FF) the bytes of a $8000-based image where the GP32 has
// no flash or that no programming writes: $FE00-$FFDB (FLBPR at $FF7E
// included, so it stays unprotected).
void blankWhereNoFlash(std::vector<std::uint8_t>& image);

// S1 lines for `data` at `address`, 32 bytes a line, with checksums.
QByteArray s19(int address, const std::vector<std::uint8_t>& data, const char* lineEnd = "\r\n");

}  // namespace testing_support
