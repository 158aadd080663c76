#include "ExamClock.h"

#include <QTimer>

TimerExamClock::TimerExamClock(int tickMs, QObject *parent)
    : ExamClock(parent), m_timer(new QTimer(this)), m_tickMs(tickMs > 0 ? tickMs : defaultTickMs())
{
    m_timer->setObjectName(QStringLiteral("ExamClockTimer"));
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setSingleShot(true);
    m_timer->setInterval(m_tickMs);
    connect(m_timer, &QTimer::timeout, this, &TimerExamClock::fire);
}

int TimerExamClock::defaultTickMs()
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue("VEMLO_TICK_MS", &ok);
    return ok && v > 0 ? v : 1000;
}

void TimerExamClock::start()
{
    m_anchor.start();
    m_tickNo = 0;
    arm();
}

void TimerExamClock::stop()
{
    m_timer->stop();
}

bool TimerExamClock::isActive() const
{
    return m_timer->isActive();
}

void TimerExamClock::arm()
{
    const qint64 due = (m_tickNo + 1) * qint64(m_tickMs) - m_anchor.elapsed();
    m_timer->start(int(qBound<qint64>(0, due, qint64(m_tickMs))));
}

void TimerExamClock::fire()
{
    ++m_tickNo;
    // armed before the tick is handled: a handler that stops or restarts the
    // clock has the last word
    arm();
    emit ticked();
}
