#pragma once

#include <QString>

// The master side of a pseudo-terminal in raw mode; the slave's path is
// what a host opens as its serial device.
class Pty {
public:
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ok() const { return master_ >= 0; }
    int master() const { return master_; }
    QString slavePath() const { return slave_; }

private:
    int master_ = -1;
    QString slave_;
};
