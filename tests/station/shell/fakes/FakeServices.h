#pragma once
// Fakes of the services the main window works through. Each writes what it
// is asked to the station's log the way the tests read it; a test changes
// one answer by setting the matching member.

#include "Main.h"
#include "WidgetDialogs.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <stdexcept>

// The boxes are answered by the test and written down ("caption|text");
// realBoxes: the window's own boxes (the test answers them on screen).
class FakeDialogs final : public StationDialogs {
public:
    QStringList &log;
    QStringList errors;
    QStringList questions;
    QStringList infos;
    std::function<bool()> answer = [] { return true; }; // reply to a question box
    bool realBoxes = false;
    // the bundle's file dialogs are cancelled unless a test answers them
    std::function<QString(const QString &suggested)> saveFile;
    std::function<QString()> folder;
    std::function<bool(const QUrl &)> open; // default: the desktop's program

    explicit FakeDialogs(QStringList &logTo) : log(logTo) {}

    bool ask(QWidget *parent, const QString &title, const QString &text) override
    {
        if (realBoxes)
            return m_real.ask(parent, title, text);
        questions << title + QLatin1Char('|') + text;
        return answer();
    }
    bool confirmExam(QWidget *parent, const QString &text) override
    {
        if (realBoxes)
            return m_real.confirmExam(parent, text);
        return ask(parent, QStringLiteral("Confirm"), text);
    }
    void dismissExamConfirm() override { m_real.dismissExamConfirm(); }
    void error(QWidget *, const QString &title, const QString &text) override
    {
        errors << title + QLatin1Char('|') + text;
    }
    void info(QWidget *parent, const QString &title, const QString &text) override
    {
        if (realBoxes)
            return m_real.info(parent, title, text);
        infos << text;
    }
    QString chooseSaveFile(QWidget *, const QString &, const QString &suggested) override
    {
        if (saveFile)
            return saveFile(suggested);
        log << QStringLiteral("save-dialog");
        return QString();
    }
    QString chooseFolder(QWidget *, const QString &, const QString &) override
    {
        if (folder)
            return folder();
        log << QStringLiteral("folder-dialog");
        return QString();
    }
    bool openUrl(const QUrl &url) override { return open ? open(url) : m_real.openUrl(url); }

private:
    WidgetDialogs m_real;
};

// The sound page: devices found and the meter started unless a test says
// otherwise; `failed` is the sound side's flag of a failed set-up.
class FakeSound final : public SoundService {
public:
    bool failed = false;
    std::function<void()> onClear;
    // false: the devices are missing (the sound side told why); may raise
    // `failed` and still go on, as a missing microphone does
    std::function<bool()> onInit;
    std::function<void()> onMeterStart; // throws std::exception to fail
    std::function<void()> onMeterStop;
    std::function<void()> onSoundCheck;

    void clearDeviceLists() override
    {
        if (onClear)
            onClear();
    }
    bool initSoundDevices() override
    {
        failed = false;
        const bool ok = onInit ? onInit() : true;
        if (!ok)
            failed = true;
        return ok;
    }
    void startLevelMeter() override
    {
        if (onMeterStart)
            onMeterStart();
    }
    void stopLevelMeter() override
    {
        if (onMeterStop)
            onMeterStop();
    }
    void showSoundCheck() override
    {
        if (onSoundCheck)
            onSoundCheck();
    }
    bool soundFailed() const override { return failed; }
};

// The answers: "rec:<file>" (a small file is written) and "stop"; the
// lengths come from `lengths` by answer number (< 0: cannot be opened).
class FakeRecording final : public AnswerRecording {
public:
    QStringList &log;
    QList<qint64> lengths = {5900, 60000, 65000, 119999};
    std::function<void(const QString &file)> onStart;  // instead of the small file
    std::function<qint64(const QString &file)> length; // instead of `lengths`
    // instead of "no figures at once"
    std::function<void(const QString &, QObject *, std::function<void(std::optional<speech::AnswerFigures>)>)>
        onMeasure;

    explicit FakeRecording(QStringList &logTo) : log(logTo) {}

    void start(const QString &wavFile) override
    {
        if (onStart) {
            onStart(wavFile);
            return;
        }
        log << QStringLiteral("rec:") + QFileInfo(wavFile).fileName();
        QFile f(wavFile);
        if (f.open(QIODevice::WriteOnly))
            f.write("RIFF");
    }
    void stop() override { log << QStringLiteral("stop"); }
    void measure(const QString &wavFile, QObject *context,
                 std::function<void(std::optional<speech::AnswerFigures>)> done) override
    {
        if (onMeasure)
            onMeasure(wavFile, context, std::move(done));
        else
            done(std::nullopt);
    }
    qint64 lengthMs(const QString &wavFile) override
    {
        if (length)
            return length(wavFile);
        const int n = QFileInfo(wavFile).baseName().right(1).toInt();
        const qint64 ms = lengths.value(n - 1, -1);
        if (ms < 0)
            throw std::runtime_error("Open Failed");
        return ms;
    }
};

