#include "ChosenPhotoPage.h"

#include "ShellWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace shellui;

ChosenPhotoPage::ChosenPhotoPage(int index, Stage stage, QWidget *parent) : ExamPage(index, parent)
{
    const bool answer = stage == Stage::Answer;
    QVBoxLayout *v = column();
    auto *h = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    addBadge(left, "3");
    m_choice = named(new QLabel(QStringLiteral("0")), answer ? "Label61" : "Label101");
    m_choice->setAccessibleDescription(QStringLiteral("Выбранная фотография"));
    QFont cf = m_choice->font();
    cf.setPixelSize(18);
    cf.setBold(true);
    m_choice->setFont(cf);
    left->addWidget(m_choice);
    m_photo = pictureLabel(answer ? "BigPhoto16" : "BigPhoto17", QSize(330, 250),
                           QStringLiteral("Выбранная фотография"));
    left->addWidget(m_photo);
    left->addStretch(1);
    h->addLayout(left);
    auto *right = new QVBoxLayout;
    m_task = boldText(answer ? "Task3TextRec" : "Task3Text1pic");
    right->addWidget(m_task);
    addItems(right, m_points, answer ? QStringLiteral("Task3ItemRec") : QStringLiteral("Task3Item1pic"));
    right->addWidget(textLabel(photoTaskSentence(), 13, true));
    right->addStretch(1);
    h->addLayout(right, 1);
    v->addLayout(h, 1);
    if (answer)
        addStatusLine(true, true, "Gauge9");
    else
        addStatusLine(false, false, nullptr);
}

void ChosenPhotoPage::setTask(const QString &task, const QStringList &points)
{
    m_task->setText(task);
    for (int i = 0; i < 5; ++i)
        m_points[i]->setText(points.value(i));
}

void ChosenPhotoPage::showChoice(int n, const QImage &photo)
{
    m_choice->setText(QStringLiteral("Photo %1").arg(n));
    setPicture(m_photo, photo);
}

void ChosenPhotoPage::clearChoice()
{
    m_choice->setText(QStringLiteral("0"));
}

QSize ChosenPhotoPage::pictureBox() const
{
    return pictureArea(m_photo->size());
}
