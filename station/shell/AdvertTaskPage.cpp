#include "AdvertTaskPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace shellui;

AdvertTaskPage::AdvertTaskPage(int index, Stage stage, QWidget *parent) : ExamPage(index, parent)
{
    QVBoxLayout *v = column();
    if (stage == Stage::Preparation) {
        m_task = boldText("Task2Text");
        v->addWidget(m_task);
        auto *h = new QHBoxLayout;
        auto *qv = new QVBoxLayout;
        for (int i = 0; i < 5; ++i) {
            m_points[i] = textLabel(QStringLiteral("%1)").arg(i + 1), 14);
            m_points[i]->setObjectName(QStringLiteral("Question%1").arg(i + 1));
            qv->addWidget(m_points[i]);
        }
        qv->addStretch(1);
        h->addLayout(qv, 1);
        m_picture = pictureLabel("Image2Prep", QSize(300, 260), QStringLiteral("Изображение к заданию 2"));
        h->addWidget(m_picture);
        v->addLayout(h, 1);
        m_note = named(textLabel(QStringLiteral("You have 20 seconds to ask each question."), 14, true),
                       "Task2Note");
        v->addWidget(m_note);
        addStatusLine(false, false, nullptr);
        return;
    }
    addBadge(v, "2");
    auto *h = new QHBoxLayout;
    auto *qv = new QVBoxLayout;
    m_questionHeading = named(new QLabel(QStringLiteral("Question 1.")), "Label48");
    QFont f = m_questionHeading->font();
    f.setPixelSize(24);
    f.setBold(true);
    m_questionHeading->setFont(f);
    m_questionAsked = named(new QLabel, "Label49");
    m_questionAsked->setWordWrap(true);
    QFont f2 = m_questionAsked->font();
    f2.setPixelSize(18);
    m_questionAsked->setFont(f2);
    qv->addWidget(m_questionHeading);
    qv->addWidget(m_questionAsked);
    qv->addStretch(1);
    h->addLayout(qv, 1);
    m_picture = pictureLabel("Image2Rec", QSize(300, 260), QStringLiteral("Изображение к заданию 2"));
    h->addWidget(m_picture);
    v->addLayout(h, 1);
    addStatusLine(true, false, "Gauge7");
}

void AdvertTaskPage::setTask(const QString &task, const QStringList &points)
{
    if (!m_task)
        return;
    m_task->setText(task);
    for (int i = 0; i < 5; ++i)
        m_points[i]->setText(QStringLiteral("%1)").arg(i + 1) + points.value(i));
}

void AdvertTaskPage::setPointCount(int count)
{
    if (!m_task)
        return;
    for (int i = 0; i < 5; ++i)
        m_points[i]->setVisible(i < count);
}

void AdvertTaskPage::setNote(const QString &note)
{
    if (m_note)
        m_note->setText(note);
}

QString AdvertTaskPage::questionLine(int n) const
{
    return m_task && n >= 1 && n <= 5 ? m_points[n - 1]->text() : QString();
}

void AdvertTaskPage::showQuestion(int n, const QString &line)
{
    if (!m_questionHeading)
        return;
    m_questionHeading->setText(QStringLiteral("Question %1.").arg(n));
    m_questionAsked->setText(line);
}

void AdvertTaskPage::setPicture(const QImage &picture, PictureSetter &set)
{
    set(m_picture, picture);
}

QSize AdvertTaskPage::pictureBox() const
{
    return pictureArea(m_picture->size());
}
