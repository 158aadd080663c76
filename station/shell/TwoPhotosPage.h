#pragma once
// Task 4: the plan of the answer over the two photos side by side, to
// prepare and to answer.

#include "ExamPage.h"
#include "ShellWidgets.h"

class TwoPhotosPage : public ExamPage {
    Q_OBJECT
public:
    TwoPhotosPage(int index, Stage stage, QWidget *parent = nullptr);

    void setTask(const QString &task, const QStringList &points);
    void setPointCount(int count); // the plan's points listed, of five
    void setNote(const QString &note);
    void setPhoto(int i, const QImage &photo, shellui::PictureSetter &set); // i: 0..1
    QSize pictureBox(int i) const;

private:
    QLabel *m_task;           // "Task4TextPrep", "Task4TextRec"
    QLabel *m_points[5] = {}; // "Task4ItemPrep1".., "Task4ItemRec1"..
    QLabel *m_bullets[5] = {};
    QLabel *m_note;           // "Task4NotePrep", "Task4NoteRec"
    QLabel *m_photos[2] = {}; // "Photo19_1", "Photo21_1", ...
};
