#pragma once
// The main window's controls, shared by the files that build its page
// groups (StartPages.cpp, TaskPages.cpp, FinishPage.cpp) and by the exam
// view (ExamView.cpp). Private to the shell library.

#include "Main.h"

#include <QFrame>
#include <QHash>
#include <QPixmap>
#include <QImage>
#include <QLabel>
#include <QSize>
#include <QString>
#include <QStyle>
#include <QToolButton>

class QTemporaryDir;
class QVBoxLayout;
class QHBoxLayout;

struct MainWindow::Ui {
    QTemporaryDir *tmpDir = nullptr;
    QFrame *header = nullptr; // "Panel1": the title and the clock over the pages
    QWidget *pages[PageCount] = {};
    QVBoxLayout *pageLayout[PageCount] = {};
    QWidget *soundArea = nullptr, *melodyArea = nullptr, *rowsArea = nullptr;
    QWidget *soundPlaceholder = nullptr, *melodyPlaceholder = nullptr, *rowsPlaceholder = nullptr;
    QRadioButton *radio[4] = {};

    // start page and wizard
    QLabel *formatLabel = nullptr;        // exam format of the chosen variant
    QLabel *preStartFormat = nullptr;     // the same before "Start Test"
    QList<QLabel *> instrLines[6];        // lines of instruction pages 4..9
    // The start page's tool button icons, set with the other pages: the
    // style's icon lookup (icon theme, image plug-ins) would come before
    // the first paint. The buttons keep their size without them.
    QList<QPair<QToolButton *, QStyle::StandardPixmap>> startIcons;

    // countdown page
    QLabel *Label13 = nullptr;

    // status line of each exam page: time display, progress bar, level
    // gauge (answer pages) and a line for notes on the answer
    QLabel *time[PageCount] = {};
    QProgressBar *bar[PageCount] = {};
    QProgressBar *levelGauge[PageCount] = {};
    QLabel *statusNote[PageCount] = {};
    QPushButton *endAnswer[PageCount] = {};

    // task pages
    QLabel *task1Text[2] = {}, *readingText[2] = {};
    QLabel *task2Text = nullptr, *questionLine[5] = {}, *Label48 = nullptr, *Label49 = nullptr;
    QLabel *task2Note = nullptr;
    QLabel *adPic[2] = {};
    QLabel *task3Text[4] = {}, *task3Item[4][5] = {};
    QLabel *photo15[3] = {}, *photo18[3] = {}, *bigPic17 = nullptr, *bigPic16 = nullptr;
    QLabel *Label101 = nullptr, *Label61 = nullptr;
    QLabel *task4Text[2] = {}, *task4Item[2][5] = {}, *photo4[2][2] = {};
    QLabel *task4Note[2] = {};
    QLabel *task4Marker[2][5] = {};
    QLabel *task2Marker = nullptr;
    QImage photos3[3];

    // interview page
    QLabel *interviewText = nullptr, *interviewHeading = nullptr, *interviewQuestion = nullptr;
    QLabel *interviewNote = nullptr;
    QStringList interviewQuestions;
    QList<bool> interviewHasAudio;

    // finish page
    QLabel *finishLine = nullptr, *finishTitle = nullptr;
    QLabel *answerFigures[4] = {};        // compact figures of each answer
    QLabel *bundleLine = nullptr;         // where the bundle was saved
    QWidget *readingPanel = nullptr;      // the reading-aloud check of answer 1
    QLabel *readingLine = nullptr;
    QPushButton *readingTextButton = nullptr;
    QLabel *speechWarning = nullptr;      // countdown page: the last answer was silent or clipped
};

namespace shellui {

// objectName (the designer name) and, when given, the accessible name
template <typename W> W *named(W *w, const char *objectName, const QString &access = QString())
{
    w->setObjectName(QLatin1String(objectName));
    if (!access.isEmpty())
        w->setAccessibleName(access);
    return w;
}

QLabel *textLabel(const QString &text, int px = 0, bool bold = false, bool underline = false);
// A framed picture; what: what it shows, as a screen reader says it.
QLabel *pictureLabel(const char *name, QSize size, const QString &what);
// A null image leaves the picture as it was.
void setPicture(QLabel *l, const QImage &img);
// The frame of a picture label takes one pixel each side.
QSize pictureArea(QSize label);

// Pictures for several labels: one pixmap per picture and label size, shared
// by every label of that size.
class PictureSetter {
public:
    void operator()(QLabel *l, const QImage &img);

private:
    QHash<QPair<qint64, QSize>, QPixmap> m_made;
};
QPushButton *addButton(QLayout *l, const char *name, const QString &text);

inline constexpr const char *kNextText = "Далее >>";
inline constexpr const char *kBackText = "<< Назад";

} // namespace shellui
