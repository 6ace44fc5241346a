// The expert window's security choice and its read of the flash into a file,
// against the in-process virtual target: a programmed, secured part opens
// with its file's code and is verified and read without an erase.
#include "WizardFixture.h"
#include "srec/FlashImage.h"
#include "srec/ImageFiles.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFileInfo>

#include <memory>

using session::Text;

namespace {

using Code = sim::SecurityBytes;
constexpr Code PartsCode = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
constexpr Code OtherCode = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x89};

QString codeText(const Code& code, bool upper)
{
    QByteArray bytes(reinterpret_cast<const char*>(code.data()), int(code.size()));
    const QString hex = QString::fromLatin1(bytes.toHex());
    return upper ? hex.toUpper() : hex;
}

// The main window of its own over the fixture's session, as a user starts it.
struct Expert {
    explicit Expert(WizardTest& f)
        : window(f.s, f.mainDialog)
    {
        window.schedule = [](int, const std::function<void()>&) {};
        window.show();
    }
    template <class W = QAbstractButton>
    W* find(const char* name)
    {
        W* w = window.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void click(const char* name) { find(name)->click(); }

    ui::frmMain window;
};

// What the file written by the read holds, at $8000 + `at`.
std::vector<std::uint8_t> readBack(const QString& path, int at, int count)
{
    srec::FlashImage image;
    image.fill(255);
    if (srec::loadAnyImage(path, 0x8000, image).outcome != srec::ImageLoad::Ok)
        return {};
    std::vector<std::uint8_t> bytes;
    bytes.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        bytes.push_back(image.at(at + i));
    return bytes;
}

}  // namespace

TEST_F(WizardTest, ASecuredPartOpensWithItsFilesCodeAndIsVerifiedAndReadWithoutAnErase)
{
    struct Case {
        const char* name;
        bool ticked;
        std::optional<Code> inFile;  // the code at $FFF6-$FFFD of the download file
        const char* secure;          // lblSecure after the opening
    };
    // clang-format off
    const Case cases[] = {
        {"ticked, the file holds the part's code", true, PartsCode, "UNLOCK"},
        {"not ticked: eight $FF", false, PartsCode, "LOCKED"},
        {"ticked, the file holds another code", true, OtherCode, "LOCKED"},
        {"ticked, the file holds none: eight $FF", true, std::nullopt, "LOCKED"},
    };
    // clang-format on
    const std::vector<std::uint8_t> codeBytes(PartsCode.begin(), PartsCode.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The part as a programming of the file left it, secured by its code.
        t.setFlash(0x8000, userData);
        t.setSecurityBytes(PartsCode);
        QByteArray content = testing_support::s19(0x8000, userData);
        if (c.inFile)
            content += testing_support::s19(0xFFF6, std::vector<std::uint8_t>(c.inFile->begin(), c.inFile->end()));
        const QString coded = file("coded.s19", content);
        s.setText(Text::txtDownFile, coded);
        s.image() = srec::FlashImage();        // nothing programmed on this connection
        s.log().setLevel(serial::Level::All);  // for the opening, where the code goes out
        const QString read = dir.filePath(QStringLiteral("read.s19"));
        QFile::remove(read);

        Expert e(*this);
        auto* fileCode = e.find<QCheckBox>("chkFileCode");
        EXPECT_EQ(fileCode->text(), "Code from file");
        if (fileCode->isChecked() != c.ticked)
            fileCode->click();
        e.click("btnComm");
        EXPECT_EQ(s.text(Text::lblSecure), c.secure);
        s.log().setLevel(serial::Level::Normal);
        EXPECT_FALSE(fileCode->isEnabled()) << "the code is the opening's: it changes while the port is closed";
        EXPECT_FALSE(e.find("btnReadFile")->isEnabled()) << "no loader yet";
        e.click("btnAlog");
        ASSERT_TRUE(s.loaderRunning());
        EXPECT_TRUE(e.find("btnReadFile")->isEnabled());

        const bool unlocked = std::string(c.secure) == "UNLOCK";
        if (unlocked) {
            e.click("btnVerify");
            EXPECT_EQ(s.text(Text::lblVfy), "OK") << "verified against the file without programming it";
        }
        mainDialog.saveAnswer = read;
        const int readsBefore = logCount("Flash read into " + read);
        const int refusedBefore = logCount("The part is secured: its flash cannot be read");
        e.click("btnReadFile");
        EXPECT_EQ(QFileInfo::exists(read), unlocked);
        if (unlocked) {
            EXPECT_EQ(readBack(read, 0, int(userData.size())), userData);
            EXPECT_EQ(readBack(read, 0xFFF6 - 0x8000, 8), codeBytes);
            EXPECT_EQ(logCount("Flash read into " + read) - readsBefore, 1);
        } else {
            EXPECT_EQ(logCount("The part is secured: its flash cannot be read") - refusedBefore, 1);
        }

        EXPECT_EQ(t.flash(0x8000, userData.size()), userData) << "nothing was erased";
        EXPECT_EQ(t.flash(0xFFF6, 8), codeBytes);
        // The code is the part's secret: neither saved nor logged.
        for (const auto& [key, value] : settings.values) {
            for (bool upper : {true, false}) {
                EXPECT_FALSE(value.contains(codeText(PartsCode, upper))) << key.toStdString();
                EXPECT_FALSE(value.contains(codeText(OtherCode, upper))) << key.toStdString();
            }
        }
        for (const QString& line : s.log().lines())
            EXPECT_FALSE(line.contains(codeText(PartsCode, true)) || line.contains(codeText(OtherCode, true)))
                << line.toStdString();
        if (s.portOpen())
            e.click("btnComm");
    }
}

