#pragma once

// hc08dl-cli run in process against the virtual target on its clock: the
// fixture of the command-line tests that need no pseudo-terminal.
#include "Cli.h"
#include "LoaderFixture.h"
#include "sim/InProcessTarget.h"
#include "sim/vtarget/CpuProgram.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

struct CliResult {
    int status;
    QStringList out;  // lines of standard output
    QStringList err;  // lines of standard error, log lines by their message
    std::string all() const { return (out + err).join('\n').toStdString(); }
};

inline QByteArray readBack(std::FILE* f)
{
    std::rewind(f);
    QByteArray bytes;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.append(buffer, qsizetype(n));
    std::fclose(f);
    return bytes;
}

// The lines of a stream, each log line by its message (after " :").
inline QStringList messages(const QByteArray& bytes)
{
    QStringList out;
    for (const QString& l : QString::fromLocal8Bit(bytes).split('\n', Qt::SkipEmptyParts))
        out << (l.contains(" :") ? l.mid(l.indexOf(" :") + 2) : l);
    return out;
}

inline bool matches(const QString& line, const QString& pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(line).hasMatch();
}

// A folder for files, a virtual target, and hc08dl-cli run against it with
// the committed loader.
class InProcessCli : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& content)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return f.fileName();
    }

    // A fresh target with `flash` at $8000; the CPU-level core after RUN
    // when `cpu` is set, else the behavioural loader.
    sim::InProcessTarget& target(const Bytes& flash = {}, const part::TargetClock& clock = part::StandardClock)
    {
        t = std::make_unique<sim::InProcessTarget>(clock);
        if (cpu)
            t->setProgramFactory(vtarget::cpuCoreFactory(cpuLog = std::make_shared<vtarget::CpuRunLog>()));
        if (!flash.empty())
            t->setFlash(0x8000, flash);
        return *t;
    }

    // hc08dl-cli with `command` over the target's port, or over `port`.
    CliResult run(const QStringList& command, const std::string& faults = {}, serial::SerialPort* port = nullptr)
    {
        EXPECT_TRUE(t->setFaults(faults)) << faults;
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        const QStringList args = QStringList{"-a", QStringLiteral(HC08_FIRMWARE_SX)} + command;
        const int status = cli::run(args, port ? *port : t->port(), t->clock(), out, err);
        return {status, messages(readBack(out)), messages(readBack(err))};
    }

    Bytes flash() const { return t->flash(0x8000, 0x8000); }

    std::unique_ptr<sim::InProcessTarget> t;
    bool cpu = false;
    std::shared_ptr<vtarget::CpuRunLog> cpuLog;  // of the CPU-level target
    QTemporaryDir dir;
};

}  // namespace testing_support
