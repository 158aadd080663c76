#pragma once

#include "ReadingAnalysis.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>

namespace vemlo::reading {

// Runs the reading check of one recording on a worker thread of the lowest
// priority, so that it may run beside an exam: the exam clock and the
// recorder always come first. progress() and finished() arrive on the
// thread the job lives in. cancel(), or destroying the job, stops the
// analysis at its next check point; a cancelled job does not emit finished().
class ReadingCheckJob : public QObject {
    Q_OBJECT
public:
    using AlignerFactory = std::function<std::unique_ptr<WordAligner>()>;

    // `factory` makes the recogniser on the worker thread (SphinxAligner
    // for PocketSphinx).
    explicit ReadingCheckJob(AlignerFactory factory, QObject *parent = nullptr);
    ~ReadingCheckJob() override; // cancels; never waits for a worker still running

    // Starts the check; false when one is already running or there is no
    // recogniser factory.
    bool start(const QString &text, const QString &wavPath);
    void cancel();
    // From start() until finished() has been emitted, or the worker has
    // seen the cancel.
    bool isRunning() const;

signals:
    void progress(int percent);
    void finished(const vemlo::reading::ReadingReport &report);

private:
    struct Shared;
    AlignerFactory m_factory;
    std::shared_ptr<Shared> m_shared;
    QPointer<QThread> m_worker; // deletes itself once its run has ended
};

} // namespace vemlo::reading

Q_DECLARE_METATYPE(vemlo::reading::ReadingReport)
