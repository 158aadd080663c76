#pragma once
// The white band over the pages: the page's title and, during an exam, the
// clock picture with the task's preparation and answer times.

#include <QFrame>

class QLabel;
class QPixmap;

class StationHeader : public QFrame {
    Q_OBJECT
public:
    explicit StationHeader(QWidget *parent = nullptr);

    void setTitle(const QString &text);
    QString title() const;
    // "Preparation 01:30", "Answer 01:30" of the task under way.
    void setTimes(const QString &preparation, const QString &answer);
    // The clock and the times show during an exam only.
    void showExamClock(bool shown);
    void setClockPicture(const QPixmap &picture);

    // the labels themselves, as tests and screen readers see them
    QLabel *titleLabel() const { return m_title; }
    QLabel *clockLabel() const { return m_clock; }
    QLabel *preparationLabel() const { return m_preparation; }
    QLabel *answerLabel() const { return m_answer; }

private:
    QLabel *m_title;       // Label118
    QLabel *m_clock;       // Image33
    QLabel *m_preparation; // Label119
    QLabel *m_answer;      // Label120
};
