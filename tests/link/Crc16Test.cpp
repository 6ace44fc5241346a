#include "link/Crc16.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <vector>

namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Crc16, KnownValuesOfTheCatalogue)
{
    EXPECT_EQ(serial::crc16(bytes("123456789")), 0x29B1);
    EXPECT_EQ(serial::crc16({}), 0xFFFF);
    EXPECT_EQ(serial::crc16(bytes("A")), 0xB915);
}

TEST(Crc16, AFrameFollowedByItsCrcHighByteFirstChecksToZero)
{
    auto frame = bytes("\xA1\x80\x40\x02\x12\x34");
    const std::uint16_t c = serial::crc16(frame);
    frame.push_back(std::uint8_t(c >> 8));
    frame.push_back(std::uint8_t(c));
    EXPECT_EQ(serial::crc16(frame), 0);
}

TEST(Crc16, ContinuingOverPiecesEqualsOneRunAndEveryOneBitErrorChangesIt)
{
    const auto all = bytes("row frames and their data");
    const std::span<const std::uint8_t> s(all);
    EXPECT_EQ(serial::crc16(s.subspan(7), serial::crc16(s.first(7))), serial::crc16(all));
    for (std::size_t i = 0; i < all.size(); ++i)
        for (int bit = 0; bit < 8; ++bit) {
            auto damaged = all;
            damaged[i] = std::uint8_t(damaged[i] ^ (1 << bit));
            ASSERT_NE(serial::crc16(damaged), serial::crc16(all)) << i << ' ' << bit;
        }
}

// The loader answers a read with the CRC of each two bytes; the inverse
// gives them back for every one of the 65536 messages, and every CRC value
// belongs to exactly one of them.
TEST(Crc16, TheInverseForTwoByteMessagesRoundTripsEveryValue)
{
    std::vector<bool> seen(0x10000);
    for (unsigned m = 0; m < 0x10000; ++m) {
        const std::uint8_t message[] = {std::uint8_t(m >> 8), std::uint8_t(m)};
        const std::uint16_t crc = serial::crc16(message);
        ASSERT_FALSE(seen[crc]) << "two messages with the CRC " << crc;
        seen[crc] = true;
        ASSERT_EQ(serial::crc16Message(crc), m);
    }
}

}  // namespace
