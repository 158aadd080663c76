#include "InstructionPage.h"

#include "ShellWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace shellui;

InstructionPage::InstructionPage(int number, int pageIndex, const QString &caption)
{
    const QStyle::StandardPixmap pictures[kCount] = {
        QStyle::SP_MessageBoxInformation,  QStyle::SP_FileIcon,
        QStyle::SP_FileDialogDetailedView, QStyle::SP_DirIcon,
        QStyle::SP_FileDialogListView,     QStyle::SP_DialogApplyButton};
    const char *nextNames[kCount] = {"Button13", "Button14", "Button15", "Button16", "Button17", "Button18"};
    const bool closing = number == kCount - 1;
    auto *v = new QVBoxLayout(this);
    auto *h = new QHBoxLayout;
    auto *picture = new QLabel;
    picture->setObjectName(QStringLiteral("Image%1").arg(pageIndex));
    picture->setAccessibleName(QStringLiteral("Рисунок: ") + caption);
    picture->setPixmap(style()->standardIcon(pictures[number]).pixmap(96, 96));
    h->addWidget(picture, 0, Qt::AlignTop);
    auto *tv = new QVBoxLayout;
    const int lineCount = closing ? 6 : 5;
    for (int i = 0; i < lineCount; ++i) {
        const bool heading = (number != 0 && i == 0);
        const bool last = (closing && i + 1 == lineCount);
        QLabel *l = textLabel(QString(), 16, heading || last, heading);
        if (last) {
            QFont f = l->font();
            f.setItalic(true);
            l->setFont(f);
        }
        l->setObjectName(QStringLiteral("InstrText%1_%2").arg(pageIndex).arg(i));
        m_lines << l;
        tv->addWidget(l);
        if (heading)
            tv->addSpacing(10);
    }
    tv->addStretch(1);
    h->addLayout(tv, 1);
    v->addLayout(h, 1);
    auto [back, next] = navRow(v, nullptr, nextNames[number]);
    Q_UNUSED(back);
    connect(next, &QPushButton::clicked, this, &InstructionPage::nextRequested);
}

void InstructionPage::showLines(const QStringList &lines)
{
    for (int i = 0; i < m_lines.size(); ++i) {
        m_lines[i]->setText(lines.value(i));
        m_lines[i]->setAccessibleName(lines.value(i));
        m_lines[i]->setVisible(i < lines.size());
    }
}
