#include "StationParts.h"

#include "FrontRequest.h"
#include "Main.h"
#include "TeacherBundle.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <optional>
#include <stdexcept>

#include "PackStore.h"
#include "VariantFormat.h"
#include "VariantPictures.h"
#include "ViewerForm.h"
#include <QFutureWatcher>

#include "SphinxAligner.h"

#include "AnswerRecorder.h"
#include "AudioErrors.h"
#include "LevelMeter.h"
#include "MediaPlayer.h"
#include "PlaybackPages.h"
#include "SoundPagePanel.h"
#include "SoundSystem.h"
#include "VerSound.h"
#include "WavFile.h"

#include "DownVarPack.h"
#include "LoadingWindow.h"
#include "NetClient.h"
#include "ProxySet.h"
#include "UpdateCheck.h"

#include "HelpMenu.h"
#include <QShortcut>

namespace {

// The pictures of the variant being started, decoding on worker threads
// while the student watches the countdown, each to the size it is shown at.
class DecodingPictures final : public PendingPictures {
public:
    DecodingPictures(const std::array<QByteArray, kVariantPictureCount> &texts, const PictureBoxes &boxes)
        : m_decoding(texts, boxes, VariantPictureDecoding::From::PictureTextInPlace)
    {
    }

    void whenDone(QObject *receiver, std::function<void()> done) override
    {
        auto *watcher = new QFutureWatcher<QImage>(receiver);
        QObject::connect(watcher, &QFutureWatcherBase::finished, receiver, [watcher, done] {
            watcher->deleteLater();
            done();
        });
        watcher->setFuture(m_decoding.future());
    }
    void wait() override { m_decoding.waitForFinished(); }
    QImage picture(int k) override { return m_decoding.picture(k); }
    QString failure() override { return m_decoding.failureMessage(); }

private:
    VariantPictureDecoding m_decoding;
};

ExamVariant ToExamVariant(const VariantContent &c)
{
    ExamVariant v;
    v.Task1Text = c.Task1Text;
    v.ReadingText = c.ReadingText;
    v.Task2Text = c.Task2Text;
    v.Task3Text = c.Task3Text;
    v.Task4Text = c.Task4Text;
    for (int i = 0; i < 5; ++i) {
        v.Task2Questions << c.Task2Questions[i];
        v.Task3Items << c.Task3Items[i];
        v.Task4Items << c.Task4Items[i];
    }
    v.Task2Picture = c.Task2Picture();
    for (int i = 0; i < 3; ++i)
        v.Task3Photos[i] = c.Task3Photo(i + 1);
    for (int i = 0; i < 2; ++i)
        v.Task4Photos[i] = c.Task4Photo(i + 1);
    v.Format = int(c.Format);
    for (int i = 0; i < 5; ++i) {
        v.InterviewQuestions << c.InterviewQuestions[i];
        v.InterviewAudio << c.InterviewAudio[i];
    }
    return v;
}

// The exam format of a pack's variant from its first line alone: a classic
// file carries no marker. 0 when the pack cannot be read.
int PackExamFormat(const QString &packFile)
{
    try {
        const QByteArray bytes = ReadVariantEntry(packFile);
        const qsizetype eol = bytes.indexOf('\n');
        const QByteArray first = bytes.left(eol < 0 ? bytes.size() : eol).trimmed();
        const QByteArray marker(kVariantFormatMarker);
        if (!first.startsWith(marker))
            return int(ExamFormat::Classic);
        bool ok = false;
        const int n = first.mid(marker.size()).trimmed().toInt(&ok);
        return ok ? n : 0;
    } catch (const VariantError &) {
        return 0;
    }
}

// Everything the module builds; destroyed after the main window.
struct Station final : StationParts {
    explicit Station(MainWindow &f) : Form1(&f) {}
    void finishAnswers() override;

