#pragma once
// The main window's controls, shared by the files that build its page
// groups (StartPages.cpp, TaskPages.cpp, FinishPage.cpp) and by the exam
// view (ExamView.cpp). Private to the shell library.

#include "Main.h"
#include "ShellWidgets.h"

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
class CountdownPage;
class ReadingTaskPage;
class AdvertTaskPage;
class PhotoChoicePage;
class ChosenPhotoPage;
class AllPhotosPage;
class TwoPhotosPage;
class InterviewPage;
class QVBoxLayout;
class QHBoxLayout;

struct MainWindow::Ui {
    QTemporaryDir *tmpDir = nullptr;
    QFrame *Panel1 = nullptr;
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

    // the countdown, task and interview pages (TaskPages.cpp)
    CountdownPage *countdown = nullptr;
    ReadingTaskPage *reading[2] = {}; // task 1: preparation, answer
    AdvertTaskPage *advert[2] = {};   // task 2
    PhotoChoicePage *photoChoice = nullptr;
    ChosenPhotoPage *chosenPrep = nullptr, *chosenAnswer = nullptr;
    AllPhotosPage *allPhotos = nullptr;
    TwoPhotosPage *twoPhotos[2] = {}; // task 4
    InterviewPage *interview = nullptr;
    QImage task3Photos[3]; // for the chosen photo's big pages
    QStringList interviewQuestions;
    QList<bool> interviewHasAudio;

    // finish page
    QLabel *finishLine = nullptr, *finishTitle = nullptr;
    QLabel *answerFigures[4] = {};        // compact figures of each answer
    QLabel *bundleLine = nullptr;         // where the bundle was saved
    QWidget *readingPanel = nullptr;      // the reading-aloud check of answer 1
    QLabel *readingLine = nullptr;
    QPushButton *readingTextButton = nullptr;
};
