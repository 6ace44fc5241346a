#include "link/StatusLog.h"

#include <QLocale>

namespace serial {

StatusLog::StatusLog(QObject* parent)
    : QObject(parent)
    , now_([] { return QDateTime::currentDateTime(); })
    , dateFormat_(QLocale::system().dateFormat(QLocale::ShortFormat))
{ }

void StatusLog::setLevel(Level level)
{
    if (level == level_)
        return;
    level_ = level;
    emit levelChanged(level);
}

QString StatusLog::stamp(const QDateTime& when) const
{
    return QLocale::system().toString(when.date(), dateFormat_) + QLatin1Char(' ')
           + when.time().toString(milliseconds_ ? QStringLiteral("H:mm:ss.zzz") : QStringLiteral("H:mm:ss"));
}

void StatusLog::PrintMsg(const QString& msg, Msg level)
{
    // The filter comes first: a dropped message is never formatted.
    if (level == Msg::Detail && level_ != Level::All)
        return;
    if (level_ == Level::None)
        return;

    const QString line = stamp(now_()) + QStringLiteral(" :") + msg;
    lines_.append(line);
    selected_ = int(lines_.size()) - 1;
    emit appended(line);

    // Bounded: once the newest line's index passes 2000 the 100 oldest go
    // in one batch. The newest line stays selected so it stays in view.
    if (selected_ > TrimAbove) {
        lines_.remove(0, TrimCount);
        emit trimmed(TrimCount);
        selected_ = int(lines_.size()) - 1;
    }
    emit selectionChanged(selected_);
}

}  // namespace serial
