#pragma once

#include "ui/FileDialog.h"

#include <QPointer>
#include <QWidget>

namespace ui {

// The program's file-open dialog: no filter and no title, preset with the
// file name, modal over the parent widget.
class QtFileDialog final : public ui::FileDialog {
public:
    explicit QtFileDialog(QWidget* parent = nullptr)
        : parent_(parent)
    { }

    void setParentWidget(QWidget* parent) { parent_ = parent; }

    std::optional<QString> open(const QString& preset) override;
    std::optional<QString> save(const QString& preset) override;

private:
    QPointer<QWidget> parent_;
};

}  // namespace ui
