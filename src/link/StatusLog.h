#pragma once

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <functional>

namespace serial {

// The status level chosen with opt1..opt3.
enum class Level { None, Normal, All };

// What a message is: a normal line, or detail shown only at the level All.
enum class Msg { Normal = 1, Detail = 3 };

// The time-stamped status log: the one place where operations report
// progress and errors. Holds the lines; the window's list follows them.
class StatusLog : public QObject {
    Q_OBJECT
public:
    static constexpr int TrimAbove = 2000;  // index of the newest line that triggers a trim
    static constexpr int TrimCount = 100;

    explicit StatusLog(QObject* parent = nullptr);

    Level level() const { return level_; }
    void setLevel(Level level);

    // Appends "<stamp> :<msg>" unless the level filters it out.
    void PrintMsg(const QString& msg, Msg level);
    void normal(const QString& msg) { PrintMsg(msg, Msg::Normal); }
    void detail(const QString& msg) { PrintMsg(msg, Msg::Detail); }

    const QStringList& lines() const { return lines_; }
    int selected() const { return selected_; }  // -1: none

    // Date and time source and the short-date format (tests fix both).
    void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }
    void setDateFormat(const QString& format) { dateFormat_ = format; }
    // The time to the millisecond ("h:mm:ss.zzz"), for timing the phases of
    // a run; the windows keep whole seconds.
    void setMilliseconds(bool on) { milliseconds_ = on; }

    // The stamp "ddddd h:mm:ss": short date, a blank, 24-hour time without a
    // leading zero on the hour.
    QString stamp(const QDateTime& when) const;

signals:
    void levelChanged(serial::Level level);
    void appended(const QString& line);
    void trimmed(int count);  // the oldest `count` lines were removed
    void selectionChanged(int index);

private:
    Level level_ = Level::Normal;
    QStringList lines_;
    int selected_ = -1;
    std::function<QDateTime()> now_;
    QString dateFormat_;
    bool milliseconds_ = false;
};

}  // namespace serial
