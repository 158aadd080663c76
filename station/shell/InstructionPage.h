#pragma once
// One of the six wizard pages before the exam that say what comes: a
// picture, the lines of the text (the exam format's), "Далее >>".

#include <QList>
#include <QWidget>

class QLabel;

class InstructionPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCount = 6;
    // number: 0 the first page (no heading) .. kCount - 1 the closing page
    // (one line more, the last in italics); pageIndex names the page's
    // controls, caption is the page's, for its picture's name.
    InstructionPage(int number, int pageIndex, const QString &caption);
    // The text, a line a label; the labels past its end are hidden.
    void showLines(const QStringList &lines);

signals:
    void nextRequested();

private:
    QList<QLabel *> m_lines;
};
