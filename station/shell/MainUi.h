#pragma once
// The main window's controls, shared by the files that build its page
// groups (StartPages.cpp, TaskPages.cpp, MainFinish.cpp) and by the exam
// view (ExamView.cpp). Private to the shell library.

#include "FinishPage.h"
#include "InstructionPage.h"
#include "Main.h"
#include "ShellWidgets.h"
#include "MelodyPage.h"
#include "PreStartPage.h"
#include "SoundPage.h"
#include "StartPage.h"
#include "StationHeader.h"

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
    StationHeader *header = nullptr;
    QWidget *pages[PageCount] = {};
    QVBoxLayout *pageLayout[PageCount] = {};

    // start page and wizard
    StartPage *startPage = nullptr;
    SoundPage *soundPage = nullptr;
    MelodyPage *melodyPage = nullptr;
    InstructionPage *instructions[InstructionPage::kCount] = {}; // pages 4..9
    PreStartPage *preStart = nullptr;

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

    FinishPage *finishPage = nullptr;
};
