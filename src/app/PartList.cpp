#include "PartList.h"

#include "CliOptions.h"

#include <QStringList>

namespace cli {

namespace {

QString hex4(int address) { return QStringLiteral("%1").arg(address, 4, 16, QLatin1Char('0')).toUpper(); }

// "8000-FDFF", or "FF7E" for a single byte.
QString rangeText(const part::Range& r)
{
    return r.first == r.last ? hex4(r.first) : hex4(r.first) + QLatin1Char('-') + hex4(r.last);
}

}  // namespace

QString partLine(const part::Part& p)
{
    // Where a load file may put data: the user flash, FLBPR and the vectors.
    const QStringList flash{rangeText(p.userFlash), rangeText({p.flbpr, p.flbpr}), rangeText(p.vectors)};
    return QStringList{
        QString::fromLatin1(p.name), QString::fromLatin1(p.shortName), QString::fromLatin1(part::methodName(p.method)),
        QStringLiteral("flash=") + flash.join(QLatin1Char(',')), QStringLiteral("ram=") + rangeText(p.ram)}
        .join(QLatin1Char(' '));
}

const part::Part& partNamed(const QString& name)
{
    if (const part::Part* p = part::findPart(name.toStdString()))
        return *p;
    QStringList known;
    for (const part::Part& p : part::Parts)
        known << QString::fromLatin1(p.name);
    throw UsageError{QStringLiteral("unknown part \"") + name + QStringLiteral("\": known parts: ")
                     + known.join(QStringLiteral(", "))};
}

}  // namespace cli
