#pragma once
// Task 2: the advertisement. Preparing, the task and the points to ask
// about beside the picture; answering, the question being asked beside it.

#include "ExamPage.h"
#include "ShellWidgets.h"

class AdvertTaskPage : public ExamPage {
    Q_OBJECT
public:
    AdvertTaskPage(int index, Stage stage, QWidget *parent = nullptr);

    // preparation
    void setTask(const QString &task, const QStringList &points);
    void setPointCount(int count); // the points listed, of five
    void setNote(const QString &note);
    QString questionLine(int n) const; // "n)" and point n (1..5)
    // answer
    void showQuestion(int n, const QString &line);

    void setPicture(const QImage &picture, shellui::PictureSetter &set);
    QSize pictureBox() const;

private:
    QLabel *m_task = nullptr;            // "Task2Text"
    QLabel *m_points[5] = {};            // "Question1".."Question5"
    QLabel *m_note = nullptr;            // "Task2Note"
    QLabel *m_questionHeading = nullptr; // "Label48": "Question n."
    QLabel *m_questionAsked = nullptr;   // "Label49"
    QLabel *m_picture = nullptr;         // "Image2Prep", "Image2Rec"
};
