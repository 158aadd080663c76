/*
 * Starts the station and connects its parts. RunStation creates the main window, then the Wire
 * functions create the audio, variant, network and help parts that are compiled in and store
 * lambdas in the window's StationHooks. Calls from the window go through those hooks, while the
 * parts get at its state through references, pointers or values copied during wiring. The form
 * must therefore exist with a usable tmp before wiring starts, and WireNet has to follow
 * WireVariants because both assign startLoading and the later assignment stays.
 */
#include "StationApp.h"

#include "InstanceMarker.h"
#include "Main.h"
#include "Param.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <stdexcept>

#ifdef VEMLO_WITH_VARIANTS
#include "PackStore.h"
#include "VariantFormat.h"
#include "ViewerForm.h"
#endif

#ifdef VEMLO_WITH_AUDIO
#include "AnswerRecorder.h"
#include "AudioErrors.h"
#include "LevelMeter.h"
#include "MediaPlayer.h"
#include "PlaybackPages.h"
#include "SoundPagePanel.h"
#include "SoundSystem.h"
#include "VerSound.h"
#include "WavFile.h"
#endif

#ifdef VEMLO_WITH_NET
#include "DownVarPack.h"
#include "LoadingWindow.h"
#include "NetClient.h"
#include "ProxySet.h"
#include "UpdateCheck.h"
#endif

#ifdef VEMLO_WITH_ABOUT
#include "HelpMenu.h"
#include <QShortcut>
#endif

namespace {

#ifdef VEMLO_WITH_VARIANTS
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
    // The photo getters count from 1 while the arrays count from 0, so Task3Photos[0] receives
    // photo 1 and Task3Photos[2] photo 3.
    for (int i = 0; i < 3; ++i)
        v.Task3Photos[i] = c.Task3Photo(i + 1);
    for (int i = 0; i < 2; ++i)
        v.Task4Photos[i] = c.Task4Photo(i + 1);
    return v;
}
#endif

// Everything the program entry makes, in creation order; destroyed in reverse.
struct Station {
    std::unique_ptr<TForm1> Form1;
#ifdef VEMLO_WITH_AUDIO
    std::unique_ptr<SoundSystem> sound;
    // Station never deletes through the raw pointers here and below. Their objects get the form as
    // parent, except soundPanel, which is handed over through setSoundPanel, so do not use them
    // once Form1 has been reset.
    MediaPlayer *MediaPlayer1 = nullptr;
    AnswerRecorder *MediaPlayer2 = nullptr;
    PromptPlayer *prompts = nullptr;
    PlaybackController *playback = nullptr;
    SoundPagePanel *soundPanel = nullptr;
    LevelMeter *meter = nullptr;
#endif
#ifdef VEMLO_WITH_VARIANTS
    TForm8 *Form8 = nullptr;
#endif
#ifdef VEMLO_WITH_NET
    NetClient *net = nullptr;
    TForm5 *Form5 = nullptr;
    TForm6 *Form6 = nullptr;
    TForm9 *Form9 = nullptr;
    UpdateCheck *update = nullptr;
#endif
#ifdef VEMLO_WITH_ABOUT
    THelpMenu *help = nullptr;
#endif
};

void WireNet(Station &st)
{
#ifdef VEMLO_WITH_NET
    TForm1 &f = *st.Form1;
    StationHooks &h = f.hooks();
    st.net = new NetClient(f.settingsFile(), &f);

    LoadingContext lc;
    lc.net = st.net;
    lc.dataDir = f.dataDir();
    lc.mainWindow = &f;
    lc.Edit1 = f.Edit1;
    lc.ComboBox1 = f.ComboBox1;
    lc.SpeedButton16 = f.ViewButton;
    // Passed by address so that the loading window works on the very list findVariantFile reads at
    // each call; a copy would leave the two out of step.
    lc.lstPack = &f.lstPack;
    st.Form5 = new TForm5(lc, &f);
    st.Form6 = new TForm6(f.settingsFile(), &f);
    st.Form9 = new TForm9(&f);

    UpdateContext uc;
    uc.net = st.net;
    uc.settingsFile = f.settingsFile();
    uc.tmpDir = f.tmp;
    uc.Form9 = st.Form9;
    // A pointer, not a value, because the flag is shared state: a change made by the update check
    // is visible in the form and the other way round.
    uc.AutoVerUpdate = &f.AutoVerUpdate;
    // Hands back the result of close(), which is false when the window refuses the close event, so
    // the caller can tell whether the window really closed.
    uc.closeMainWindow = [&f] { return f.close(); };
    st.update = new UpdateCheck(uc, &f);

    TForm5 *form5 = st.Form5;
    TForm6 *form6 = st.Form6;
    UpdateCheck *update = st.update;
    h.prefillNetDialog = [form6] { form6->Prefill(); };
    // Replaces the startLoading hook set by WireVariants, so a build with both features loads
    // through the loading window. Swapping the two Wire calls would bring the direct list back.
    h.startLoading = [form5] { form5->StartLoading(); };
    h.showNetDialog = [form6] { form6->ShowFromMainWindow(); };
    // the mode follows AutoVerUpdate, which the check clears after its first run
    h.checkUpdates = [update](bool) { update->SpeedButton19Click(); };
#else
    Q_UNUSED(st);
#endif
}

