#include "UserFiles.h"

#include "FirmwareFiles.h"
#include "LoaderFixture.h"

#include <random>

namespace firmware_test {

namespace {

using testing_support::s19;
using Bytes = std::vector<std::uint8_t>;

// The GP32's flash filled: seeded random bytes over the user flash
// $8000-$FDFF (a blank stretch left in it) and the vector block
// $FFDC-$FFFF. $FE00-$FFDB stays erased: the register window, the
// monitor's ROM and the block protect register live there.
QByteArray full32k()
{
    std::mt19937 random(908);
    Bytes user(0xFE00 - 0x8000);
    for (auto& b : user)
        b = std::uint8_t(random());
    std::fill(user.begin() + 0x2000, user.begin() + 0x2140, 0xFF);
    Bytes vectors(36);
    for (auto& b : vectors)
        b = std::uint8_t(random());
    return s19(0x8000, user, "\n") + s19(0xFFDC, vectors, "\n");
}

// Lone bytes and short records all over the flash: a row's first and last
// byte, a record across a row boundary, the last byte of the user flash,
// FLBPR (its row holds no other flash) and the reset vector alone.
QByteArray sparse()
{
    return s19(0x8000, {0x01}) + s19(0x807F, {0x7F}) + s19(0x80F8, Bytes(16, 0x3C)) + s19(0xC123, {0x00, 0x42})
           + s19(0xFDFF, {0x5A}) + s19(0xFF7E, {0xFE}) + s19(0xFFFE, {0x80, 0x00});
}

}  // namespace

std::vector<UserFile> userFiles()
{
    return {{"Full32K", full32k()}, {"SdccOutput", readAll(sdccProgram())}, {"Sparse", sparse()}};
}

}  // namespace firmware_test
