#pragma once
// Task 3 on the photo the student chose: its number and the photo large
// beside the task, to prepare (after the choice) and to answer.

#include "ExamPage.h"

class QImage;

class ChosenPhotoPage : public ExamPage {
    Q_OBJECT
public:
    ChosenPhotoPage(int index, Stage stage, QWidget *parent = nullptr);

    void setTask(const QString &task, const QStringList &points);
    void showChoice(int n, const QImage &photo); // n: 1..3
    void clearChoice();                          // "0": none chosen yet
    QSize pictureBox() const;

private:
    QLabel *m_choice;         // "Label101" (preparation), "Label61" (answer)
    QLabel *m_photo;          // "BigPhoto17", "BigPhoto16"
    QLabel *m_task;           // "Task3Text1pic", "Task3TextRec"
    QLabel *m_points[5] = {}; // "Task3Item1pic1".., "Task3ItemRec1"..
};
