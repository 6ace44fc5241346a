#pragma once

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSizePolicy>
#include <QString>
#include <QWidget>

// Control factories of both windows: each names its control by its
// objectName, the control's name, and gives it its caption.
namespace ui::controls {

template <class W>
W* named(QWidget* parent, const char* name, W* w)
{
    w->setParent(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

inline QLabel* label(QWidget* parent, const char* name, const char* text = "")
{
    auto* l = named(parent, name, new QLabel(QString::fromLatin1(text)));
    l->setTextFormat(Qt::PlainText);  // file names are shown as they are
    return l;
}

inline QPushButton* button(QWidget* parent, const char* name, const char* text)
{
    return named(parent, name, new QPushButton(QString::fromLatin1(text)));
}

inline QProgressBar* progressBar(QWidget* parent, const char* name)
{
    auto* bar = named(parent, name, new QProgressBar);
    bar->setRange(0, 100);
    bar->setValue(0);
    return bar;
}

inline void keepPlaceWhenHidden(QWidget* w)
{
    QSizePolicy p = w->sizePolicy();
    p.setRetainSizeWhenHidden(true);
    w->setSizePolicy(p);
}

// Shows `value` in an editable drop-down list: the item of that text if
// there is one, the typed text otherwise. Not a pick, so nothing is saved;
// a list that shows it already is left alone, so the cursor stays.
inline void showInCombo(QComboBox* box, const QString& value)
{
    if (box->currentText() == value)
        return;
    const int item = box->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (item >= 0 && item != box->currentIndex())
        box->setCurrentIndex(item);
    if (box->currentText() != value)
        box->setEditText(value);
}

// What a file dialog is preset with, so that it opens in the folder of the
// current file: its full path where it is found, the name as it is otherwise.
inline QString dialogPreset(const QString& file)
{
    const QFileInfo found(file);
    return found.exists() ? found.absoluteFilePath() : file;
}

}  // namespace ui::controls
