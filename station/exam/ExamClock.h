#pragma once
// The exam's clock: one tick per exam second. The engine only counts ticks;
// where they come from is the clock's business, so a test can run a whole
// exam by hand in a few milliseconds.

#include <QElapsedTimer>
#include <QObject>

class QTimer;

class ExamClock : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts (or restarts) the ticks; the first comes one tick from now.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void ticked();
};

// Real time. Every tick is set for the next whole tick counted from start(),
// so a late timer message never pushes the rest of the exam back.
class TimerExamClock : public ExamClock {
    Q_OBJECT
public:
    // tickMs <= 0: the tick of VEMLO_TICK_MS (default 1000 ms).
    explicit TimerExamClock(int tickMs = 0, QObject *parent = nullptr);
    void start() override;
    void stop() override;
    bool isActive() const override;

    int tickMs() const { return m_tickMs; }
    QTimer *timer() const { return m_timer; }
    // VEMLO_TICK_MS when set to a positive number, else 1000.
    static int defaultTickMs();

private:
    void fire();
    void arm();
    QTimer *m_timer;
    QElapsedTimer m_anchor;
    qint64 m_tickNo = 0;
    int m_tickMs;
};

// Ticks only when told: for tests and for anything that replays an exam.
class ManualExamClock : public ExamClock {
    Q_OBJECT
public:
    using ExamClock::ExamClock;
    void start() override
    {
        m_active = true;
        ++m_starts;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    // One tick; false when the clock is not running.
    bool tick()
    {
        if (!m_active)
            return false;
        emit ticked();
        return true;
    }
    int starts() const { return m_starts; } // how often the schedule was anchored

private:
    bool m_active = false;
    int m_starts = 0;
};
