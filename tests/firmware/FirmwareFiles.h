#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace firmware_test {

// The committed loader, and what the build put beside the programs.
inline QString committedLoader() { return QStringLiteral(HC08_FIRMWARE_SX); }
inline QString loaderBesidePrograms() { return QStringLiteral(HC08_BIN_DIR "/Fp4.SX"); }
// A small C program built with sdcc for $8000 (empty when sdcc was missing).
inline QString sdccProgram() { return QStringLiteral(HC08_SDCC_S19); }

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A loader FILE with the classic image alone: its S1 records, without the
// S2 records of the checked image and its fast download; with `places`, the
// classic image's delay places ($03xxxx) kept.
inline QByteArray classicOnly(const QByteArray& file, bool places = false)
{
    QByteArray out;
    for (const QByteArray& line : file.split('\n'))
        if (!line.trimmed().isEmpty() && (!line.startsWith("S2") || (places && line.mid(4, 2) == "03")))
            out += line + '\n';
    return out;
}

// One S1 or S2 record, decoded and checked here on its own terms.
struct Record {
    int address = 0;
    std::vector<std::uint8_t> data;
    bool checksumOk = false;
};

// An S1 line ("S1" count address data checksum) or, with `type` '2', an S2
// line (a three-byte address); nothing when the line is no well-formed
// record of that type.
inline std::optional<Record> parseRecord(QByteArray line, char type)
{
    line = line.trimmed();
    const int addressBytes = type == '2' ? 3 : 2;
    if (line.size() < 2 || line[0] != 'S' || line[1] != type || line.size() < 6 + 2 * addressBytes
        || line.size() % 2 != 0)
        return std::nullopt;
    std::vector<int> bytes;
    for (int i = 2; i < line.size(); i += 2) {
        bool ok = false;
        bytes.push_back(line.mid(i, 2).toInt(&ok, 16));
        if (!ok)
            return std::nullopt;
    }
    if (bytes[0] != int(bytes.size()) - 1)
        return std::nullopt;
    Record r;
    for (int i = 1; i <= addressBytes; ++i)
        r.address = r.address << 8 | bytes[std::size_t(i)];
    int sum = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        sum += bytes[i];
    r.checksumOk = (~sum & 0xFF) == bytes.back();
    for (std::size_t i = std::size_t(addressBytes) + 1; i + 1 < bytes.size(); ++i)
        r.data.push_back(std::uint8_t(bytes[i]));
    return r;
}

inline std::optional<Record> parseS1(const QByteArray& line) { return parseRecord(line, '1'); }

// The flash $8000-$FFFF that programming `s19` should leave on an erased
// chip: its S1 bytes in flash, $FF elsewhere.
inline std::array<std::uint8_t, 0x8000> flashImage(const QByteArray& s19)
{
    std::array<std::uint8_t, 0x8000> image;
    image.fill(0xFF);
    for (const QByteArray& line : s19.split('\n'))
        if (auto r = parseS1(line))
            for (std::size_t i = 0; i < r->data.size(); ++i)
                if (const int a = r->address + int(i); a >= 0x8000 && a <= 0xFFFF)
                    image[std::size_t(a - 0x8000)] = r->data[i];
    return image;
}

}  // namespace firmware_test
