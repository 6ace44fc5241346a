#include "ui/PartChoice.h"

#include "part/Part.h"
#include "session/Session.h"

#include <QComboBox>

namespace ui {

PartChoice::PartChoice(session::Session& s, QComboBox* box)
    : QObject(box)
    , s_(s)
    , box_(box)
{
    s_.setPart(s_.savedPart());
    box_->setCurrentIndex(int(&s_.part() - part::Parts.data()));
    connect(box_, &QComboBox::activated, this, &PartChoice::take);
}

// A pick is saved by the name the list gives it, also when it is the part
// already taken: a saved name the list reads otherwise is then written as
// the list writes it.
void PartChoice::take(int index)
{
    if (index < 0 || index >= int(part::Parts.size()))
        return;
    const part::Part& p = part::Parts[std::size_t(index)];
    s_.setPart(p);
    s_.savePart(p);
}

}  // namespace ui
