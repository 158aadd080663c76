// The countdown page (3) and the task pages (11..19, 21, 22) of the window,
// and how a variant and an exam profile fill them.
#include "MainUi.h"
#include "StationHeader.h"

#include "AdvertTaskPage.h"
#include "AllPhotosPage.h"
#include "ChosenPhotoPage.h"
#include "CountdownPage.h"
#include "ExamEngine.h"
#include "ExamProfile.h"
#include "InterviewPage.h"
#include "PhotoChoicePage.h"
#include "ReadingTaskPage.h"
#include "TwoPhotosPage.h"

using namespace shellui;

QWidget *MainWindow::makeTaskPage(int index)
{
    using Stage = ExamPage::Stage;
    ExamPage *page = nullptr;
    switch (index) {
    case PageCountdown:
        return ui->countdown = new CountdownPage;
    case PageTask1Prep:
        page = ui->reading[0] = new ReadingTaskPage(index, Stage::Preparation);
        break;
    case PageTask1Rec:
        page = ui->reading[1] = new ReadingTaskPage(index, Stage::Answer);
        break;
    case PageTask2Prep:
        page = ui->advert[0] = new AdvertTaskPage(index, Stage::Preparation);
        break;
    case PageTask2Rec:
        page = ui->advert[1] = new AdvertTaskPage(index, Stage::Answer);
        break;
    case PageTask3Prep:
        page = ui->photoChoice = new PhotoChoicePage(index);
        connect(ui->photoChoice, &PhotoChoicePage::photoChosen, this, &MainWindow::choosePhoto);
        break;
    case PageTask3Rec:
        page = ui->chosenAnswer = new ChosenPhotoPage(index, Stage::Answer);
        break;
    case PageT3Prep1pic:
        page = ui->chosenPrep = new ChosenPhotoPage(index, Stage::Preparation);
        break;
    case PageT3RecFullPic:
        page = ui->allPhotos = new AllPhotosPage(index);
        break;
    case PageTask4Prep:
        page = ui->twoPhotos[0] = new TwoPhotosPage(index, Stage::Preparation);
        break;
    case PageTask4Rec:
        page = ui->twoPhotos[1] = new TwoPhotosPage(index, Stage::Answer);
        break;
    case PageInterview:
        page = ui->interview = new InterviewPage(index);
        break;
    default:
        return nullptr;
    }
    connect(page, &ExamPage::endAnswerRequested, this, [this, index] { endAnswer(index); });
    return page;
}

ExamPage *MainWindow::examPage(int index) const
{
    return qobject_cast<ExamPage *>(page(index));
}

void MainWindow::setHeaderForTask(int task)
{
    const ExamTaskInfo &t = m_exam->profile().task(task);
    ui->header->setTitle(t.header);
    ui->header->setTimes(t.preparationHeader, t.answerHeader);
}

void MainWindow::applyVariant(const ExamVariant &v)
{
    for (ReadingTaskPage *p : ui->reading)
        p->setTask(v.Task1Text, v.ReadingText);
    ui->advert[0]->setTask(v.Task2Text, v.Task2Questions);
    ui->photoChoice->setTask(v.Task3Text, v.Task3Items);
    ui->chosenAnswer->setTask(v.Task3Text, v.Task3Items);
    ui->chosenPrep->setTask(v.Task3Text, v.Task3Items);
    ui->allPhotos->setTask(v.Task3Text, v.Task3Items);
    for (TwoPhotosPage *p : ui->twoPhotos)
        p->setTask(v.Task4Text, v.Task4Items);
    ui->interview->setTask(v.Task3Text);
    ui->interviewQuestions = v.InterviewQuestions;
    ui->interviewHasAudio.clear();
    for (int i = 0; i < 5; ++i)
        ui->interviewHasAudio << !v.InterviewAudio.value(i).isEmpty();

    m_pendingPictures = v.pendingPictures;
    if (m_pendingPictures) {
        // The pictures are first needed after the countdown; they come in
        // while it runs, and its end waits for whatever is still missing.
        const std::weak_ptr<PendingPictures> pending = m_pendingPictures;
        m_pendingPictures->whenDone(this, [this, pending] {
            if (!pending.expired() && pending.lock() == m_pendingPictures)
                takePendingPictures();
        });
        return;
    }
    const QImage pictures[6] = {v.Task2Picture,   v.Task3Photos[0], v.Task3Photos[1],
                                v.Task3Photos[2], v.Task4Photos[0], v.Task4Photos[1]};
    applyPictures(pictures);
}

void MainWindow::applyPictures(const QImage (&pictures)[6])
{
    PictureSetter set;
    for (AdvertTaskPage *p : ui->advert)
        p->setPicture(pictures[0], set);
    for (int i = 0; i < 3; ++i) {
        const QImage &photo = pictures[1 + i];
        if (photo.isNull())
            continue;
        // kept for the chosen photo's big page, without the unused alpha
        // byte of the decoded form (a quarter less through the exam; the
        // page's pixmap comes out the same)
        ui->task3Photos[i] = photo.convertToFormat(QImage::Format_RGB888);
        ui->photoChoice->setPhoto(i, photo, set);
        ui->allPhotos->setPhoto(i, photo, set);
    }
    for (TwoPhotosPage *p : ui->twoPhotos)
        for (int i = 0; i < 2; ++i)
            p->setPhoto(i, pictures[4 + i], set);
}

QSize MainWindow::pictureBox(int k) const
{
    const_cast<MainWindow *>(this)->buildOtherPages(); // the picture labels are on them
    QSize box;
    if (k == 1) {
        for (const AdvertTaskPage *p : ui->advert)
            box = box.expandedTo(p->pictureBox());
    } else if (k >= 2 && k <= 4) {
        box = box.expandedTo(ui->photoChoice->pictureBox(k - 2))
                  .expandedTo(ui->allPhotos->pictureBox(k - 2))
                  .expandedTo(ui->chosenAnswer->pictureBox())
                  .expandedTo(ui->chosenPrep->pictureBox());
    } else if (k >= 5 && k <= 6) {
        for (const TwoPhotosPage *p : ui->twoPhotos)
            box = box.expandedTo(p->pictureBox(k - 5));
    }
    return box;
}

// What differs between formats on the shared task pages: how many
// questions and plan points they list and the line under them.
void MainWindow::applyProfileToTaskPages(const ExamProfile &profile)
{
    const ExamTaskInfo &t2 = profile.task(2);
    ui->advert[0]->setPointCount(t2.planPoints);
    ui->advert[0]->setNote(t2.speakingNote);
    const ExamTaskInfo &t4 = profile.task(4);
    for (TwoPhotosPage *p : ui->twoPhotos) {
        p->setPointCount(t4.planPoints);
        p->setNote(t4.speakingNote);
    }
    for (const ExamPhase &p : profile.phases)
        if (p.screen == ExamScreen::Interview)
            ui->interview->setNote(profile.task(p.task).speakingNote);
}
