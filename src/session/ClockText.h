#pragma once

#include "part/Clock.h"

#include <QString>

namespace session {

// A frequency as people write it: "4.9152 MHz", "32.768 kHz", "800 Hz".
inline QString frequencyText(double hz)
{
    auto trimmed = [](double value, const char* unit) {
        QString number = QString::number(value, 'f', 6);
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(QLatin1Char('.')))
            number.chop(1);
        return number + QLatin1Char(' ') + QLatin1String(unit);
    };
    if (hz >= 1e6)
        return trimmed(hz / 1e6, "MHz");
    if (hz >= 1e3)
        return trimmed(hz / 1e3, "kHz");
    return trimmed(hz, "Hz");
}

// "4.9152 MHz / 512": the clock on OSC1 and the monitor's divide.
inline QString clockText(const part::TargetClock& c)
{
    return frequencyText(double(c.oscHz)) + QStringLiteral(" / ") + QString::number(c.divide);
}

}  // namespace session
