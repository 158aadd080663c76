#include "ReadingCheckJob.h"

#include <QMetaObject>
#include <QPointer>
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
    if (!m_worker.joinable())
        return;
    // A run that is still loading its model reaches no check point for a
    // while. It holds nothing of this job, so it is left to end on its own
    // and leaving the page never waits for it.
    if (isRunning())
        m_worker.detach();
    else
        m_worker.join();
}

bool ReadingCheckJob::start(const QString &text, const QString &wavPath)
{
    if (isRunning() || !m_factory)
        return false;
    if (m_worker.joinable())
        m_worker.join();
    m_shared = std::make_shared<Shared>();
    m_shared->running = true;
    QPointer<ReadingCheckJob> self(this);
    auto shared = m_shared;
    auto factory = m_factory;
    m_worker = std::thread([self, shared, factory, text, wavPath] {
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
        shared->running = false;
        if (shared->cancel)
            return;
        // Delivered only to the job that is still waiting for this run.
        QMetaObject::invokeMethod(
            self, [self, shared, report] {
                if (self && !shared->cancel && self->m_shared == shared)
                    emit self->finished(report);
            },
            Qt::QueuedConnection);
    });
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
