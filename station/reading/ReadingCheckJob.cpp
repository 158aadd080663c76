#include "ReadingCheckJob.h"

#include <QMetaObject>
#include <QThread>
#include <atomic>

namespace vemlo::reading {

struct ReadingCheckJob::Shared {
    std::atomic_bool cancel{false};
    std::atomic_bool running{false};
};

ReadingCheckJob::ReadingCheckJob(AlignerFactory factory, QObject *parent)
    : QObject(parent)
    , m_factory(std::move(factory))
{
    qRegisterMetaType<ReadingReport>();
}

ReadingCheckJob::~ReadingCheckJob()
{
    cancel();
    // A run that is still loading its model reaches no check point for a
    // while. It holds nothing of this job, so it is left to end on its own
    // and leaving the page never waits for it.
    if (m_worker && !isRunning())
        m_worker->wait();
}

bool ReadingCheckJob::start(const QString &text, const QString &wavPath)
{
    if (isRunning() || !m_factory)
        return false;
    if (m_worker)
        m_worker->wait(); // its run has ended already
    m_shared = std::make_shared<Shared>();
    m_shared->running = true;
    QPointer<ReadingCheckJob> self(this);
    auto shared = m_shared;
    auto factory = m_factory;
    m_worker = QThread::create([self, shared, factory, text, wavPath] {
        int lastPercent = -1;
        std::unique_ptr<WordAligner> aligner = factory();
        const ReadingReport report = analyseReadingFile(
            text, wavPath, *aligner, &shared->cancel, [&](double fraction) {
                const int percent = int(fraction * 100);
                if (percent == lastPercent || shared->cancel)
                    return;
                lastPercent = percent;
                QMetaObject::invokeMethod(
                    self, [self, shared, percent] {
                        if (self && !shared->cancel && self->m_shared == shared)
                            emit self->progress(percent);
                    },
                    Qt::QueuedConnection);
            });
        if (shared->cancel) {
            shared->running = false;
            return;
        }
        // Delivered only to the job that is still waiting for this run; the
        // job runs until its result is delivered.
        QMetaObject::invokeMethod(
            self,
            [self, shared, report] {
                shared->running = false;
                if (self && !shared->cancel && self->m_shared == shared)
                    emit self->finished(report);
            },
            Qt::QueuedConnection);
    });
    connect(m_worker, &QThread::finished, m_worker, &QObject::deleteLater);
    // IdlePriority is the one level below the normal one that Linux keeps
    // for ordinary threads (SCHED_IDLE); the others all map to the normal one.
    m_worker->start(QThread::IdlePriority);
    return true;
}

void ReadingCheckJob::cancel()
{
    if (m_shared)
        m_shared->cancel = true;
}

bool ReadingCheckJob::isRunning() const
{
    return m_shared && m_shared->running;
}

} // namespace vemlo::reading
