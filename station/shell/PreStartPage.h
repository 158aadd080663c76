#pragma once
// The page before the exam: "Start Test" and the exam format it starts.

#include <QWidget>

class QLabel;

class PreStartPage : public QWidget {
    Q_OBJECT
public:
    PreStartPage();
    void showFormat(const QString &text);

signals:
    void startRequested();

private:
    QLabel *m_format = nullptr;
};
