#pragma once

#include <QLabel>

namespace ui {

// A one-line label for a file path. A path too long for the label is shown
// elided in the middle, so that both its start and the file name stay in
// view; the whole path is in text() and in the tooltip. Its size hints do
// not depend on the text, so a long path never widens the window.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // Sets the text and the tooltip.
    void setPath(const QString& path);

    // The text as it is drawn at the label's present width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QRect textRect() const;
    QSize sizeForCharacters(int count) const;
};

}  // namespace ui
