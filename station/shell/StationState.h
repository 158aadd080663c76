#pragma once
// What the main window and its parts share about the station and the exam
// under way: the folders it works in and the exam's progress as the engine
// reports it. The window owns it and alone changes it.

#include <QString>

class StationState {
public:
    // The personal data folder, without a trailing "/".
    const QString &prDataDir() const { return m_prDataDir; }
    // PrDataDir + "/VemloEGEPersonal/" and its settings file.
    QString dataDir() const;
    QString settingsFile() const;
    // The station's scratch folder, with a trailing "/" (empty when it could
    // not be made).
    const QString &tmp() const { return m_tmp; }
    // The installed content (prompts, melodies), with a trailing "/".
    const QString &rootDir() const { return m_rootDir; }
    // The folder of the attempt's answers, with a trailing "/"; empty before
    // the first exam.
    const QString &recDir() const { return m_recDir; }

    // The phase under way, or coming after the countdown.
    int numTask() const { return m_numTask; }
    // From the exam's first phase to its finish.
    bool startTest() const { return m_startTest; }
    // An answer is being recorded.
    bool recording() const { return m_recording; }
    // The exam melody (or a preview, or an answer) plays on the shared player.
    bool musicPlay() const { return m_musicPlay; }

    // Trailing "/" characters go (the root "/" stays).
    void setPrDataDir(const QString &dir);
    void setTmp(const QString &dir) { m_tmp = dir; }
    void setRootDir(const QString &dir) { m_rootDir = dir; }
    void setRecDir(const QString &dir) { m_recDir = dir; }
    void setNumTask(int task) { m_numTask = task; }
    void setStartTest(bool on) { m_startTest = on; }
    void setRecording(bool on) { m_recording = on; }
    void setMusicPlay(bool on) { m_musicPlay = on; }

private:
    QString m_prDataDir;
    QString m_tmp;
    QString m_rootDir;
    QString m_recDir;
    int m_numTask = 1;
    bool m_startTest = false;
    bool m_recording = false;
    bool m_musicPlay = false;
};
