#pragma once
// The finish page: the answers' rows (the playback panel's, or their
// lengths until it comes), what each answer held, the reading check of
// answer 1, where the bundle went, "Сохранить для учителя…" and "Завершить".

#include <QWidget>

class QLabel;
class ReadingCheckPanel;

class FinishPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnswers = 4;

    FinishPage();
    // The playback panel's rows take the place of the lengths; rows that
    // bring the page's heading and closing line hide the page's own.
    void setAnswerRowsPanel(QWidget *panel);
    // Answer i (0..3): its length in its row, its figures in a short line.
    void showAnswerLength(int i, const QString &text);
    void showAnswerFigures(int i, const QString &text, const QString &spoken);
    void clearAnswerFigures(int from = 0); // the figures of answers from..3
    ReadingCheckPanel *readingCheck() const { return m_readingCheck; }
    // The line beside the buttons: where the bundle was saved, or a problem.
    void showBundleLine(const QString &text);

signals:
    void saveBundleRequested();
    void endRequested(); // "Завершить"
    void readingTextRequested();

private:
    QLabel *m_title = nullptr;
    QWidget *m_rowsArea = nullptr;
    QWidget *m_lengthRows = nullptr; // until the playback panel comes
    QLabel *m_figures[kAnswers] = {};
    ReadingCheckPanel *m_readingCheck = nullptr;
    QLabel *m_playbackLine = nullptr;
    QLabel *m_bundleLine = nullptr;
};
