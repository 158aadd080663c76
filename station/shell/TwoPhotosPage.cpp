#include "TwoPhotosPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace shellui;

TwoPhotosPage::TwoPhotosPage(int index, Stage stage, QWidget *parent) : ExamPage(index, parent)
{
    const bool answer = stage == Stage::Answer;
    QVBoxLayout *v = column();
    m_task = boldText(answer ? "Task4TextRec" : "Task4TextPrep");
    v->addWidget(m_task);
    addItems(v, m_points, answer ? QStringLiteral("Task4ItemRec") : QStringLiteral("Task4ItemPrep"),
             m_bullets);
    m_note = textLabel(QStringLiteral("You will speak for not more than 2 minutes (12-15 sentences). "
                                      "You have to talk continuously."),
                       13, true);
    m_note->setObjectName(answer ? QStringLiteral("Task4NoteRec") : QStringLiteral("Task4NotePrep"));
    v->addWidget(m_note);
    // each photo right under its caption; the room the plan leaves
    // stays below them
    v->addSpacing(6);
    auto *h = new QHBoxLayout;
    for (int i = 0; i < 2; ++i) {
        auto *col = new QVBoxLayout;
        col->addWidget(textLabel(QStringLiteral("Photo %1").arg(i + 1), 14, true), 0, Qt::AlignHCenter);
        m_photos[i] = pictureLabel(qPrintable(QStringLiteral("Photo%1_%2").arg(index).arg(i + 1)),
                                   QSize(230, 150), QStringLiteral("Фотография %1").arg(i + 1));
        col->addWidget(m_photos[i], 0, Qt::AlignHCenter);
        h->addLayout(col);
    }
    v->addLayout(h);
    v->addStretch(1);
    addStatusLine(answer, answer, "Gauge12");
}

void TwoPhotosPage::setTask(const QString &task, const QStringList &points)
{
    m_task->setText(task);
    for (int i = 0; i < 5; ++i)
        m_points[i]->setText(points.value(i));
}

void TwoPhotosPage::setPointCount(int count)
{
    for (int i = 0; i < 5; ++i) {
        m_points[i]->setVisible(i < count);
        m_bullets[i]->setVisible(i < count);
    }
}

void TwoPhotosPage::setNote(const QString &note)
{
    m_note->setText(note);
}

void TwoPhotosPage::setPhoto(int i, const QImage &photo, PictureSetter &set)
{
    set(m_photos[i], photo);
}

QSize TwoPhotosPage::pictureBox(int i) const
{
    return pictureArea(m_photos[i]->size());
}
