#include "link/LatencyTimer.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

namespace serial {

QString ttyName(const QString& device)
{
    const QFileInfo info(device);
    const QString target = info.canonicalFilePath();  // empty when it does not exist
    return QFileInfo(target.isEmpty() ? device : target).fileName();
}

LatencyTimer::LatencyTimer(QString root)
    : root_(std::move(root))
{ }

LatencyTimer::~LatencyTimer() { restore(); }

#ifdef __linux__

namespace {

QByteArray readValue(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

bool writeValue(const QString& path, const QByteArray& value, QString& error)
{
    QFile f(path);
    // sysfs refuses to write an attribute without write permission, even
    // for root; a file without any write bit counts as read-only here too.
    const auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (!(f.permissions() & writeBits)) {
        error = QStringLiteral("read-only");
        return false;
    }
    if (!f.open(QIODevice::WriteOnly) || f.write(value) != value.size() || !f.flush()) {
        error = f.errorString();
        return false;
    }
    return true;
}

}  // namespace

LatencyTimer::Result LatencyTimer::lower(const QString& device)
{
    restore();
    const QString tty = ttyName(device);
    const QString path = root_ + QLatin1Char('/') + tty + QStringLiteral("/latency_timer");
    if (tty.isEmpty() || !QFileInfo::exists(path))
        return {};
    const QByteArray before = readValue(path);
    const QString head = QStringLiteral("Latency timer of ") + tty;
    if (before.isEmpty())
        return {false, head + QStringLiteral(" cannot be read")};
    const QString was = QString::fromLatin1(before) + QStringLiteral(" ms");
    if (before == "1")
        return {true, head + QStringLiteral(" is 1 ms")};
    QString error;
    if (!writeValue(path, "1", error))
        return {false, head + QStringLiteral(" stays at ") + was + QStringLiteral(" - ") + error};
    file_ = path;
    before_ = before;
    if (readValue(path) != "1")
        return {false, head + QStringLiteral(" stays at ") + was + QStringLiteral(" - the driver kept it")};
    return {true, head + QStringLiteral(" set to 1 ms (was ") + was + QLatin1Char(')')};
}

void LatencyTimer::restore()
{
    if (file_.isEmpty())
        return;
    QString ignored;  // nothing more to do when it cannot be put back
    writeValue(file_, before_, ignored);
    file_.clear();
    before_.clear();
}

#else

LatencyTimer::Result LatencyTimer::lower(const QString&) { return {}; }

void LatencyTimer::restore()
{
    // Nothing is ever changed here.
    (void)root_;
    file_.clear();
    before_.clear();
}

#endif

}  // namespace serial
