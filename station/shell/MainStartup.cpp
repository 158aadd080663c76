// The window's start-up sequence, once it is on screen and painted, and
// its end: closing during an exam, and what the parts stop at the end.
#include "MainUi.h"

#include "ExamEngine.h"
#include "FileOps.h"
#include "PathRules.h"
#include "Records.h"
#include "StationParts.h"

#include "AnswerRecording.h"
#include "ContentSync.h"
#include "ExamAudio.h"
#include "SoundService.h"
#include "VariantStore.h"

#include <QCloseEvent>
#include <QTimer>
#include <QWindow>

#include <exception>
#include <functional>

namespace {

// Calls back once, right after the window's first paint: the paint follows
// the first expose at once, so a zero timer queued then runs after it. A
// window that is never exposed (started minimised) goes on after a second.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWindow *window, QObject *receiver, std::function<void()> then)
        : QObject(receiver), m_then(std::move(then))
    {
        window->installEventFilter(this);
        QTimer::singleShot(1000, this, [this] { fire(); });
    }

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        if (ev->type() == QEvent::Expose && static_cast<QWindow *>(obj)->isExposed()) {
            obj->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { fire(); });
        }
        return false;
    }

private:
    void fire()
    {
        if (!m_then)
            return;
        const auto then = std::move(m_then);
        m_then = nullptr;
        deleteLater();
        then();
    }
    std::function<void()> m_then;
};

} // namespace

void MainWindow::showEvent(QShowEvent *)
{
    if (m_shown)
        return;
    m_shown = true;
    // the start-up sequence runs once the window is on screen and painted
    if (QWindow *w = windowHandle())
        new FirstPaintWatch(w, this, [this] { runStartup(); });
    else
        QTimer::singleShot(0, this, &MainWindow::runStartup);
}

void MainWindow::runStartup()
{
    buildOtherPages();
    if (!parts()) {
        // the factory has told why; the station stays disabled until it ends
        setEnabled(false);
        emit startupFinished();
        return;
    }
    const StationServices sv = services();
    // 1
    sv.sound.clearDeviceLists();
    // 2 and 3, with their own messages
    if (!sv.sound.initSoundDevices()) {
        emit startupFinished();
        return;
    }
    // 4
    try {
        sv.sound.startLevelMeter();
    } catch (const std::exception &e) {
        errorBox(QString::fromUtf8(kMainCaption), QString::fromUtf8(e.what()));
        emit startupFinished();
        return;
    }
    // 5
    sv.content.prefillNetDialog();
    // 6: the loading window fills the list, enables the window and focuses
    // the surname
    setEnabled(false);
    sv.content.startLoading();
    // 7
    if (sv.content.autoUpdateCheck())
        sv.content.checkUpdates(true);
    emit startupFinished();
}

void MainWindow::closeEvent(QCloseEvent *ev)
{
    // cancel of a running attempt
    if (m_state.startTest()) {
        if (!askBox(QStringLiteral("Подтверждение выхода из программы"),
                    QStringLiteral("Вы действительно хотите отменить тестирование?"))) {
            ev->ignore();
            return;
        }
        // The exam clock keeps running while the box is open: when the exam
        // finished meanwhile, its answers are complete and stay on disk.
        if (m_state.startTest()) {
            m_exam->cancel(); // stops the clock and the answer being recorded
            if (m_state.musicPlay())
                services().audio.stopMelody();
            m_state.setMusicPlay(false);
            m_state.setStartTest(false);
            const QString dir = WithoutTrailingSlash(m_state.recDir());
            // only ever the attempt's own folder inside the records tree
            if (!dir.isEmpty() && dir.startsWith(RecordsRoot(m_state.prDataDir()) + QLatin1Char('/')))
                MyRemoveDir(dir);
        }
    }
    ev->accept();
    shutDown();
}

void MainWindow::shutDown()
{
    if (m_closed)
        return;
    m_closed = true;
    stopReadingCheck();
    m_exam->cancel();
    if (!m_parts)
        return; // nothing was started
    const StationServices sv = m_parts->services();
    sv.sound.stopLevelMeter();
    sv.variants.closePackList();
}
