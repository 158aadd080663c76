#pragma once
// Task 3, answering with all three photos in view.

#include "ExamPage.h"
#include "ShellWidgets.h"

class AllPhotosPage : public ExamPage {
    Q_OBJECT
public:
    explicit AllPhotosPage(int index, QWidget *parent = nullptr);

    void setTask(const QString &task, const QStringList &points);
    void setPhoto(int i, const QImage &photo, shellui::PictureSetter &set); // i: 0..2
    QSize pictureBox(int i) const;

private:
    QLabel *m_task;           // "Task3TextFull"
    QLabel *m_points[5] = {}; // "Task3ItemFull1".."5"
    QLabel *m_photos[3] = {}; // "Photo18_1".."3"
};
