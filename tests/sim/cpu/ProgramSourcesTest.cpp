// The machine code the chip tests embed (Programs.h) is what sdas6808
// makes of the sources beside it.

#include "Hc08Tools.h"
#include "Programs.h"

#include <gtest/gtest.h>

#include <vector>

TEST(EmbeddedPrograms, areWhatSdas6808MakesOfTheirSources)
{
    for (const char* tool : {"sdas6808", "sdld6808"})
        if (hc08test::findTool(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (Debian package sdcc)";

    struct Embedded {
        const char* source;
        std::uint16_t origin;
        std::vector<std::uint8_t> code;
    };
    // clang-format off
    const Embedded programs[] = {
        {"echo.asm", hc08test::EchoOrigin, {std::begin(hc08test::EchoProgram), std::end(hc08test::EchoProgram)}},
        {"flash.asm", hc08test::FlashOrigin, {std::begin(hc08test::FlashProgram), std::end(hc08test::FlashProgram)}},
    };
    // clang-format on
    for (const Embedded& p : programs) {
        QString error;
        const auto assembled
            = hc08test::assemble(QStringLiteral(CPU_TEST_SOURCE_DIR "/") + QLatin1String(p.source), &error);
        ASSERT_TRUE(assembled) << p.source << ": " << error.toStdString();
        std::vector<std::uint8_t> image;
        std::uint16_t expected = p.origin;
        for (const auto& [address, byte] : assembled->image) {
            EXPECT_EQ(address, expected++) << p.source << ": one block from the origin";
            image.push_back(byte);
        }
        EXPECT_EQ(image, p.code) << p.source;
    }
}
