#include "PreStartPage.h"

#include "ShellWidgets.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace shellui;

PreStartPage::PreStartPage()
{
    auto *v = new QVBoxLayout(this);
    v->addStretch(1);
    auto *l = textLabel(QStringLiteral("Экзамен начнётся после нажатия на кнопку \"Start Test\"."), 16);
    l->setAlignment(Qt::AlignCenter);
    v->addWidget(l);
    auto *start = new QPushButton(QStringLiteral("Start Test"));
    named(start, "Button12", start->text());
    start->setFixedSize(160, 40);
    v->addWidget(start, 0, Qt::AlignHCenter);
    m_format = named(textLabel(QString(), 14), "LabelPreStartFormat");
    m_format->setAlignment(Qt::AlignCenter);
    v->addWidget(m_format);
    v->addStretch(1);
    connect(start, &QPushButton::clicked, this, &PreStartPage::startRequested);
}

void PreStartPage::showFormat(const QString &text)
{
    m_format->setText(text);
    m_format->setAccessibleName(text);
}
