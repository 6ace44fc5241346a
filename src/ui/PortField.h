#pragma once

#include "link/PortNames.h"

class QAbstractButton;
class QComboBox;

namespace ui {

// Gives an editable drop-down list of ports its items and a field wide
// enough for a device path such as /dev/ttyUSB0, whatever the items are.
// A stable name shows the device it points to in the list, beside it;
// the item's text, which is saved and opened, is the name alone.
void fillPortField(QComboBox* box, const QList<serial::PortItem>& items);

// Enter (or Return) in the field clicks `button` when it is enabled, and
// goes no further: the dialog would press its default button as well.
void clickOnEnter(QComboBox* box, QAbstractButton* button);

}  // namespace ui
