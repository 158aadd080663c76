#include "InterviewPage.h"

#include "ExamProfile.h"
#include "ShellWidgets.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace shellui;

InterviewPage::InterviewPage(int index, QWidget *parent) : ExamPage(index, parent)
{
    QVBoxLayout *v = column();
    addBadge(v, "3");
    m_task = boldText("InterviewText");
    v->addWidget(m_task);
    m_heading = named(new QLabel, "InterviewHeading");
    QFont f = m_heading->font();
    f.setPixelSize(24);
    f.setBold(true);
    m_heading->setFont(f);
    v->addWidget(m_heading);
    m_question = named(new QLabel, "InterviewQuestion");
    m_question->setWordWrap(true);
    QFont f2 = m_question->font();
    f2.setPixelSize(18);
    m_question->setFont(f2);
    v->addWidget(m_question);
    v->addStretch(1);
    m_note = named(textLabel(Profile2022().task(3).speakingNote, 14, true), "InterviewNote");
    v->addWidget(m_note);
    addStatusLine(true, false, "Gauge22");
}

void InterviewPage::setTask(const QString &task)
{
    m_task->setText(task);
}

void InterviewPage::announceTask(const QString &note)
{
    m_heading->clear();
    m_question->clear();
    m_note->setText(note);
}

void InterviewPage::showQuestion(int n, const QString &text)
{
    m_heading->setText(QStringLiteral("Question %1.").arg(n));
    m_question->setText(text);
}

void InterviewPage::setNote(const QString &note)
{
    m_note->setText(note);
}