void WireAbout(Station &st)
{
#ifdef VEMLO_WITH_ABOUT
    TForm1 &f = *st.Form1;
    st.help = new THelpMenu(f.PrDataDir, &f);
    THelpMenu *help = st.help;
    f.hooks().showHelpMenu = [help](const QPoint &pos) { help->popup(pos); };
    // The shortcut is a child of the form and so lives as long as it does. The handler captures
    // its own copy of the data path and does not depend on this function's locals.
    auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), &f);
    const QString prData = f.PrDataDir;
    QObject::connect(f1, &QShortcut::activated, &f, [prData] { OpenHelpFile(prData); });
#else
    Q_UNUSED(st);
#endif
}

void WireVariants(Station &st)
{
#ifdef VEMLO_WITH_VARIANTS
    TForm1 &f = *st.Form1;
    StationHooks &h = f.hooks();
    // Captures the form rather than the list, so each lookup sees the packs loaded by then, not
    // the list as it was during wiring.
    h.findVariantFile = [&f](const QString &name) { return FindVariantFile(name, f.lstPack, f.dataDir()); };
    h.loadVariant = [](const QString &packFile, const QString &scratch) {
        try {
            return ToExamVariant(LoadVariant(packFile, scratch));
        } catch (const VariantError &e) {
            // Translates the pack reader's own exception into a standard one, so the caller of the
            // hook needs no knowledge of VariantError. The user message travels as UTF-8 in
            // what().
            throw std::runtime_error(e.userMessage().toStdString());
        }
    };
    h.compactPackList = [&f] { CompactPackList(f.dataDir()); };
    // Without the loading window the list comes straight from the pack list file.
    h.startLoading = [&f] {
        f.lstPack.clear();
        SetVariantList(f.lstPack, f.dataDir());
        SetListInComboBox(f.ComboBox1, f.ViewButton, f.dataDir());
        // Enabling comes before setFocus because Qt does not give keyboard focus to a disabled
        // widget.
        f.setEnabled(true);
        f.Edit1->setFocus();
    };
    st.Form8 = new TForm8(f.dataDir(), f.tmp, &f);
    // A widget with a parent would otherwise be drawn inside the form. The Window flag makes it a
    // separate top-level window while the form stays its parent.
    st.Form8->setWindowFlag(Qt::Window);
    TForm8 *viewer = st.Form8;
    h.showViewer = [viewer](const QString &caption) {
        viewer->setWindowTitle(caption);
        viewer->show();
        viewer->raise();
    };
#else
    Q_UNUSED(st);
#endif
}

