#pragma once
// The finish page's line on the reading-aloud check of answer 1: its
// progress, then its figures, and the button to the text with the words
// not heard marked. Hidden while no check runs.

#include <QWidget>

class QLabel;
class QPushButton;

class ReadingCheckPanel : public QWidget {
    Q_OBJECT
public:
    ReadingCheckPanel();
    void showLine(const QString &text); // progress or figures
    void showTextButton();
    // empty and hidden
    void clear();

signals:
    void textRequested();

private:
    QLabel *m_line = nullptr;
    QPushButton *m_textButton = nullptr;
};
