#include "DownVarPack.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

UpdateWaitWindow::UpdateWaitWindow(QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Form9"));
    messageLabel = new QLabel(this);
    messageLabel->setObjectName(QStringLiteral("Label1"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(messageLabel);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    resetTexts();
}

QString UpdateWaitWindow::restingCaption()
{
    return QStringLiteral("Загрузка варианта. Пожалуйста, подождите...");
}

QString UpdateWaitWindow::restingLabel()
{
    return QStringLiteral("Загрузка пакета: 0");
}

void UpdateWaitWindow::resetTexts()
{
    setWindowTitle(restingCaption());
    messageLabel->setText(restingLabel());
}

void UpdateWaitWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
}
