#pragma once
// The station past its first window: sound, variants, network, help, the
// reading check and the answer to a second start. The main window builds
// them through a StationPartsFactory right after its first paint, so that
// it comes up before any of them is made; the program's factory loads them
// from a Qt plugin, tests give fakes.

#include <QtPlugin>
#include <memory>

class AnswerRecording;
class AttemptKeeping;
class ContentSync;
class ExamAudio;
class MainWindow;
class QString;
class SoundService;
class StationHelp;
class VariantStore;

// What the window works with; every service lives as long as the parts.
struct StationServices {
    SoundService &sound;
    AnswerRecording &recording;
    ExamAudio &audio;
    VariantStore &variants;
    ContentSync &content;
    StationHelp &help;
    AttemptKeeping &attempts;
};

class StationParts {
public:
    virtual ~StationParts() = default;
    virtual StationServices services() = 0;
    // Before the main window is destroyed: an answer still being completed
    // (the window closed right after the exam) is finished while the window
    // that takes its figures is whole.
    virtual void finishAnswers() = 0;
};

class StationPartsFactory {
public:
    virtual ~StationPartsFactory() = default;
    // Builds the parts for the window; they place their panels into its
    // pages. Null when they cannot be built (the factory has said why).
    virtual std::unique_ptr<StationParts> build(MainWindow &window) = 0;
    // A second start: asks the station running on prDataDir to bring its
    // window to the front; false when it did not answer.
    virtual bool requestFront(const QString &prDataDir) = 0;
};

#define StationPartsFactory_iid "example.vemloege.StationPartsFactory/1"
Q_DECLARE_INTERFACE(StationPartsFactory, StationPartsFactory_iid)
