#include "Shc08.h"

#include "Hc08Tools.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cctype>

namespace hc08test {

namespace {

QByteArray hexArg(unsigned v) { return "0x" + QByteArray::number(v, 16); }

QByteArray script(const sim::Cpu08Registers& r, const std::vector<bool>& dumpAfter, MemoryWindow w)
{
    QByteArray s;
    s += "set error stack off\n";  // pushes below its stack limit are no error here
    s += "file \"prog.ihx\"\n";
    s += "step 0\n";  // loads the image and takes the reset; its report is skipped
    s += "set memory regs8 0 " + hexArg(r.a) + "\n";
    s += "set memory regs8 1 " + hexArg(r.ccr) + "\n";
    s += "set memory regs8 2 " + hexArg(r.h) + "\n";
    s += "set memory regs8 3 " + hexArg(r.x) + "\n";
    s += "set memory regs16 0 " + hexArg(r.sp) + "\n";
    s += "pc " + hexArg(r.pc) + "\n";
    const QByteArray dump = "dump rom " + hexArg(w.first) + " " + hexArg(w.last) + " 16\n";
    for (bool d : dumpAfter) {
        s += "step\n";
        if (d)
            s += dump;
    }
    s += "quit\n";
    return s;
}

// Reads "<key>$<hex>" from a line, e.g. "A= $12" or "SP= $00ff".
bool field(const QByteArray& line, const char* key, unsigned& value)
{
    const qsizetype at = line.indexOf(key);
    if (at < 0)
        return false;
    const qsizetype dollar = line.indexOf('$', at);
    if (dollar < 0)
        return false;
    qsizetype end = dollar + 1;
    while (end < line.size() && std::isxdigit(static_cast<unsigned char>(line[end])))
        ++end;
    bool ok = false;
    value = line.mid(dollar + 1, end - dollar - 1).toUInt(&ok, 16);
    return ok;
}

// "0x0080                 00 01 ... (16 bytes) ascii" -> bytes into the window.
void dumpLine(const QByteArray& line, MemoryWindow w, std::vector<std::uint8_t>& window)
{
    const QList<QByteArray> words = line.simplified().split(' ');
    bool ok = false;
    const unsigned address = words[0].mid(2).toUInt(&ok, 16);
    if (!ok)
        return;
    for (int i = 1; i < words.size() && i <= 16; ++i) {
        if (words[i].size() != 2)
            break;
        const unsigned a = address + unsigned(i - 1);
        const unsigned v = words[i].toUInt(&ok, 16);
        if (!ok)
            break;
        if (a >= w.first && a <= w.last)
            window[a - w.first] = std::uint8_t(v);
    }
}

// "Stop at 0x.... ... stepped N cycles": a step with its PC and cycles.
Shc08Step stepOf(const QByteArray& line)
{
    Shc08Step s;
    s.regs.pc = std::uint16_t(line.mid(8, 8).toUInt(nullptr, 0));
    const qsizetype stepped = line.indexOf("stepped ");
    s.cycles = stepped < 0 ? -1 : line.mid(stepped + 8).split(' ')[0].toInt();
    return s;
}

// The registers of one of the lines after a stop ("Flags= ... A=",
// "... H= ... X=", "SP="); false for any other line.
bool readRegisters(const QByteArray& line, sim::Cpu08Registers& regs)
{
    unsigned v = 0;
    if (line.contains("Flags=")) {
        if (field(line, "Flags=", v))
            regs.ccr = std::uint8_t(v);
        if (field(line, "A=", v))
            regs.a = std::uint8_t(v);
        return true;
    }
    if (line.contains(" H=")) {
        if (field(line, " H=", v))
            regs.h = std::uint8_t(v);
        if (field(line, " X=", v))
            regs.x = std::uint8_t(v);
        return true;
    }
    if (line.startsWith("SP=")) {
        if (field(line, "SP=", v))
            regs.sp = std::uint16_t(v);
        return true;
    }
    return false;
}

std::vector<Shc08Step> parse(const QByteArray& output, MemoryWindow w)
{
    std::vector<Shc08Step> steps;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("Stop at 0x")) {
            steps.push_back(stepOf(line));
            continue;
        }
        if (steps.empty() || readRegisters(line, steps.back().regs))
            continue;
        Shc08Step& s = steps.back();
        if (line.startsWith("dump rom"))
            s.window.assign(std::size_t(w.size()), 0);
        else if (line.startsWith("0x") && line.size() > 24 && line[6] == ' ' && !s.window.empty())
            dumpLine(line, w, s.window);
    }
    if (!steps.empty())
        steps.erase(steps.begin());  // the report of "step 0"
    return steps;
}

}  // namespace

std::optional<std::vector<Shc08Step>> runShc08(const QByteArray& hexFile, const sim::Cpu08Registers& start,
                                               const std::vector<bool>& dumpAfter, MemoryWindow window, QString* error)
{
    QTemporaryDir dir;
    QFile hex(dir.filePath(QStringLiteral("prog.ihx")));
    QFile cmd(dir.filePath(QStringLiteral("steps.cmd")));
    if (!hex.open(QIODevice::WriteOnly) || !cmd.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write the shc08 files");
        return std::nullopt;
    }
    hex.write(hexFile);
    hex.close();
    cmd.write(script(start, dumpAfter, window));
    cmd.close();
    const QString outputPath = dir.filePath(QStringLiteral("trace.txt"));

    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(outputPath);  // a file takes shc08's output far faster than a pipe
    p.start(findTool(QStringLiteral("shc08")), {QStringLiteral("-b"), QStringLiteral("-C"), cmd.fileName()});
    if (!p.waitForFinished(90000) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        p.waitForFinished();
        *error = QStringLiteral("shc08 did not finish");
        return std::nullopt;
    }
    QFile trace(outputPath);
    if (!trace.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no shc08 output");
        return std::nullopt;
    }
    std::vector<Shc08Step> out = parse(trace.readAll(), window);
    if (out.size() != dumpAfter.size()) {
        *error = QStringLiteral("shc08 reported %1 of %2 steps").arg(out.size()).arg(dumpAfter.size());
        return std::nullopt;
    }
    return out;
}

}  // namespace hc08test
