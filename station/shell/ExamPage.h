#pragma once
// What every page of the timed exam has: the page's column of content and
// its status line at the foot. The pages of the tasks derive from it; the
// window draws the exam's clock on them through these methods.

#include "ExamStatusLine.h"

#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

class ExamPage : public QWidget {
    Q_OBJECT
public:
    // The same page kind shows the preparation and the answer of its task.
    enum class Stage { Preparation, Answer };

    int index() const { return m_index; }
    // A stage of this length (seconds) begins on the page.
    void startStage(int length, bool endAnswerOffered);
    void setTimeLeft(int remaining, int elapsed);
    // The level gauge's name on an answer page, empty on a preparation page.
    QString levelGaugeName() const;
    // The line for remarks on the answer being recorded; null on a
    // preparation page.
    QLabel *statusNote() const;

signals:
    void endAnswerRequested();

protected:
    ExamPage(int index, QWidget *parent);
    QVBoxLayout *column() const { return m_column; }
    // The foot goes last, under the page's content.
    void addStatusLine(bool answer, bool endAnswer, const char *gaugeName);

    // texts of the task pages
    static QLabel *boldText(const char *name);
    static QLabel *plainText(const char *name, int px = 13);
    // the task's number in a box
    static void addBadge(QVBoxLayout *v, const char *number);
    // five points, each after its bullet (the bullets: markers, when given)
    static void addItems(QVBoxLayout *v, QLabel **items, const QString &prefix, QLabel **markers = nullptr);
    // the opening the answer on the photos of task 3 starts with
    static QString photoTaskSentence();

private:
    int m_index;
    QVBoxLayout *m_column;
    ExamStatusLine *m_status = nullptr;
};
