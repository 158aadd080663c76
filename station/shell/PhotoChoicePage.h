#pragma once
// Task 3, preparing: the three photos, each with its button to choose it.

#include "ExamPage.h"
#include "ShellWidgets.h"

class PhotoChoicePage : public ExamPage {
    Q_OBJECT
public:
    explicit PhotoChoicePage(int index, QWidget *parent = nullptr);

    void setTask(const QString &task, const QStringList &points);
    void setPhoto(int i, const QImage &photo, shellui::PictureSetter &set); // i: 0..2
    QSize pictureBox(int i) const;

signals:
    void photoChosen(int n); // 1..3

private:
    QLabel *m_task;           // "Task3TextPrep"
    QLabel *m_points[5] = {}; // "Task3ItemPrep1".."5"
    QLabel *m_photos[3] = {}; // "Photo15_1".."3"
};
