#include "AllPhotosPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace shellui;

AllPhotosPage::AllPhotosPage(int index, QWidget *parent) : ExamPage(index, parent)
{
    QVBoxLayout *v = column();
    m_task = boldText("Task3TextFull");
    v->addWidget(m_task);
    addItems(v, m_points, QStringLiteral("Task3ItemFull"));
    auto *h = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        m_photos[i] = pictureLabel(qPrintable(QStringLiteral("Photo18_%1").arg(i + 1)), QSize(200, 140),
                                   QStringLiteral("Фотография %1").arg(i + 1));
        h->addWidget(m_photos[i]);
    }
    v->addLayout(h);
    v->addWidget(textLabel(photoTaskSentence(), 13, true));
    addStatusLine(true, true, "Gauge15");
}

void AllPhotosPage::setTask(const QString &task, const QStringList &points)
{
    m_task->setText(task);
    for (int i = 0; i < 5; ++i)
        m_points[i]->setText(points.value(i));
}

void AllPhotosPage::setPhoto(int i, const QImage &photo, PictureSetter &set)
{
    set(m_photos[i], photo);
}

QSize AllPhotosPage::pictureBox(int i) const
{
    return pictureArea(m_photos[i]->size());
}
