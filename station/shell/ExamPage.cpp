#include "ExamPage.h"

#include "ShellWidgets.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace shellui;

ExamPage::ExamPage(int index, QWidget *parent)
    : QWidget(parent), m_index(index), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(kPageMargins);
}

void ExamPage::addStatusLine(bool answer, bool endAnswer, const char *gaugeName)
{
    m_status = new ExamStatusLine(this, m_column, {m_index, answer, endAnswer, gaugeName});
    connect(m_status, &ExamStatusLine::endAnswerRequested, this, &ExamPage::endAnswerRequested);
}

void ExamPage::startStage(int length, bool endAnswerOffered)
{
    m_status->startStage(length, endAnswerOffered);
}

void ExamPage::setTimeLeft(int remaining, int elapsed)
{
    m_status->setTimeLeft(remaining, elapsed);
}

QString ExamPage::levelGaugeName() const
{
    return m_status->levelGaugeName();
}

QLabel *ExamPage::statusNote() const
{
    return m_status->note();
}

QLabel *ExamPage::boldText(const char *name)
{
    auto *l = textLabel(QString(), 13, true);
    l->setObjectName(QLatin1String(name));
    return l;
}

QLabel *ExamPage::plainText(const char *name, int px)
{
    auto *l = textLabel(QString(), px);
    l->setObjectName(QLatin1String(name));
    return l;
}

void ExamPage::addBadge(QVBoxLayout *v, const char *number)
{
    auto *l = textLabel(QString::fromLatin1(number), 28, true);
    l->setFrameShape(QFrame::Box);
    l->setFixedSize(40, 40);
    l->setAlignment(Qt::AlignCenter);
    v->addWidget(l);
}

void ExamPage::addItems(QVBoxLayout *v, QLabel **items, const QString &prefix, QLabel **markers)
{
    for (int i = 0; i < 5; ++i) {
        auto *h = new QHBoxLayout;
        // the bullet of the station's face (Tahoma has no "●": that
        // one would load a fallback face just for the markers)
        auto *marker = new QLabel(QStringLiteral("•"));
        marker->setAccessibleName(QStringLiteral("Пункт %1").arg(i + 1));
        if (markers)
            markers[i] = marker;
        h->addWidget(marker);
        items[i] = textLabel(QString(), 13);
        items[i]->setObjectName(prefix + QString::number(i + 1));
        h->addWidget(items[i], 1);
        v->addLayout(h);
    }
}

QString ExamPage::photoTaskSentence()
{
    return QStringLiteral("You have to talk continuosly, starting with \"I've chosen photo number...\".");
}