    MainWindow *Form1;
    std::unique_ptr<SoundSystem> sound;
    MediaPlayer *player = nullptr; // shared by the sound check, melodies and answers
    AnswerRecorder *answerRecorder = nullptr;
    PromptPlayer *prompts = nullptr;
    PlaybackController *playback = nullptr;
    SoundPagePanel *soundPanel = nullptr;
    LevelMeter *meter = nullptr;
    VariantViewer *viewer = nullptr;
    NetClient *net = nullptr;
    LoadingWindow *loading = nullptr;
    NetworkDialog *netDialog = nullptr;
    UpdateWaitWindow *updateWait = nullptr;
    UpdateCheck *update = nullptr;
    HelpMenu *help = nullptr;
    std::unique_ptr<FrontRequestServer> front;
};

void Station::finishAnswers()
{
    if (playback)
        playback->setAnswerRecorder(nullptr);
    delete answerRecorder;
    answerRecorder = nullptr;
}

void WireNet(Station &st)
{
    MainWindow &f = *st.Form1;
    StationHooks &h = f.hooks();
    st.net = new NetClient(f.settingsFile(), &f);

    LoadingContext lc;
    lc.net = st.net;
    lc.dataDir = f.dataDir();
    lc.mainWindow = &f;
    lc.surnameEdit = f.surnameEdit();
    lc.variantList = f.variantList();
    lc.viewButton = f.viewVariantButton();
    lc.lstPack = &f.lstPack;
    st.loading = new LoadingWindow(lc, &f);
    st.netDialog = new NetworkDialog(f.settingsFile(), &f);
    st.updateWait = new UpdateWaitWindow(&f);

    UpdateContext uc;
    uc.net = st.net;
    uc.settingsFile = f.settingsFile();
    uc.tmpDir = f.tmp;
    uc.waitWindow = st.updateWait;
    uc.AutoVerUpdate = &f.AutoVerUpdate;
    uc.mainWindow = &f;
    uc.closeMainWindow = [&f] { return f.close(); };
    st.update = new UpdateCheck(uc, &f);

    LoadingWindow *loading = st.loading;
    NetworkDialog *netDialog = st.netDialog;
    UpdateCheck *update = st.update;
    h.prefillNetDialog = [netDialog] { netDialog->Prefill(); };
    h.startLoading = [loading] { loading->StartLoading(); };
    h.showNetDialog = [netDialog] { netDialog->ShowFromMainWindow(); };
    // the mode follows AutoVerUpdate, which the check clears after its first run
    h.checkUpdates = [update](bool) { update->checkForUpdates(); };
}

void WireAbout(Station &st)
{
    MainWindow &f = *st.Form1;
    st.help = new HelpMenu(f.PrDataDir, &f);
    HelpMenu *help = st.help;
    f.hooks().showHelpMenu = [help](const QPoint &pos) { help->popup(pos); };
    auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), &f);
    const QString prData = f.PrDataDir;
    QObject::connect(f1, &QShortcut::activated, &f, [prData] { OpenHelpFile(prData); });
}

// The teacher's bundles of the finish page and the start page's records.
void WireBundles(Station &st)
{
    st.Form1->hooks().saveBundle = SaveTeacherBundle;
}

// The reading-aloud check of the finish page: PocketSphinx with the English
// model of the pocketsphinx-en-us package.
void WireReading(Station &st)
{
    st.Form1->hooks().readingAligner = [] { return std::make_unique<vemlo::reading::SphinxAligner>(); };
}

