#include "ui/PortField.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace ui {

namespace {

constexpr int PointsToRole = Qt::UserRole + 1;

// Room for "/dev/ttyUSB10" and "/dev/pts/12" in the field.
constexpr int FieldCharacters = 16;

// Draws an item as "name → device" when it points to a device.
class PortItemDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString device = index.data(PointsToRole).toString();
        if (!device.isEmpty())
            option->text += QStringLiteral("  \u2192 ") + device;
    }
};

}  // namespace

void fillPortField(QComboBox* box, const QList<serial::PortItem>& items)
{
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(FieldCharacters);
    box->setItemDelegate(new PortItemDelegate(box));
    for (const serial::PortItem& item : items) {
        box->addItem(item.name);
        if (!item.pointsTo.isEmpty()) {
            box->setItemData(box->count() - 1, item.pointsTo, PointsToRole);
            box->setItemData(box->count() - 1, item.pointsTo, Qt::ToolTipRole);
        }
    }
    // The list may be wider than the field, so that long names show whole.
    QAbstractItemView* view = box->view();
    view->setMinimumWidth(view->sizeHintForColumn(0) + view->verticalScrollBar()->sizeHint().width()
                          + 2 * view->frameWidth());
}

}  // namespace ui
