#include "ExamEngine.h"

#include "ExamClock.h"

ExamEngine::ExamEngine(ExamClock *clock, QObject *parent) : QObject(parent)
{
    setClock(clock);
}

ExamEngine::~ExamEngine() = default;

void ExamEngine::setClock(ExamClock *clock)
{
    if (isRunning() || !clock || clock == m_clock)
        return;
    delete m_clock;
    m_clock = clock;
    m_clock->setParent(this);
    connect(m_clock, &ExamClock::ticked, this, &ExamEngine::onTick);
}

const ExamPhase &ExamEngine::phase() const
{
    static const ExamPhase none;
    return m_phase >= 0 && m_phase < m_profile.phases.size() ? m_profile.phases[m_phase] : none;
}

ExamScreen ExamEngine::screen() const
{
    const ExamPhase &p = phase();
    return m_photo != 0 && p.photoScreen != ExamScreen::None ? p.photoScreen : p.screen;
}

void ExamEngine::start(const ExamProfile &profile)
{
    if (isRunning() || profile.phases.isEmpty())
        return;
    m_profile = profile;
    m_started = false;
    m_photo = 0;
    m_question = 0;
    m_recordingFile.clear();
    m_clock->start();
    beginCountdown(0);
}

void ExamEngine::beginCountdown(int phaseIndex)
{
    m_stage = Stage::Countdown;
    m_phase = phaseIndex;
    m_countdown = m_profile.countdown;
    const int task = phase().task;
    emit countdownStarted(phaseNumber());
    if (phaseIndex == 0 || m_profile.phases[phaseIndex - 1].task != task)
        emit taskChanged(task);
}

void ExamEngine::onTick()
{
    if (m_stage == Stage::Countdown)
        countdownTick();
    else if (m_stage == Stage::Phase)
        phaseTick();
}

void ExamEngine::countdownTick()
{
    const int s = m_countdown;
    if (s == 3 && !phase().countdownPrompt.isEmpty())
        emit promptRequested(phase().countdownPrompt);
    if (s > 0) {
        m_countdown = s - 1;
        emit countdownChanged(m_countdown);
    } else {
        beginPhase();
    }
}

void ExamEngine::beginPhase()
{
    ++m_epoch;
    const ExamPhase &p = phase();
    m_stage = Stage::Phase;
    m_remaining = p.length;
    m_elapsed = 0;
    m_nextCue = 0;
    m_listenUntil = -1;
    m_listening = false;
    const bool first = !m_started;
    m_started = true;
    emit phaseStarted(phaseNumber());
    if (first)
        emit started();
    if (!p.startPrompt.isEmpty())
        emit promptRequested(p.startPrompt);
    if (p.startsMelody)
        emit melodyRequested();
    if (!p.cues.isEmpty() && p.cueAt(0) == 0)
        fireCue(0);
    if (!p.recording.isEmpty()) {
        m_recordingFile = p.recording;
        emit recordingStartRequested(p.recording);
    }
}

void ExamEngine::fireCue(int i)
{
    const ExamPhase &p = phase();
    const ExamCue &c = p.cues[i];
    m_nextCue = i + 1;
    m_question = c.question;
    emit questionChanged(c.question);
    if (c.variantAudio)
        emit questionAudioRequested(c.question);
    else if (!c.sound.isEmpty())
        emit promptRequested(c.sound);
    if (c.listen > 0) {
        m_listenUntil = m_elapsed + c.listen;
        m_listening = true;
        emit listeningChanged(true);
    }
}

void ExamEngine::phaseTick()
{
    const ExamPhase &p = phase();
    if (m_remaining > 0)
        --m_remaining;
    ++m_elapsed;
    emit remainingChanged(m_remaining, m_elapsed);
    if (m_listening && m_elapsed >= m_listenUntil) {
        m_listening = false;
        emit listeningChanged(false);
    }
    if (m_elapsed < p.length && m_nextCue < p.cues.size() && p.cueAt(m_nextCue) == m_elapsed)
        fireCue(m_nextCue);
    if (m_elapsed >= p.length)
        endPhase(true);
}

void ExamEngine::stopRecording()
{
    if (m_recordingFile.isEmpty())
        return;
    const QString file = m_recordingFile;
    m_recordingFile.clear();
    emit recordingStopRequested(file);
    emit answerFinished(phase().task, file);
}

void ExamEngine::endPhase(bool onTime)
{
    ++m_epoch;
    if (m_listening) {
        m_listening = false;
        emit listeningChanged(false);
    }
    if (isLastPhase()) {
        finish(onTime);
        return;
    }
    stopRecording();
    beginCountdown(m_phase + 1);
}

void ExamEngine::finish(bool onTime)
{
    stopRecording();
    m_clock->stop();
    m_stage = Stage::Finished;
    m_started = false;
    emit finished(onTime);
}

bool ExamEngine::endAnswer(int epochWhenAsked)
{
    // a Yes given after the phase ended on its own changes nothing
    if (epochWhenAsked != m_epoch || !canEndAnswer())
        return false;
    // the countdown after an early end runs its full ticks from this moment
    if (!isLastPhase())
        m_clock->start();
    endPhase(false);
    return true;
}

bool ExamEngine::choosePhoto(int n)
{
    if (n < 1 || n > 3 || m_stage != Stage::Phase || !phase().photoChoice || m_photo != 0)
        return false;
    m_photo = n;
    emit photoChosen(n);
    emit screenChanged(screen());
    return true;
}

void ExamEngine::cancel()
{
    if (!isRunning())
        return;
    m_clock->stop();
    ++m_epoch;
    if (!m_recordingFile.isEmpty()) {
        const QString file = m_recordingFile;
        m_recordingFile.clear();
        emit recordingStopRequested(file);
    }
    m_stage = Stage::Idle;
    m_started = false;
}
