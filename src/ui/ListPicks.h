#pragma once

#include <QObject>

class QComboBox;

namespace ui {

// Reports when the user picks an item from the list of an editable
// drop-down list (with the mouse, the arrow keys or the wheel), and only
// then. QComboBox::activated alone also fires for typed text that matches
// an item, from the field's Enter and end of editing (the field losing the
// focus, also to the list's popup), which is no pick.
class ListPicks : public QObject {
    Q_OBJECT
public:
    // Gives `box` a new text field; create before the box shows a text.
    explicit ListPicks(QComboBox* box);  // owned by `box`

signals:
    void picked(const QString& text);

private:
    bool fromField_ = false;  // inside the field's Enter or end of editing
};

}  // namespace ui
