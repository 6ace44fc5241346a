#include "session/Progress.h"

#include <gtest/gtest.h>

namespace {

TEST(Progress, HalvesGoToTheEvenNeighbour)
{
    struct Case {
        long long num, den;
        int percent;
    };
    // clang-format off
    const Case cases[] = {
        {1, 8, 12}, {2, 8, 25}, {3, 8, 38}, {4, 8, 50}, {5, 8, 62}, {6, 8, 75}, {7, 8, 88}, {8, 8, 100},
        {4032 + 64, 32768, 12}, {12224 + 64, 32768, 38}, {32640 + 64, 32768, 100}, {0, 5, 0}, {1, 3, 33},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(session::percentHalfEven(c.num, c.den), c.percent) << c.num << "/" << c.den;
}

}  // namespace
