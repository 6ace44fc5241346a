// The firmware keeps the part's facts in its own include file and sources;
// each value it uses must be the part description's.
#include "part/Part.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <map>
#include <optional>

namespace {

// NAME = 0xHHHH lines of an assembler file, by name.
std::map<QString, int> symbolsOf(const QString& file)
{
    QFile f(QStringLiteral(HC08_FIRMWARE_DIR "/") + file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    static const QRegularExpression assignment(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)\\s*=\\s*0x([0-9A-Fa-f]+)\\b"));
    std::map<QString, int> symbols;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const auto m = assignment.match(QString::fromLatin1(line));
        if (m.hasMatch())
            symbols[m.captured(1)] = m.captured(2).toInt(nullptr, 16);
    }
    return symbols;
}

std::optional<int> symbol(const QString& file, const char* name)
{
    const auto symbols = symbolsOf(file);
    const auto it = symbols.find(QLatin1String(name));
    return it == symbols.end() ? std::nullopt : std::optional<int>(it->second);
}

struct Fact {
    const char* file;
    const char* name;
    int value;  // what the part description says it must be
};

const part::Part& p = part::Gp32;
const Fact Facts[] = {
    {"gp32.inc", "FLBPR", p.flbpr},
    {"gp32.inc", "FLCR", p.flcr},
    {"gp32.inc", "COPCTL", p.copctl},
    {"gp32.inc", "CONFIG1", p.config1},
    {"gp32.inc", "PTA", p.pta},
    {"gp32.inc", "DDRA", p.ddra},
    // The loaders take over the monitor's stack: its top is theirs.
    {"gp32.inc", "STACK", p.monitorStack.last},
    // The fast download's stream ends at the end of RAM.
    {"boot.asm", "LAST", p.ram.last + 1},
    // The classic loader's row buffer is the last row of RAM.
    {"loader.asm", "BUF", p.ram.last + 1 - p.rowSize},
};

TEST(PartInFirmware, EveryValueTheFirmwareNamesIsThePartDescriptions)
{
    for (const Fact& fact : Facts) {
        const auto value = symbol(QLatin1String(fact.file), fact.name);
        ASSERT_TRUE(value) << fact.name << " is not in " << fact.file;
        EXPECT_EQ(*value, fact.value) << std::hex << fact.file << ": " << fact.name << " is 0x" << *value
                                      << ", the part description says 0x" << fact.value;
    }
}

// The reader finds what the files hold, so a missing name is not read as a match.
TEST(PartInFirmware, TheReaderTellsAMissingNameFromAValue)
{
    EXPECT_EQ(symbol(QStringLiteral("gp32.inc"), "HVEN"), 0x08);
    EXPECT_FALSE(symbol(QStringLiteral("gp32.inc"), "NOSUCHNAME"));
}

}  // namespace
