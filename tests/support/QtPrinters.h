#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <ostream>

// Qt's values in failure messages as text, not as the bytes of their
// characters; CR and LF made visible.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << QString(text).replace("\r", "\\r").replace("\n", "\\n").toStdString() << '"';
}

inline void PrintTo(const QStringList& lines, std::ostream* os)
{
    *os << "{";
    for (qsizetype i = 0; i < lines.size(); ++i) {
        *os << (i ? ", " : "");
        PrintTo(lines[i], os);
    }
    *os << "}";
}

inline void PrintTo(const QSize& size, std::ostream* os) { *os << size.width() << "x" << size.height(); }
