#include "ui/ClockFields.h"

#include "flow/ClockCheck.h"
#include "session/ClockText.h"
#include "session/Session.h"

#include <QComboBox>
#include <QLineEdit>

namespace ui {

namespace {
const int Divides[] = {512, 1024};  // the items of cmbDivide
}  // namespace

ClockFields::ClockFields(session::Session& s, QLineEdit* clock, QComboBox* divide)
    : QObject(clock)
    , s_(s)
    , clock_(clock)
    , divide_(divide)
{
    s_.setClock(s_.savedClock());
    show();
    connect(clock_, &QLineEdit::editingFinished, this, &ClockFields::takeClock);
    connect(divide_, &QComboBox::activated, this, &ClockFields::takeDivide);
}

void ClockFields::show()
{
    clock_->setText(session::frequencyText(double(s_.clock().oscHz)));
    divide_->setCurrentIndex(s_.clock().divide == 1024 ? 1 : 0);
}

void ClockFields::takeClock()
{
    const QString text = clock_->text();
    const auto hz = part::parseFrequency(text.trimmed().toStdString());
    if (!hz) {
        s_.log().normal(QStringLiteral("Not a frequency: \"") + text
                        + QStringLiteral("\" (write it as 4.9152M, 8 MHz or 8000000); the clock stays ")
                        + session::clockText(s_.clock()));
        show();
        return;
    }
    apply(*hz, s_.clock().divide);
}

void ClockFields::takeDivide(int index)
{
    if (index >= 0 && index < int(std::size(Divides)))
        apply(s_.clock().oscHz, Divides[index]);
}

// A clock the part or the algorithm cannot serve is taken all the same (the
// algorithm may change before the next opening): the opening refuses it,
// and the log says so now.
void ClockFields::apply(long oscHz, int divide)
{
    const part::TargetClock c{oscHz, divide};
    if (c == s_.clock()) {
        show();  // as the session writes it
        return;
    }
    s_.setClock(c);
    s_.saveClock(c);
    show();
    s_.log().normal(QStringLiteral("Clock ") + session::clockText(c)
                    + QStringLiteral(": the monitor's line at %1 baud").arg(s_.monitorBaud()));
    if (const auto refusal = flow::clockRefusal(s_, s_.text(session::Text::lblFilename)))
        s_.log().normal(*refusal);
}

}  // namespace ui