// The read writes the format the file's name gives; a name of no format is
// refused before anything is read, and a cancelled dialog reads nothing.
TEST_F(WizardTest, TheExpertWindowReadsTheFlashIntoTheFormatTheNameGives)
{
    t.setFlash(0x8000, userData);
    s.setText(Text::txtDownFile, userFile);
    Expert e(*this);
    e.click("btnComm");
    e.click("btnAlog");
    ASSERT_TRUE(s.loaderRunning());
    struct Case {
        const char* name;
        bool written;
        const char* begins;  // the file's first bytes
    };
    // clang-format off
    const Case cases[] = {
        {"flash.s19", true, "S0"}, {"flash.srec", true, "S0"}, {"flash.hex", true, ":"},
        {"flash.bin", true, nullptr}, {"flash.txt", false, nullptr},
    };
    // clang-format on
    QString previous = QFileInfo(userFile).absolutePath() + QStringLiteral("/flash.s19");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        const long bytesBefore = t.target().hostBytesTaken();
        mainDialog.saveAnswer = path;
        e.click("btnReadFile");
        ASSERT_EQ(QFileInfo::exists(path), c.written);
        if (!c.written) {
            previous = path;
            EXPECT_EQ(
                logCount("Cannot write " + path + " - its name must end in .s19, .srec, .mot, .hex, .ihx or .bin"), 1);
            EXPECT_EQ(t.target().hostBytesTaken(), bytesBefore) << "read although refused";
            continue;
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        if (c.begins)
            EXPECT_TRUE(bytes.startsWith(c.begins));
        else
            EXPECT_EQ(bytes.size(), 32768);
        EXPECT_EQ(readBack(path, 0, int(userData.size())), userData);
        EXPECT_EQ(mainDialog.savePresets.last(), previous) << "the folder of the file, then the last read";
        previous = path;
    }
    const long bytesBefore = t.target().hostBytesTaken();
    mainDialog.saveAnswer.reset();
    e.click("btnReadFile");
    EXPECT_EQ(t.target().hostBytesTaken(), bytesBefore) << "cancelled, yet read";
}
