#include "ui/PortField.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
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

// Takes Enter in the field (and in its text field) as a click of a button.
class EnterClicks final : public QObject {
public:
    EnterClicks(QObject* parent, QAbstractButton* button)
        : QObject(parent)
        , button_(button)
    { }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, e);
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        if (button_->isEnabled())
            button_->click();
        return true;
    }

private:
    QAbstractButton* button_;
};

}  // namespace

void clickOnEnter(QComboBox* box, QAbstractButton* button)
{
    auto* filter = new EnterClicks(box, button);
    box->installEventFilter(filter);
    if (QLineEdit* text = box->lineEdit())
        text->installEventFilter(filter);
}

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
