#pragma once

#include "QtPrinters.h"
#include "link/StatusLog.h"

#include <QStringList>

namespace testing_support {

// The messages of the log without their stamps ("<stamp> :<message>").
inline QStringList messages(const serial::StatusLog& log)
{
    QStringList out;
    for (const QString& line : log.lines())
        out << line.mid(line.indexOf(QStringLiteral(" :")) + 2);
    return out;
}

}  // namespace testing_support
