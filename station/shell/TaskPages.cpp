// The countdown page (3) and the task pages (11..19, 21, 22), and how a
// variant and an exam profile fill them.
#include "MainUi.h"

#include "ExamEngine.h"
#include "ExamProfile.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace shellui;

void MainWindow::buildTaskPages()
{
    // ---- 3: countdown
    {
        QVBoxLayout *v = ui->pageLayout[PageCountdown];
        v->addStretch(1);
        auto *a = textLabel(QStringLiteral("Be ready for the test in"), 48);
        a->setAlignment(Qt::AlignCenter);
        v->addWidget(a);
        // reads out the seconds left as they change
        ui->Label13 = named(new QLabel(QStringLiteral("05")), "Label13");
        ui->Label13->setAccessibleDescription(QStringLiteral("Секунд до начала"));
        QFont f = ui->Label13->font();
        f.setPixelSize(96);
        ui->Label13->setFont(f);
        ui->Label13->setFrameShape(QFrame::Box);
        ui->Label13->setAlignment(Qt::AlignCenter);
        ui->Label13->setFixedSize(180, 130);
        v->addWidget(ui->Label13, 0, Qt::AlignHCenter);
        auto *c = textLabel(QStringLiteral("seconds"), 48);
        c->setAlignment(Qt::AlignCenter);
        v->addWidget(c);
        // a remark on the answer just ended; the exam goes on regardless
        ui->speechWarning = named(textLabel(QString(), 16, true), "SpeechWarning");
        ui->speechWarning->setAlignment(Qt::AlignCenter);
        ui->speechWarning->setWordWrap(true);
        ui->speechWarning->setStyleSheet(QStringLiteral("color: #b00000;"));
        ui->speechWarning->hide();
        v->addWidget(ui->speechWarning);
        v->addStretch(1);
    }

    // status line of an exam page
    auto statusLine = [this](QVBoxLayout *v, int p, bool rec, const char *gaugeName) {
        auto *h = new QHBoxLayout;
        if (rec) {
            auto *g = named(new QProgressBar, gaugeName, QStringLiteral("Уровень микрофона"));
            g->setOrientation(Qt::Vertical);
            g->setRange(0, 100);
            g->setValue(0);
            g->setTextVisible(false);
            g->setFixedSize(14, 36);
            QPalette gp = g->palette();
            gp.setColor(QPalette::Highlight, QColor(0, 160, 0));
            g->setPalette(gp);
            h->addWidget(g);
            ui->levelGauge[p] = g;
            auto *mic = new QLabel;
            mic->setAccessibleName(QStringLiteral("Микрофон"));
            mic->setPixmap(style()->standardIcon(QStyle::SP_MediaVolume).pixmap(20, 20));
            h->addWidget(mic);
        }
        auto *word = textLabel(rec ? QStringLiteral("Recording") : QStringLiteral("Preparation"), 14);
        word->setWordWrap(false);
        QPalette gp = word->palette();
        gp.setColor(QPalette::WindowText, Qt::gray);
        word->setPalette(gp);
        h->addWidget(word);
        auto *bar = named(new QProgressBar, qPrintable(QStringLiteral("ProgressBar%1").arg(p)),
                          QStringLiteral("Ход этапа"));
        bar->setTextVisible(false);
        bar->setRange(0, 90);
        bar->setValue(0);
        QPalette bp = bar->palette();
        bp.setColor(QPalette::Highlight, QColor(128, 0, 0));
        bar->setPalette(bp);
        h->addWidget(bar, 1);
        // reads out the time left as it changes
        auto *t = named(new QLabel(QStringLiteral("00:00")), qPrintable(QStringLiteral("TimeLabel%1").arg(p)));
        t->setAccessibleDescription(QStringLiteral("Оставшееся время"));
        QFont tf = t->font();
        tf.setPixelSize(16);
        t->setFont(tf);
        t->setPalette(gp);
        h->addWidget(t);
        ui->time[p] = t;
        ui->bar[p] = bar;
        if (rec) {
            // remarks on the answer being recorded go here
            auto *note = named(textLabel(QString(), 13), qPrintable(QStringLiteral("StatusNote%1").arg(p)));
            ui->statusNote[p] = note;
            v->addWidget(note);
        }
        v->addLayout(h);
    };
    auto endAnswer = [this](QVBoxLayout *v, int p) {
        auto *b = new QPushButton(QStringLiteral("End Answer"));
        named(b, qPrintable(QStringLiteral("EndAnswer%1").arg(p)), b->text());
        v->addWidget(b, 0, Qt::AlignRight);
        ui->endAnswer[p] = b;
        connect(b, &QPushButton::clicked, this, [this, p] { EndAnswerClick(p); });
    };
    auto bold = [](const char *name) {
        auto *l = textLabel(QString(), 13, true);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto plain = [](const char *name, int px = 13) {
        auto *l = textLabel(QString(), px);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto badge = [](QVBoxLayout *v, const char *n) {
        auto *l = textLabel(QString::fromLatin1(n), 28, true);
        l->setFrameShape(QFrame::Box);
        l->setFixedSize(40, 40);
        l->setAlignment(Qt::AlignCenter);
        v->addWidget(l);
    };
    auto items = [](QVBoxLayout *v, QLabel **out, const QString &prefix, QLabel **markers = nullptr) {
        for (int i = 0; i < 5; ++i) {
            auto *h = new QHBoxLayout;
            // the bullet of the station's face (Tahoma has no "●": that
            // one would load a fallback face just for the markers)
            auto *marker = new QLabel(QStringLiteral("•"));
            marker->setAccessibleName(QStringLiteral("Пункт %1").arg(i + 1));
            if (markers)
                markers[i] = marker;
            h->addWidget(marker);
            out[i] = textLabel(QString(), 13);
            out[i]->setObjectName(prefix + QString::number(i + 1));
            h->addWidget(out[i], 1);
            v->addLayout(h);
        }
    };
    const QString t3sentence =
        QStringLiteral("You have to talk continuosly, starting with \"I've chosen photo number...\".");

    // ---- 11, 12: task 1
    for (int k = 0; k < 2; ++k) {
        const int p = k == 0 ? PageTask1Prep : PageTask1Rec;
        QVBoxLayout *v = ui->pageLayout[p];
        ui->task1Text[k] = bold(k == 0 ? "Task1TextPrep" : "Task1TextRec");
        ui->readingText[k] = plain(k == 0 ? "ReadingTextPrep" : "ReadingTextRec", k == 0 ? 14 : 17);
        v->addWidget(ui->task1Text[k]);
        v->addWidget(ui->readingText[k], 1);
        if (k == 1)
            endAnswer(v, p);
        statusLine(v, p, k == 1, "Gauge3");
    }
    // ---- 13: task 2 preparation
    {
        QVBoxLayout *v = ui->pageLayout[PageTask2Prep];
        ui->task2Text = bold("Task2Text");
        v->addWidget(ui->task2Text);
        auto *h = new QHBoxLayout;
        auto *qv = new QVBoxLayout;
        for (int i = 0; i < 5; ++i) {
            ui->questionLine[i] = textLabel(QStringLiteral("%1)").arg(i + 1), 14);
            ui->questionLine[i]->setObjectName(QStringLiteral("Question%1").arg(i + 1));
            qv->addWidget(ui->questionLine[i]);
        }
        qv->addStretch(1);
        h->addLayout(qv, 1);
        ui->adPic[0] = pictureLabel("Image2Prep", QSize(300, 260), QStringLiteral("Изображение к заданию 2"));
        h->addWidget(ui->adPic[0]);
        v->addLayout(h, 1);
        ui->task2Note = named(textLabel(QStringLiteral("You have 20 seconds to ask each question."), 14, true),
                              "Task2Note");
        v->addWidget(ui->task2Note);
        statusLine(v, PageTask2Prep, false, nullptr);
    }
    // ---- 14: task 2 answer
    {
        QVBoxLayout *v = ui->pageLayout[PageTask2Rec];
        badge(v, "2");
        auto *h = new QHBoxLayout;
        auto *qv = new QVBoxLayout;
        ui->Label48 = named(new QLabel(QStringLiteral("Question 1.")), "Label48");
        QFont f = ui->Label48->font();
        f.setPixelSize(24);
        f.setBold(true);
        ui->Label48->setFont(f);
        ui->Label49 = named(new QLabel, "Label49");
        ui->Label49->setWordWrap(true);
        QFont f2 = ui->Label49->font();
        f2.setPixelSize(18);
        ui->Label49->setFont(f2);
        qv->addWidget(ui->Label48);
        qv->addWidget(ui->Label49);
        qv->addStretch(1);
        h->addLayout(qv, 1);
        ui->adPic[1] = pictureLabel("Image2Rec", QSize(300, 260), QStringLiteral("Изображение к заданию 2"));
        h->addWidget(ui->adPic[1]);
        v->addLayout(h, 1);
        statusLine(v, PageTask2Rec, true, "Gauge7");
    }
    // ---- 15: task 3 preparation with photo choice
    {
        QVBoxLayout *v = ui->pageLayout[PageTask3Prep];
        ui->task3Text[0] = bold("Task3TextPrep");
        v->addWidget(ui->task3Text[0]);
        items(v, ui->task3Item[0], QStringLiteral("Task3ItemPrep"));
        auto *h = new QHBoxLayout;
        for (int i = 0; i < 3; ++i) {
            auto *col = new QVBoxLayout;
            ui->photo15[i] = pictureLabel(qPrintable(QStringLiteral("Photo15_%1").arg(i + 1)), QSize(200, 140),
                                         QStringLiteral("Фотография %1").arg(i + 1));
            col->addWidget(ui->photo15[i]);
            auto *b = new QPushButton(QStringLiteral("Photo %1").arg(i + 1));
            named(b, qPrintable(QStringLiteral("ButtonPhoto%1").arg(i + 1)), b->text());
            col->addWidget(b);
            connect(b, &QPushButton::clicked, this, [this, i] { PhotoClick(i + 1); });
            h->addLayout(col);
        }
        v->addLayout(h);
        v->addWidget(textLabel(t3sentence, 13, true));
        statusLine(v, PageTask3Prep, false, nullptr);
    }
    // ---- 16: task 3 answer with the chosen photo; 17: preparation after the choice
    for (int k = 0; k < 2; ++k) {
        const int p = k == 0 ? PageTask3Rec : PageT3Prep1pic;
        QVBoxLayout *v = ui->pageLayout[p];
        auto *h = new QHBoxLayout;
        auto *left = new QVBoxLayout;
        badge(left, "3");
        QLabel *cap = named(new QLabel(QStringLiteral("0")), k == 0 ? "Label61" : "Label101");
        cap->setAccessibleDescription(QStringLiteral("Выбранная фотография"));
        QFont cf = cap->font();
        cf.setPixelSize(18);
        cf.setBold(true);
        cap->setFont(cf);
        left->addWidget(cap);
        QLabel *big = pictureLabel(k == 0 ? "BigPhoto16" : "BigPhoto17", QSize(330, 250),
                                   QStringLiteral("Выбранная фотография"));
        left->addWidget(big);
        left->addStretch(1);
        h->addLayout(left);
        auto *right = new QVBoxLayout;
        ui->task3Text[k == 0 ? 1 : 2] = bold(k == 0 ? "Task3TextRec" : "Task3Text1pic");
        right->addWidget(ui->task3Text[k == 0 ? 1 : 2]);
        items(right, ui->task3Item[k == 0 ? 1 : 2], k == 0 ? QStringLiteral("Task3ItemRec") : QStringLiteral("Task3Item1pic"));
        right->addWidget(textLabel(t3sentence, 13, true));
        right->addStretch(1);
        h->addLayout(right, 1);
        v->addLayout(h, 1);
        if (k == 0) {
            ui->Label61 = cap;
            ui->bigPic16 = big;
            endAnswer(v, p);
            statusLine(v, p, true, "Gauge9");
        } else {
            ui->Label101 = cap;
            ui->bigPic17 = big;
            statusLine(v, p, false, nullptr);
        }
    }
    // ---- 18: task 3 answer with all three photos
    {
        QVBoxLayout *v = ui->pageLayout[PageT3RecFullPic];
        ui->task3Text[3] = bold("Task3TextFull");
        v->addWidget(ui->task3Text[3]);
        items(v, ui->task3Item[3], QStringLiteral("Task3ItemFull"));
        auto *h = new QHBoxLayout;
        for (int i = 0; i < 3; ++i) {
            ui->photo18[i] = pictureLabel(qPrintable(QStringLiteral("Photo18_%1").arg(i + 1)), QSize(200, 140),
                                         QStringLiteral("Фотография %1").arg(i + 1));
            h->addWidget(ui->photo18[i]);
        }
        v->addLayout(h);
        v->addWidget(textLabel(t3sentence, 13, true));
        endAnswer(v, PageT3RecFullPic);
        statusLine(v, PageT3RecFullPic, true, "Gauge15");
    }
    // ---- 19, 21: task 4
    auto task4Page = [&](int p, int k) {
        QVBoxLayout *v = ui->pageLayout[p];
        ui->task4Text[k] = bold(k == 0 ? "Task4TextPrep" : "Task4TextRec");
        v->addWidget(ui->task4Text[k]);
        items(v, ui->task4Item[k], k == 0 ? QStringLiteral("Task4ItemPrep") : QStringLiteral("Task4ItemRec"),
              ui->task4Marker[k]);
        ui->task4Note[k] = textLabel(QStringLiteral("You will speak for not more than 2 minutes (12-15 sentences). "
                                                    "You have to talk continuously."), 13, true);
        ui->task4Note[k]->setObjectName(k == 0 ? QStringLiteral("Task4NotePrep") : QStringLiteral("Task4NoteRec"));
        v->addWidget(ui->task4Note[k]);
        // each photo right under its caption; the room the plan leaves
        // stays below them
        v->addSpacing(6);
        auto *h = new QHBoxLayout;
        for (int i = 0; i < 2; ++i) {
            auto *col = new QVBoxLayout;
            col->addWidget(textLabel(QStringLiteral("Photo %1").arg(i + 1), 14, true), 0, Qt::AlignHCenter);
            ui->photo4[k][i] = pictureLabel(qPrintable(QStringLiteral("Photo%1_%2").arg(p).arg(i + 1)),
                                            QSize(230, 150), QStringLiteral("Фотография %1").arg(i + 1));
            col->addWidget(ui->photo4[k][i], 0, Qt::AlignHCenter);
            h->addLayout(col);
        }
        v->addLayout(h);
        v->addStretch(1);
        if (k == 1)
            endAnswer(v, p);
        statusLine(v, p, k == 1, "Gauge12");
    };
    task4Page(PageTask4Prep, 0);
    task4Page(PageTask4Rec, 1);

    // ---- 22: the interview (task 3 from 2022): one question at a time
    {
        QVBoxLayout *v = ui->pageLayout[PageInterview];
        badge(v, "3");
        ui->interviewText = bold("InterviewText");
        v->addWidget(ui->interviewText);
        ui->interviewHeading = named(new QLabel, "InterviewHeading");
        QFont f = ui->interviewHeading->font();
        f.setPixelSize(24);
        f.setBold(true);
        ui->interviewHeading->setFont(f);
        v->addWidget(ui->interviewHeading);
        ui->interviewQuestion = named(new QLabel, "InterviewQuestion");
        ui->interviewQuestion->setWordWrap(true);
        QFont f2 = ui->interviewQuestion->font();
        f2.setPixelSize(18);
        ui->interviewQuestion->setFont(f2);
        v->addWidget(ui->interviewQuestion);
        v->addStretch(1);
        ui->interviewNote = named(textLabel(Profile2022().task(3).speakingNote, 14, true), "InterviewNote");
        v->addWidget(ui->interviewNote);
        statusLine(v, PageInterview, true, "Gauge22");
    }
}

void MainWindow::setHeaderForTask(int task)
{
    const ExamTaskInfo &t = m_exam->profile().task(task);
    m_headerTitle->setText(t.header);
    m_preparationTime->setText(t.preparationHeader);
    m_answerTime->setText(t.answerHeader);
}

void MainWindow::applyVariant(const ExamVariant &v)
{
    for (int k = 0; k < 2; ++k) {
        ui->task1Text[k]->setText(v.Task1Text);
        ui->readingText[k]->setText(v.ReadingText);
    }
    ui->task2Text->setText(v.Task2Text);
    for (int i = 0; i < 5; ++i)
        ui->questionLine[i]->setText(QStringLiteral("%1)").arg(i + 1) + v.Task2Questions.value(i));
    for (QLabel *l : ui->task3Text)
        l->setText(v.Task3Text);
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 5; ++i)
            ui->task3Item[k][i]->setText(v.Task3Items.value(i));
    for (int k = 0; k < 2; ++k) {
        ui->task4Text[k]->setText(v.Task4Text);
        for (int i = 0; i < 5; ++i)
            ui->task4Item[k][i]->setText(v.Task4Items.value(i));
    }
    ui->interviewText->setText(v.Task3Text);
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
    for (QLabel *l : ui->adPic)
        set(l, pictures[0]);
    for (int i = 0; i < 3; ++i) {
        const QImage &photo = pictures[1 + i];
        if (photo.isNull())
            continue;
        // kept for the chosen photo's big page, without the unused alpha
        // byte of the decoded form (a quarter less through the exam; the
        // page's pixmap comes out the same)
        ui->photos3[i] = photo.convertToFormat(QImage::Format_RGB888);
        set(ui->photo15[i], photo);
        set(ui->photo18[i], photo);
    }
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 2; ++i)
            set(ui->photo4[k][i], pictures[4 + i]);
}

