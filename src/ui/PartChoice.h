#pragma once

#include <QObject>

class QComboBox;

namespace session {
class Session;
}

namespace ui {

// The expert window's part choice (cmbPart), one item per row of the part
// table in its order, each the part's full name. It shows the part saved in
// the settings store, which the session takes at the start, as it takes
// the saved clock; a part picked goes to the session and the store.
class PartChoice : public QObject {
    Q_OBJECT
public:
    PartChoice(session::Session& s, QComboBox* box);  // owned by `box`

private:
    void take(int index);

    session::Session& s_;
    QComboBox* box_;
};

}  // namespace ui
