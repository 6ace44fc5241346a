#pragma once

#include <QByteArray>

#include <ostream>
#include <string>
#include <vector>

namespace firmware_test {

// A user file to program, by name; empty content when it could not be made
// (sdcc missing).
struct UserFile {
    std::string name;
    QByteArray content;
};

// Test names show the file's name, not its bytes.
inline void PrintTo(const UserFile& file, std::ostream* os) { *os << file.name; }

// The files every full run programs and verifies: the GP32's whole flash
// ("Full32K"), what sdcc built from hello/hello.c ("SdccOutput") and
// scattered records ("Sparse").
std::vector<UserFile> userFiles();

}  // namespace firmware_test
