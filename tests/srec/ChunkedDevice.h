#pragma once

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <cstring>

// A sequential device that hands out its bytes and then, if asked to, fails the next
// read the way a drive that goes away does.
class ChunkedDevice : public QIODevice {
public:
    explicit ChunkedDevice(QByteArray data, bool failAtEnd)
        : data_(std::move(data))
        , failAtEnd_(failAtEnd)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* out, qint64 maxSize) override
    {
        const qint64 left = data_.size() - pos_;
        if (left == 0)
            return failAtEnd_ ? -1 : 0;
        const qint64 n = std::min(left, maxSize);
        std::memcpy(out, data_.constData() + pos_, static_cast<std::size_t>(n));
        pos_ += n;
        return n;
    }

    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
    bool failAtEnd_;
    qint64 pos_ = 0;
};