void WireAudio(Station &st)
{
#ifdef VEMLO_WITH_AUDIO
    TForm1 &f = *st.Form1;
    StationHooks &h = f.hooks();
    st.sound = CreatePulseSoundSystem();
    st.MediaPlayer1 = new MediaPlayer(&f);
    st.MediaPlayer2 = new AnswerRecorder(&f);
    st.prompts = new PromptPlayer(f.tmp, &f);
    st.playback = new PlaybackController(*st.MediaPlayer1, &f);
    // The panel and the playback controller share MediaPlayer1, so both act on one player. The
    // panel and the level meter also keep to one sound system and one ErrorSetSound flag.
    st.soundPanel = new SoundPagePanel(*st.sound, f.ErrorSetSound, *st.MediaPlayer1, f.tmp);
    f.setSoundPanel(st.soundPanel);
    st.meter = new LevelMeter(*st.sound, f.ErrorSetSound, &f);

    PlaybackController *pc = st.playback;
    pc->setRootDir(f.RootDir);
    // RecDir is read through a getter because each attempt has its own folder; a value copied here
    // would predate the first exam. RootDir is passed once, as it stands now.
    pc->setRecDirGetter([&f] { return f.RecDir; });
    pc->setFinishPageInView([&f] { return f.PageControl1->currentIndex() == PageFinish; });
    f.setMelodyPanel(pc->createMelodyPanel(nullptr));
    f.setAnswerRowsPanel(pc->createAnswersPanel(nullptr));

    SoundPagePanel *panel = st.soundPanel;
    LevelMeter *meter = st.meter;
    AnswerRecorder *rec = st.MediaPlayer2;
    PromptPlayer *prompts = st.prompts;

    // The gauge is picked when a level arrives, from the page then in view, so the meter needs no
    // notice of page changes. With the form as context object, the connection ends when the form
    // is destroyed.
    QObject::connect(meter, &LevelMeter::levelChanged, &f, [&f](int level) {
        f.showLevel(LevelMeter::GaugeForPage(f.PageControl1->currentIndex()), level);
    });
    h.clearDeviceLists = [panel] {
        panel->ComboBox2()->clear();
        panel->ComboBox3()->clear();
    };
    h.initSoundDevices = [panel] { return panel->InitSoundDevices(); };
    h.startLevelMeter = [meter] { meter->VisualSoundMicLevel(); };
    h.stopLevelMeter = [meter] { meter->StopMicLevel(); };
    h.showSoundCheck = [panel] { panel->BitBtn1Click(); };
    h.startRecording = [rec](const QString &file) { rec->StartAnswerRecording(file); };
    h.stopRecording = [rec] { rec->StopAnswerRecording(); };
    h.playPrompt = [prompts](const QString &root, const QString &rel) { prompts->PlayPrompt(root, rel); };
    // The hook's string argument is ignored; the controller is given the settings file path
    // instead.
    h.startMelody = [pc, &f](const QString &) { return pc->StartExamMelody(f.settingsFile()); };
    h.stopMelody = [pc] { pc->StopExamMelody(); };
    h.isMusicPlaying = [pc] { return pc->MusicPlay(); };
    h.waveLengthMs = [](const QString &file) { return GetWaveLength(file); };
    h.stopPreview = [pc] { pc->StopPreview(); };
    // toInt yields 0 when the choice does not convert to a number, so callers get 0 in that case
    // rather than an error.
    h.melodyChoice = [pc] { return pc->MusicChoice().toInt(); };
    h.stopAnswerPlayback = [pc] { pc->ResetAnswerRows(); };
    h.stopPlaybackTimers = [pc] {
        pc->Timer2()->stop();
        pc->MusicTimer()->stop();
    };
#else
    Q_UNUSED(st);
#endif
}

} // namespace

int RunStation(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(kAppTitle));
    QApplication::setFont(QFont(LoadStationFont(), 8));

    const QString prDataDir = DefaultPrDataDir();
    // held for the whole run: the uninstaller checks it
    StationInstanceMarker marker(prDataDir);

    // Declared after app and marker and so destroyed before them: widgets need a live
    // QApplication, and the marker stays in place until the station's objects are gone.
    Station st;
    st.Form1 = std::make_unique<TForm1>(StationHooks{}, prDataDir);
    // An empty tmp means there is no scratch folder. The check stands before the wiring because
    // the prompt player, sound panel, viewer and update check are all given this path.
    if (st.Form1->tmp.isEmpty()) {
        QMessageBox::critical(nullptr, QString::fromUtf8(kMainCaption),
                              QStringLiteral("Не удалось создать временную папку программы."));
        return 1;
    }
    // the windows in their order: sound check (made by the sound page on
    // first use), loading window, network dialog, About (made by the help
    // menu on first use), viewer, download window
    WireAudio(st);
    WireVariants(st);
    WireNet(st);
    WireAbout(st);

    st.Form1->show();
    const int rc = app.exec();
    // The form goes first, by hand. Form1 is declared ahead of sound in Station, so automatic
    // destruction would free the sound system while the form's level meter, built on a reference
    // to it, still existed.
    st.Form1.reset();
    return rc;
}
