#include "ReadingCheckPanel.h"

#include "ShellWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using namespace shellui;

ReadingCheckPanel::ReadingCheckPanel()
{
    setObjectName(QStringLiteral("ReadingPanel"));
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    m_line = named(textLabel(QString(), 12), "ReadingCheckLine");
    m_line->setWordWrap(true);
    m_line->setStyleSheet(QStringLiteral("color: #404040;"));
    h->addWidget(m_line, 1);
    m_textButton = new QPushButton(QStringLiteral("Текст с отметками…"));
    named(m_textButton, "ReadingTextButton",
          QStringLiteral("Показать текст задания 1 с неуслышанными словами"));
    h->addWidget(m_textButton, 0, Qt::AlignTop);
    hide();
    connect(m_textButton, &QPushButton::clicked, this, &ReadingCheckPanel::textRequested);
}

void ReadingCheckPanel::showLine(const QString &text)
{
    m_line->setText(text);
    m_line->setAccessibleName(text);
    show();
}

void ReadingCheckPanel::showTextButton()
{
    m_textButton->show();
}

void ReadingCheckPanel::clear()
{
    m_line->clear();
    m_line->setAccessibleName(QString());
    m_textButton->hide();
    hide();
}
