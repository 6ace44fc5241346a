#pragma once

#include <QObject>

class QComboBox;
class QLineEdit;

namespace session {
class Session;
}

namespace ui {

// The expert window's fields for the target's clock: the frequency on
// OSC1 (txtClock) and the monitor's divide (cmbDivide). They show the clock
// saved in the settings store, which the session takes at the start; what
// the user enters goes to the session and the store. A text that is no
// frequency is logged and changes nothing.
class ClockFields : public QObject {
    Q_OBJECT
public:
    ClockFields(session::Session& s, QLineEdit* clock, QComboBox* divide);  // owned by `clock`

private:
    void show();
    void takeClock();
    void takeDivide(int index);
    void apply(long oscHz, int divide);

    session::Session& s_;
    QLineEdit* clock_;
    QComboBox* divide_;
};

}  // namespace ui
