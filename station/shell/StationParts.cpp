// The station's parts in the plugin vemlo-station-parts.so: the services the
// main window works through, built once the window has been painted.

#include "StationParts.h"

#include "FrontRequest.h"
#include "Main.h"
#include "StationContent.h"
#include "StationExamAudio.h"
#include "StationPartsBuild.h"
#include "StationRecording.h"
#include "StationSound.h"
#include "StationVariants.h"
#include "TeacherBundle.h"

#include "CaptureStream.h"
#include "HelpMenu.h"
#include "MediaPlayer.h"
#include "SoundSystem.h"
#include "SphinxAligner.h"

#include <QShortcut>

#include <memory>

namespace {

// The help menu of the start page, and F1 for the help file.
class StationHelpMenu final : public StationHelp {
public:
    explicit StationHelpMenu(MainWindow &window) : m_menu(new HelpMenu(window.state().prDataDir(), &window))
    {
        auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), &window);
        const QString prData = window.state().prDataDir();
        QObject::connect(f1, &QShortcut::activated, &window, [prData] { OpenHelpFile(prData); });
    }
    void showHelpMenu(const QPoint &globalPos) override { m_menu->popup(globalPos); }

private:
    HelpMenu *m_menu; // a child of the window
};

// The reading-aloud check of the finish page (PocketSphinx with the English
// model of the pocketsphinx-en-us package) and the teacher's bundles of the
// finish page and the start page's records.
class StationAttempts final : public AttemptKeeping {
public:
    AlignerFactory readingAligner() const override
    {
        return [] { return std::make_unique<vemlo::reading::SphinxAligner>(); };
    }
    bool saveBundle(const QString &recordFolder, const QString &zipPath, QString *error) override
    {
        return SaveTeacherBundle(recordFolder, zipPath, error);
    }
};

// Everything the plugin builds. Its windows and panels are the main
// window's children and go with it; the sound system and the capture stream
// they use are destroyed after them, and before the application object.
class Station final : public StationParts {
public:
    Station(MainWindow &window, const QString &prDataDir);

    StationServices services() override
    {
        return StationServices{*m_sound,   *m_recording, *m_audio,  *m_variants,
                               *m_content, *m_help,      m_attempts};
    }
    void finishAnswers() override { m_recording->finish(); }

private:
    // read by the level meter, the answers' recorder and the shared player's recorder
    CaptureStream m_capture;
    std::unique_ptr<SoundSystem> m_soundSystem;
    MediaPlayer *m_player = nullptr; // shared by the sound check, melodies and answers
    std::unique_ptr<StationRecording> m_recording;
    std::unique_ptr<StationExamAudio> m_audio;
    std::unique_ptr<StationSound> m_sound;
    std::unique_ptr<StationVariants> m_variants;
    std::unique_ptr<StationContent> m_content;
    std::unique_ptr<StationHelpMenu> m_help;
    StationAttempts m_attempts;
    std::unique_ptr<FrontRequestServer> m_front;
};

// The windows in their order: sound check (made by the sound page on first
// use), loading window, network dialog, About (made by the help menu on
// first use), viewer (made on first use), download window.
Station::Station(MainWindow &window, const QString &prDataDir)
{
    m_soundSystem = CreatePulseSoundSystem();
    m_player = new MediaPlayer(m_capture, &window);
    m_recording = std::make_unique<StationRecording>(window, m_capture);
    m_audio = std::make_unique<StationExamAudio>(window, *m_player);
    m_sound = std::make_unique<StationSound>(window, *m_soundSystem, m_capture, *m_player);
    m_audio->placePanels();
    m_recording->attachPlayback(m_audio->playback());
    m_variants = std::make_unique<StationVariants>(window);
    m_content = std::make_unique<StationContent>(window, *m_variants);
    m_help = std::make_unique<StationHelpMenu>(window);
    m_front = std::make_unique<FrontRequestServer>(FrontRequestSocketPath(prDataDir));
    m_front->setWindow(&window);
}

} // namespace

std::unique_ptr<StationParts> BuildStationParts(MainWindow &window, const QString &prDataDir)
{
    return std::make_unique<Station>(window, prDataDir);
}

bool RequestStationFront(const QString &prDataDir)
{
    return RequestFront(FrontRequestSocketPath(prDataDir));
}
