#include "ReadingTaskPage.h"

#include <QLabel>
#include <QVBoxLayout>

ReadingTaskPage::ReadingTaskPage(int index, Stage stage, QWidget *parent) : ExamPage(index, parent)
{
    const bool answer = stage == Stage::Answer;
    QVBoxLayout *v = column();
    m_task = boldText(answer ? "Task1TextRec" : "Task1TextPrep");
    m_reading = plainText(answer ? "ReadingTextRec" : "ReadingTextPrep", answer ? 17 : 14);
    v->addWidget(m_task);
    v->addWidget(m_reading, 1);
    addStatusLine(answer, answer, "Gauge3");
}

void ReadingTaskPage::setTask(const QString &task, const QString &reading)
{
    m_task->setText(task);
    m_reading->setText(reading);
}