void WireVariants(Station &st)
{
    MainWindow &f = *st.Form1;
    StationHooks &h = f.hooks();
    h.findVariantFile = [&f](const QString &name) { return FindVariantFile(name, f.lstPack, f.dataDir()); };
    h.loadVariant = [&f](const QString &packFile, const QString &scratch) {
        try {
            // texts now; the pictures decode in the background (checked
            // before the first countdown ends)
            std::array<QByteArray, kVariantPictureCount> texts;
            ParseOptions options;
            options.pictureTexts = &texts;
            ExamVariant v = ToExamVariant(LoadVariant(packFile, scratch, options));
            PictureBoxes boxes;
            for (int k = 1; k <= kVariantPictureCount; ++k)
                boxes[size_t(k - 1)] = f.pictureBox(k);
            v.pendingPictures = std::make_shared<DecodingPictures>(texts, boxes);
            return v;
        } catch (const VariantError &e) {
            throw std::runtime_error(e.userMessage().toStdString());
        }
    };
    h.variantFormat = [&f](const QString &name) {
        const QString rel = FindVariantFile(name, f.lstPack, f.dataDir());
        if (rel.isEmpty() || rel == QLatin1String("none"))
            return 0;
        return PackExamFormat(f.dataDir() + QString(rel).replace(QLatin1Char('\\'), QLatin1Char('/')));
    };
    h.compactPackList = [&f] { CompactPackList(f.dataDir()); };
    // Without the loading window the list comes straight from the pack list file.
    h.startLoading = [&f] {
        f.lstPack.clear();
        SetVariantList(f.lstPack, f.dataDir());
        SetListInComboBox(f.variantList(), f.viewVariantButton(), f.dataDir());
        f.setEnabled(true);
        f.surnameEdit()->setFocus();
    };
    // made when first asked for: an exam never opens it
    h.showViewer = [&st, &f](const QString &caption) {
        if (!st.viewer) {
            st.viewer = new VariantViewer(f.dataDir(), f.tmp, &f);
            st.viewer->setWindowFlag(Qt::Window);
        }
        VariantViewer *viewer = st.viewer;
        viewer->setWindowTitle(caption);
        viewer->show();
        viewer->raise();
    };
}

