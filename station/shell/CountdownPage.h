#pragma once
// The seconds before a task begins, and under them a remark on the answer
// just ended (silent, clipped); the exam goes on regardless.

#include <QWidget>

class QLabel;

class CountdownPage : public QWidget {
    Q_OBJECT
public:
    explicit CountdownPage(QWidget *parent = nullptr);

    void setSecondsLeft(int seconds); // shown as two digits
    void setSpeechWarning(const QString &text);
    void setSpeechWarningShown(bool shown);

private:
    QLabel *m_secondsLeft;   // "Label13"
    QLabel *m_speechWarning; // "SpeechWarning"
};
