#pragma once

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace testing_support {

// The algorithm file at `path` gains the checked image's signature at RAM
// $0238 (S2 $010238): "SLDR", version 2, all capabilities, its CRC-16; so
// the command line speaks the checked frames to the loader model.
inline void addSignature(const QString& path)
{
    QFile alg(path);
    ASSERT_TRUE(alg.open(QIODevice::Append));
    // A start frame for it, the fast rate's parameters in it.
    alg.write(
        "S248010041A4004740013E0A10320D9D9D9D9D9D9D9D9D9D9D9D9D9D9D9D9D9D9D9D9D9D9D9D9D9D9D9D9D9D9D9D9D9D9D9D9D9D9D"
        "9D9D9D9D9D9D9D9D9D9D9D9D9D9D9D9D9D9D9D9D20\r\n");
    alg.write("S20C010238534C44520207A86171\r\n");
}

}  // namespace testing_support