int AnswerNumber(const QString &file)
{
    static const QRegularExpression re(QStringLiteral("Answer(\\d+)\\.wav$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(file);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// What the student is told when an answer cannot be recorded as it should.
void WireRecordingProblems(MainWindow &f, AnswerRecorder &rec, PlaybackController &pc)
{
    QObject::connect(&rec, &AnswerRecorder::writeFailedAt, &f,
                     [&f](const QString &file, const QString &reason, qint64 savedMs) {
        const QString text = QStringLiteral("Не удалось записать ответ %1: %2. Сохранено %3.")
                                 .arg(AnswerNumber(file))
                                 .arg(reason, AnswerRecorder::savedText(savedMs));
        f.showRecordingNote(text);
        f.showRecordingProblem(text);
    });
    QObject::connect(&rec, &AnswerRecorder::microphoneLost, &f, [&f](const QString &file, qint64 savedMs) {
        const QString text = QStringLiteral("Микрофон отключён. Запись ответа %1 остановлена. Сохранено %2.")
                                 .arg(AnswerNumber(file))
                                 .arg(AnswerRecorder::savedText(savedMs));
        f.showRecordingNote(text);
        f.showRecordingProblem(text);
    });
    QObject::connect(&rec, &AnswerRecorder::inputMoved, &f, [&f](const QString &description) {
        f.showRecordingNote(QStringLiteral("Микрофон сменился: запись идёт с устройства «%1».").arg(description));
    });
    QObject::connect(&rec, &AnswerRecorder::recordingChanged, &f, [&f](bool recording) {
        if (recording)
            f.showRecordingNote(QString());
    });
    QObject::connect(&rec, &AnswerRecorder::recordingFinished, &f, [&f, &pc](const QString &file) {
        if (f.PageControl1->currentIndex() != PageFinish)
            return;
        try {
            pc.SetAnswerLength(AnswerNumber(file), GetWaveLength(file));
        } catch (const EAudioError &) {
            // the row keeps the length shown at the finish
        }
    });
}

void WireAudio(Station &st)
{
    MainWindow &f = *st.Form1;
    StationHooks &h = f.hooks();
    st.sound = CreatePulseSoundSystem();
    st.player = new MediaPlayer(&f);
    st.answerRecorder = new AnswerRecorder(&f);
    st.prompts = new PromptPlayer(f.tmp, &f);
    st.playback = new PlaybackController(*st.player, &f);
    st.soundPanel = new SoundPagePanel(*st.sound, f.ErrorSetSound, *st.player, f.tmp);
    f.setSoundPanel(st.soundPanel);
    st.meter = new LevelMeter(*st.sound, f.ErrorSetSound, &f);

    PlaybackController *pc = st.playback;
    pc->setRootDir(f.RootDir);
    pc->setRecDirGetter([&f] { return f.RecDir; });
    pc->setFinishPageInView([&f] { return f.PageControl1->currentIndex() == PageFinish; });
    f.setMelodyPanel(pc->createMelodyPanel(nullptr));
    f.setAnswerRowsPanel(pc->createAnswersPanel(nullptr));

    SoundPagePanel *panel = st.soundPanel;
    LevelMeter *meter = st.meter;
    AnswerRecorder *rec = st.answerRecorder;
    PromptPlayer *prompts = st.prompts;

    QObject::connect(meter, &LevelMeter::levelChanged, &f, [&f](int level) {
        const int page = f.PageControl1->currentIndex();
        const QString own = f.levelGaugeOnPage(page);
        f.showLevel(own.isEmpty() ? LevelMeter::GaugeForPage(page) : own, level);
    });
    h.clearDeviceLists = [panel] {
        panel->micList()->clear();
        panel->outputList()->clear();
    };
    h.initSoundDevices = [panel] { return panel->InitSoundDevices(); };
    h.startLevelMeter = [meter] { meter->VisualSoundMicLevel(); };
    h.stopLevelMeter = [meter] { meter->StopMicLevel(); };
    h.showSoundCheck = [panel] { panel->showSoundCheck(); };
    h.startRecording = [rec](const QString &file) { rec->StartAnswerRecording(file); };
    // Returns at once: the next page shows while the file is completed.
    h.stopRecording = [rec] { rec->StopAnswerRecording(); };
    pc->setAnswerRecorder(rec);
    WireRecordingProblems(f, *rec, *pc);
    // The live figures of an answer are final once its file is complete.
    h.measureAnswer = [rec](const QString &file, QObject *context,
                            std::function<void(std::optional<speech::AnswerFigures>)> done) {
        rec->whenComplete(file, context ? context : rec,
                          [rec, file, done] { done(rec->speechFigures(file)); });
    };
    h.playPrompt = [prompts](const QString &root, const QString &rel) { prompts->PlayPrompt(root, rel); };
    h.startMelody = [pc, &f](const QString &) { return pc->StartExamMelody(f.settingsFile()); };
    h.stopMelody = [pc] { pc->StopExamMelody(); };
    h.isMusicPlaying = [pc] { return pc->MusicPlay(); };
    // An answer still being completed has its length known from the stop;
    // the row is corrected if the file turns out shorter.
    h.waveLengthMs = [rec](const QString &file) {
        const qint64 planned = rec->finalLengthMs(file);
        return planned >= 0 ? planned : GetWaveLength(file);
    };
    h.stopPreview = [pc] { pc->StopPreview(); };
    h.melodyChoice = [pc] { return pc->MusicChoice().toInt(); };
    h.stopAnswerPlayback = [pc] { pc->ResetAnswerRows(); };
    h.stopPlaybackTimers = [pc] {
        pc->positionTimer()->stop();
        pc->melodyLoopTimer()->stop();
    };
}

} // namespace

bool RequestStationFront(const QString &prDataDir)
{
    return RequestFront(FrontRequestSocketPath(prDataDir));
}

StationParts *BuildStationParts(MainWindow &window, const QString &prDataDir)
{
    auto st = std::make_unique<Station>(window);
    // The windows in their order: sound check (made by the sound page on
    // first use), loading window, network dialog, About (made by the help
    // menu on first use), viewer (made on first use), download window.
    WireAudio(*st);
    WireVariants(*st);
    WireNet(*st);
    WireAbout(*st);
    WireReading(*st);
    WireBundles(*st);
    st->front = std::make_unique<FrontRequestServer>(FrontRequestSocketPath(prDataDir));
    st->front->setWindow(&window);
    return st.release();
}
