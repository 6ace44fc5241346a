#include "VTarget.h"

#include <QDir>

namespace testing_support {

QString VTarget::binary(const QString& name) { return QDir(QStringLiteral(HC08_BIN_DIR)).filePath(name); }

VTarget::VTarget(const QStringList& args, bool captureErrors)
{
    process_.setProcessChannelMode(captureErrors ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
    process_.start(binary(QStringLiteral("hc08-vtarget")), args);
    if (!process_.waitForStarted(10000))
        return;
    while (!process_.canReadLine() && process_.waitForReadyRead(10000)) { }
    path_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
}

VTarget::~VTarget() { stop(); }

void VTarget::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(10000))
        process_.kill();
    process_.waitForFinished(10000);
}

QString VTarget::errors()
{
    process_.waitForReadyRead(0);
    return QString::fromLocal8Bit(process_.readAllStandardError());
}

}  // namespace testing_support
