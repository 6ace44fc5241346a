#include "ui/WizardPlaceholder.h"

#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

void openWizardPlaceholder(QWidget* parent)
{
    QDialog wizard(parent);
    wizard.setObjectName(QStringLiteral("frmWizard"));
    wizard.setWindowTitle(QStringLiteral("HC08-Download Wizard"));
    auto* close = new QPushButton(QStringLiteral("Close Wizard - Goto Expert Mode"), &wizard);
    close->setObjectName(QStringLiteral("btnClose"));
    auto* layout = new QVBoxLayout(&wizard);
    layout->addWidget(close);
    QObject::connect(close, &QPushButton::clicked, &wizard, &QDialog::accept);
    wizard.exec();
}

}  // namespace ui
