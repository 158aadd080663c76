#pragma once
// Task 1: the text to read aloud under the task, to prepare and to read.

#include "ExamPage.h"

class ReadingTaskPage : public ExamPage {
    Q_OBJECT
public:
    ReadingTaskPage(int index, Stage stage, QWidget *parent = nullptr);

    void setTask(const QString &task, const QString &reading);

private:
    QLabel *m_task;    // "Task1TextPrep", "Task1TextRec"
    QLabel *m_reading; // "ReadingTextPrep", "ReadingTextRec"
};
