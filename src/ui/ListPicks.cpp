#include "ui/ListPicks.h"

#include <QComboBox>
#include <QLineEdit>

namespace ui {

ListPicks::ListPicks(QComboBox* box)
    : QObject(box)
{
    // Slots run in the order they were connected: ours before and after the
    // box's own handlers of the field's signals mark the activations that
    // come from the field.
    auto* field = new QLineEdit;
    const auto enter = [this] { fromField_ = true; };
    const auto leave = [this] { fromField_ = false; };
    connect(field, &QLineEdit::returnPressed, this, enter);
    connect(field, &QLineEdit::editingFinished, this, enter);
    box->setLineEdit(field);
    connect(field, &QLineEdit::returnPressed, this, leave);
    connect(field, &QLineEdit::editingFinished, this, leave);
    box->setCompleter(nullptr);  // setLineEdit installs one

    connect(box, &QComboBox::activated, this, [this, box](int item) {
        if (!fromField_)
            emit picked(box->itemText(item));
    });
}

}  // namespace ui
