#include "DownVarPack.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

TForm9::TForm9(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Form9"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    resetTexts();
}

QString TForm9::restingCaption()
{
    return QStringLiteral("Загрузка варианта. Пожалуйста, подождите...");
}

QString TForm9::restingLabel()
{
    return QStringLiteral("Загрузка пакета: 0");
}

void TForm9::resetTexts()
{
    setWindowTitle(restingCaption());
    Label1->setText(restingLabel());
}

void TForm9::closeEvent(QCloseEvent *event)
{
    event->ignore();
}
