#pragma once
// The foot of an exam page: "End Answer" where the page offers it, a line
// for remarks on the answer and, in one row, the microphone's level gauge
// (answer pages), the stage's word, the stage's progress and the time left.
// Its controls go straight into the page's own layout, so the page lays out
// and reads out as one column.

#include <QObject>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;

class ExamStatusLine : public QObject {
    Q_OBJECT
public:
    struct Shape {
        int page = 0;                    // the page's index, in the controls' names
        bool answer = false;             // recording: level gauge and note line
        bool endAnswer = false;          // "End Answer" over the line
        const char *gaugeName = nullptr; // the level gauge's name (answer pages)
    };
    ExamStatusLine(QWidget *page, QVBoxLayout *into, const Shape &shape);

    // A stage of this length (seconds) begins; "End Answer" as offered.
    void startStage(int length, bool endAnswerOffered);
    void setTimeLeft(int remaining, int elapsed);
    QString levelGaugeName() const; // empty on a preparation page
    QLabel *note() const { return m_note; }

signals:
    void endAnswerRequested();

private:
    QPushButton *m_endAnswer = nullptr;
    QProgressBar *m_levelGauge = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_timeLeft = nullptr;
    QLabel *m_note = nullptr;
};
