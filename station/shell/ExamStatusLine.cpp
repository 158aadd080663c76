#include "ExamStatusLine.h"

#include "ExamProfile.h"
#include "ShellWidgets.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace shellui;

ExamStatusLine::ExamStatusLine(QWidget *page, QVBoxLayout *v, const Shape &shape) : QObject(page)
{
    const int p = shape.page;
    if (shape.endAnswer) {
        m_endAnswer = new QPushButton(QStringLiteral("End Answer"));
        named(m_endAnswer, qPrintable(QStringLiteral("EndAnswer%1").arg(p)), m_endAnswer->text());
        v->addWidget(m_endAnswer, 0, Qt::AlignRight);
        connect(m_endAnswer, &QPushButton::clicked, this, &ExamStatusLine::endAnswerRequested);
    }
    auto *h = new QHBoxLayout;
    if (shape.answer) {
        auto *g = named(new QProgressBar, shape.gaugeName, QStringLiteral("Уровень микрофона"));
        g->setOrientation(Qt::Vertical);
        g->setRange(0, 100);
        g->setValue(0);
        g->setTextVisible(false);
        g->setFixedSize(14, 36);
        QPalette gp = g->palette();
        gp.setColor(QPalette::Highlight, QColor(0, 160, 0));
        g->setPalette(gp);
        h->addWidget(g);
        m_levelGauge = g;
        auto *mic = new QLabel;
        mic->setAccessibleName(QStringLiteral("Микрофон"));
        mic->setPixmap(page->style()->standardIcon(QStyle::SP_MediaVolume).pixmap(20, 20));
        h->addWidget(mic);
    }
    auto *word = textLabel(shape.answer ? QStringLiteral("Recording") : QStringLiteral("Preparation"), 14);
    word->setWordWrap(false);
    QPalette gp = word->palette();
    gp.setColor(QPalette::WindowText, Qt::gray);
    word->setPalette(gp);
    h->addWidget(word);
    m_progress = named(new QProgressBar, qPrintable(QStringLiteral("ProgressBar%1").arg(p)),
                       QStringLiteral("Ход этапа"));
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 90);
    m_progress->setValue(0);
    QPalette bp = m_progress->palette();
    bp.setColor(QPalette::Highlight, QColor(128, 0, 0));
    m_progress->setPalette(bp);
    h->addWidget(m_progress, 1);
    // reads out the time left as it changes
    m_timeLeft = named(new QLabel(QStringLiteral("00:00")), qPrintable(QStringLiteral("TimeLabel%1").arg(p)));
    m_timeLeft->setAccessibleDescription(QStringLiteral("Оставшееся время"));
    QFont tf = m_timeLeft->font();
    tf.setPixelSize(16);
    m_timeLeft->setFont(tf);
    m_timeLeft->setPalette(gp);
    h->addWidget(m_timeLeft);
    if (shape.answer) {
        // remarks on the answer being recorded go here
        m_note = named(textLabel(QString(), 13), qPrintable(QStringLiteral("StatusNote%1").arg(p)));
        v->addWidget(m_note);
    }
    v->addLayout(h);
}

void ExamStatusLine::startStage(int length, bool endAnswerOffered)
{
    m_timeLeft->setText(FormatMmSs(length));
    m_progress->setRange(0, length);
    m_progress->setValue(0);
    if (m_endAnswer)
        m_endAnswer->setVisible(endAnswerOffered);
}

void ExamStatusLine::setTimeLeft(int remaining, int elapsed)
{
    m_timeLeft->setText(FormatMmSs(remaining));
    m_progress->setValue(elapsed);
}

QString ExamStatusLine::levelGaugeName() const
{
    return m_levelGauge ? m_levelGauge->objectName() : QString();
}
