#include "ui/LogDelegate.h"

namespace ui {

QSize LogDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (sizes_.size() > MemoLimit)
        sizes_.clear();
    // The list asks at more than one width (with and without its scroll bar).
    const Key key{option.rect.width(), index.data(Qt::DisplayRole).toString()};
    const auto known = sizes_.constFind(key);
    if (known != sizes_.constEnd())
        return *known;
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    sizes_.insert(key, size);
    return size;
}

}  // namespace ui
