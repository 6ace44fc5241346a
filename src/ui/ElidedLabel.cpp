#include "ui/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

namespace ui {

namespace {

// The widths the label asks for, in average characters.
constexpr int PreferredCharacters = 40;
constexpr int MinimumCharacters = 12;

}  // namespace

ElidedLabel::ElidedLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ElidedLabel::setPath(const QString& path)
{
    setText(path);
    setToolTip(path);
}

QRect ElidedLabel::textRect() const
{
    const int m = margin();
    return contentsRect().adjusted(m, m, -m, -m);
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, textRect().width());
}

QSize ElidedLabel::sizeForCharacters(int count) const
{
    const QFontMetrics fm = fontMetrics();
    const int extra = 2 * (frameWidth() + margin());
    return {count * fm.averageCharWidth() + extra, fm.height() + extra};
}

QSize ElidedLabel::sizeHint() const
{
    return sizeForCharacters(PreferredCharacters);
}

QSize ElidedLabel::minimumSizeHint() const
{
    return sizeForCharacters(MinimumCharacters);
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(&painter);
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    style()->drawItemText(&painter, textRect(), int(align), palette(), isEnabled(), shownText(), foregroundRole());
}

}  // namespace ui