// Prompts ("prompt:<relative name>", "wrong root" when it is neither the
// installation's nor the scratch folder) and the melody ("melody:<file>",
// "melody-stop"); the shared player plays while a melody started.
class FakeAudio final : public ExamAudio {
public:
    QStringList &log;
    MainWindow *window = nullptr;
    bool melodyPlays = true;
    bool playing = false;
    std::function<bool()> playingIs; // instead of `playing`
    std::function<void()> onStopPreview;

    explicit FakeAudio(QStringList &logTo) : log(logTo) {}

    void playPrompt(const QString &rootDir, const QString &relativeName) override
    {
        log << QStringLiteral("prompt:") + relativeName;
        // prompts come from the installation, interview questions from the
        // variant through the scratch folder
        if (rootDir != window->state().rootDir() && rootDir != window->state().tmp())
            log << QStringLiteral("wrong root");
    }
    bool startMelody(const QString &mp3File) override
    {
        log << QStringLiteral("melody:") + QDir(window->state().rootDir()).relativeFilePath(mp3File);
        playing = melodyPlays;
        return melodyPlays;
    }
    void stopMelody() override
    {
        log << QStringLiteral("melody-stop");
        playing = false;
    }
    bool musicPlaying() const override { return playingIs ? playingIs() : playing; }
    void stopPreview() override
    {
        playing = false;
        if (onStopPreview)
            onStopPreview();
    }
    // the melody page's own radio buttons "RadioButton1".."RadioButton3"
    int melodyChoice() const override
    {
        for (int i = 1; i <= 3; ++i)
            if (auto *b = window->findChild<QAbstractButton *>(QStringLiteral("RadioButton%1").arg(i)))
                if (b->isChecked())
                    return i;
        return 0;
    }
    void stopAnswerPlayback() override { playing = false; }
    void stopPlaybackTimers() override { log << QStringLiteral("playback-timers-stop"); }
    void prepareAnswerRows() override {}
};

// One pack for every variant name ("find:<name>"); loading gives the
// sample variant ("load:<pack>|tmp") or throws.
class FakeVariants final : public VariantStore {
public:
    QStringList &log;
    MainWindow *window = nullptr;
    QString dataDir;
    QStringList packList;
    std::optional<QString> packRel = QStringLiteral("Variants\\EGE\\Pack1\\1.vrfp"); // nullopt: in no pack
    bool variantThrows = false;
    std::function<ExamVariant()> variant;           // the variant loaded
    std::function<int(const QString &name)> format; // default: 0
    std::function<void()> onCompact;
    std::function<void(const QString &caption)> onViewer;

    explicit FakeVariants(QStringList &logTo) : log(logTo) {}

    QStringList packs() const override { return packList; }
    std::optional<QString> findVariantFile(const QString &variantName) override
    {
        log << QStringLiteral("find:") + variantName;
        return packRel;
    }
    int variantFormat(const QString &variantName) override { return format ? format(variantName) : 0; }
    ExamVariant loadVariant(const QString &packFile, const QString &scratchDir) override
    {
        log << QStringLiteral("load:") + QDir(dataDir).relativeFilePath(packFile) + QLatin1Char('|')
                   + (scratchDir == window->state().tmp() ? QStringLiteral("tmp") : scratchDir);
        if (variantThrows)
            throw std::runtime_error("Файл варианта повреждён");
        return variant();
    }
    void closePackList() override
    {
        packList.clear();
        if (onCompact && QFileInfo::exists(dataDir + QStringLiteral("Variants.ini")))
            onCompact();
    }
    void showViewer(const QString &variantCaption) override
    {
        if (onViewer)
            onViewer(variantCaption);
    }
};

// Loading fills nothing: the window is enabled and the surname focused at
// once, unless a test loads otherwise.
class FakeContent final : public ContentSync {
public:
    MainWindow *window = nullptr;
    bool automatic = true; // the start-up checks for updates
    std::function<void()> onPrefill;
    std::function<void()> onLoading;
    std::function<void(bool automatic)> onCheck;
    std::function<void()> onNetDialog;

    void prefillNetDialog() override
    {
        if (onPrefill)
            onPrefill();
    }
    void startLoading() override
    {
        if (onLoading) {
            onLoading();
            return;
        }
        window->setEnabled(true);
        window->surnameEdit()->setFocus();
    }
    void checkUpdates(bool automaticCheck) override
    {
        if (onCheck)
            onCheck(automaticCheck);
    }
    bool autoUpdateCheck() const override { return automatic; }
    void showNetDialog() override
    {
        if (onNetDialog)
            onNetDialog();
    }
};

class FakeHelp final : public StationHelp {
public:
    std::function<void()> onMenu;
    void showHelpMenu(const QPoint &) override
    {
        if (onMenu)
            onMenu();
    }
};

// No reading check unless a test gives a recogniser; a bundle is not saved
// unless a test saves it.
class FakeAttempts final : public AttemptKeeping {
public:
    AlignerFactory aligner;
    std::function<bool(const QString &, const QString &, QString *)> save;

    AlignerFactory readingAligner() const override { return aligner; }
    bool saveBundle(const QString &recordFolder, const QString &zipPath, QString *error) override
    {
        return save && save(recordFolder, zipPath, error);
    }
};
