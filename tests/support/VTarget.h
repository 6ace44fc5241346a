#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testing_support {

// hc08-vtarget started as a child process: its pseudo-terminal's path is
// what a host opens. Ended (and its flash file written) on destruction.
class VTarget {
public:
    // With `captureErrors` its standard error is kept for errors() instead
    // of going to the test's.
    explicit VTarget(const QStringList& args = {}, bool captureErrors = false);
    ~VTarget();
    VTarget(const VTarget&) = delete;
    VTarget& operator=(const VTarget&) = delete;

    bool ok() const { return !path_.isEmpty(); }
    const QString& path() const { return path_; }
    void stop();  // ends it now (SIGTERM) and waits
    // What it wrote on standard error so far (captured only).
    QString errors();

    static QString binary(const QString& name);  // a program of build/bin

private:
    QProcess process_;
    QString path_;
};

}  // namespace testing_support
