#include "CountdownPage.h"

#include "ShellWidgets.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace shellui;

CountdownPage::CountdownPage(QWidget *parent) : QWidget(parent)
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(kPageMargins);
    v->addStretch(1);
    auto *a = textLabel(QStringLiteral("Be ready for the test in"), 48);
    a->setAlignment(Qt::AlignCenter);
    v->addWidget(a);
    // reads out the seconds left as they change
    m_secondsLeft = named(new QLabel(QStringLiteral("05")), "Label13");
    m_secondsLeft->setAccessibleDescription(QStringLiteral("Секунд до начала"));
    QFont f = m_secondsLeft->font();
    f.setPixelSize(96);
    m_secondsLeft->setFont(f);
    m_secondsLeft->setFrameShape(QFrame::Box);
    m_secondsLeft->setAlignment(Qt::AlignCenter);
    m_secondsLeft->setFixedSize(180, 130);
    v->addWidget(m_secondsLeft, 0, Qt::AlignHCenter);
    auto *c = textLabel(QStringLiteral("seconds"), 48);
    c->setAlignment(Qt::AlignCenter);
    v->addWidget(c);
    // a remark on the answer just ended; the exam goes on regardless
    m_speechWarning = named(textLabel(QString(), 16, true), "SpeechWarning");
    m_speechWarning->setAlignment(Qt::AlignCenter);
    m_speechWarning->setWordWrap(true);
    m_speechWarning->setStyleSheet(QStringLiteral("color: #b00000;"));
    m_speechWarning->hide();
    v->addWidget(m_speechWarning);
    v->addStretch(1);
}

void CountdownPage::setSecondsLeft(int seconds)
{
    m_secondsLeft->setText(QStringLiteral("%1").arg(seconds, 2, 10, QLatin1Char('0')));
}

void CountdownPage::setSpeechWarning(const QString &text)
{
    m_speechWarning->setText(text);
    m_speechWarning->setAccessibleName(text);
}

void CountdownPage::setSpeechWarningShown(bool shown)
{
    m_speechWarning->setVisible(shown);
}
