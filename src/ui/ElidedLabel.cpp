#include "ui/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>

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

// The folders give way first: "start…/name.s19" while the file name fits,
// the whole text elided in the middle once it does not.
QString ElidedLabel::shownText() const
{
    const QFontMetrics fm = fontMetrics();
    QString full = text();
    const int width = textRect().width();
    if (fm.horizontalAdvance(full) <= width)
        return full;
    const qsizetype slash = std::max(full.lastIndexOf(QLatin1Char('/')), full.lastIndexOf(QLatin1Char('\\')));
    const QString name = full.mid(slash);  // with its slash
    const int room = width - fm.horizontalAdvance(name);
    if (slash <= 0 || room < fm.horizontalAdvance(QStringLiteral("/\u2026")))
        return fm.elidedText(full, Qt::ElideMiddle, width);
    return fm.elidedText(full.left(slash), Qt::ElideRight, room) + name;
}

QSize ElidedLabel::sizeForCharacters(int count) const
{
    const QFontMetrics fm = fontMetrics();
    const int extra = 2 * (frameWidth() + margin());
    return {count * fm.averageCharWidth() + extra, fm.height() + extra};
}

QSize ElidedLabel::sizeHint() const { return sizeForCharacters(PreferredCharacters); }

QSize ElidedLabel::minimumSizeHint() const { return sizeForCharacters(MinimumCharacters); }

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(&painter);
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    style()->drawItemText(&painter, textRect(), int(align), palette(), isEnabled(), shownText(), foregroundRole());
}

}  // namespace ui
