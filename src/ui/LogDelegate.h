#pragma once

#include <QHash>
#include <QStyledItemDelegate>

#include <utility>

namespace ui {

// Draws the lines of the status log wrapped to the list's width and
// remembers the height of each text at that width. The list lays out all
// of its lines whenever one is added and selected, so without the memo
// every new line would cost a text layout of every line before it.
class LogDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    static constexpr int MemoLimit = 10000;  // the log keeps about 2000 lines

    using Key = std::pair<int, QString>;  // width, text
    mutable QHash<Key, QSize> sizes_;
};

}  // namespace ui