QSize MainWindow::pictureBox(int k) const
{
    const_cast<MainWindow *>(this)->buildOtherPages(); // the picture labels are on them
    QSize box;
    const auto take = [&box](const QLabel *l) { box = box.expandedTo(pictureArea(l->size())); };
    if (k == 1) {
        for (const QLabel *l : ui->adPic)
            take(l);
    } else if (k >= 2 && k <= 4) {
        take(ui->photo15[k - 2]);
        take(ui->photo18[k - 2]);
        take(ui->bigPic16);
        take(ui->bigPic17);
    } else if (k >= 5 && k <= 6) {
        for (int p = 0; p < 2; ++p)
            take(ui->photo4[p][k - 5]);
    }
    return box;
}

// What differs between formats on the shared task pages: how many
// questions and plan points they list and the line under them.
void MainWindow::applyProfileToTaskPages(const ExamProfile &profile)
{
    const ExamTaskInfo &t2 = profile.task(2);
    for (int i = 0; i < 5; ++i)
        ui->questionLine[i]->setVisible(i < t2.planPoints);
    ui->task2Note->setText(t2.speakingNote);
    const ExamTaskInfo &t4 = profile.task(4);
    for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < 5; ++i) {
            ui->task4Item[k][i]->setVisible(i < t4.planPoints);
            ui->task4Marker[k][i]->setVisible(i < t4.planPoints);
        }
        ui->task4Note[k]->setText(t4.speakingNote);
    }
    for (const ExamPhase &p : profile.phases)
        if (p.screen == ExamScreen::Interview)
            ui->interviewNote->setText(profile.task(p.task).speakingNote);
}
