#include "PhotoChoicePage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace shellui;

PhotoChoicePage::PhotoChoicePage(int index, QWidget *parent) : ExamPage(index, parent)
{
    QVBoxLayout *v = column();
    m_task = boldText("Task3TextPrep");
    v->addWidget(m_task);
    addItems(v, m_points, QStringLiteral("Task3ItemPrep"));
    auto *h = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        auto *col = new QVBoxLayout;
        m_photos[i] = pictureLabel(qPrintable(QStringLiteral("Photo15_%1").arg(i + 1)), QSize(200, 140),
                                   QStringLiteral("Фотография %1").arg(i + 1));
        col->addWidget(m_photos[i]);
        auto *b = new QPushButton(QStringLiteral("Photo %1").arg(i + 1));
        named(b, qPrintable(QStringLiteral("ButtonPhoto%1").arg(i + 1)), b->text());
        col->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, i] { emit photoChosen(i + 1); });
        h->addLayout(col);
    }
    v->addLayout(h);
    v->addWidget(textLabel(photoTaskSentence(), 13, true));
    addStatusLine(false, false, nullptr);
}

void PhotoChoicePage::setTask(const QString &task, const QStringList &points)
{
    m_task->setText(task);
    for (int i = 0; i < 5; ++i)
        m_points[i]->setText(points.value(i));
}

void PhotoChoicePage::setPhoto(int i, const QImage &photo, PictureSetter &set)
{
    set(m_photos[i], photo);
}

QSize PhotoChoicePage::pictureBox(int i) const
{
    return pictureArea(m_photos[i]->size());
}
