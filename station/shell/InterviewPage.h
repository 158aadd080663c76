#pragma once
// The interview: the task, then one question at a time under its number.

#include "ExamPage.h"

class InterviewPage : public ExamPage {
    Q_OBJECT
public:
    explicit InterviewPage(int index, QWidget *parent = nullptr);

    void setTask(const QString &task);
    // Before the first question: no question in view, and the note.
    void announceTask(const QString &note);
    // "Question n." with the question's text (empty: it is heard, not read).
    void showQuestion(int n, const QString &text);
    void setNote(const QString &note); // the line under the question

private:
    QLabel *m_task;     // "InterviewText"
    QLabel *m_heading;  // "InterviewHeading"
    QLabel *m_question; // "InterviewQuestion"
    QLabel *m_note;     // "InterviewNote"
};
