#pragma once
// Main window of the station: start page, wizard, timed exam, finish page.

#include "StationHooks.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QComboBox;
class QPushButton;
class QToolButton;
class QProgressBar;
class QStackedWidget;
class QTimer;
class QFrame;
class QRadioButton;

// Caption by which the uninstaller recognises a running station.
inline constexpr const char *kMainCaption = "VemloЕГЭ English Персональный 1.2";
inline constexpr const char *kAppTitle = "Станция записи ответов VemloЕГЭ English Персональная версия";

// Page indices of PageControl1.
enum Page {
    PageStart = 0, PageSound = 1, PageMusic = 2, PageCountdown = 3, PageInstr = 4,
    PageTask1Info = 5, PageTask2Info = 6, PageTask3Info = 7, PageTask4Info = 8,
    PageClosing = 9, PagePreStart = 10, PageTask1Prep = 11, PageTask1Rec = 12,
    PageTask2Prep = 13, PageTask2Rec = 14, PageTask3Prep = 15, PageTask3Rec = 16,
    PageT3Prep1pic = 17, PageT3RecFullPic = 18, PageTask4Prep = 19, PageFinish = 20,
    PageTask4Rec = 21, PageCount = 22
};

// Loads Tahoma (Wine's metric-compatible face) or falls back to DejaVu Sans;
// returns the family to use.
QString LoadStationFont();

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // prDataDir empty: DefaultPrDataDir(). tmpDir empty: a private 0700
    // folder is made and removed with the window.
    explicit TForm1(StationHooks hooks = {}, const QString &prDataDir = QString(),
                    const QString &tmpDir = QString(), QWidget *parent = nullptr);
    ~TForm1() override;

    StationHooks &hooks() { return m_hooks; }

    // ---- main window state ----
    QString PrDataDir;   // no trailing "/"
    QString tmp;         // with trailing "/"
    QStringList lstPack; // pack section names, filled by the pack store
    bool AutoVerUpdate = true;
    QString RootDir;     // with trailing "/"
    QString RecDir;      // with trailing "/"
    int NumTask = 1;
    bool StartTest = false;
    bool Recording = false;
    bool MusicPlay = false;
    bool ErrorSetSound = false;

    QString dataDir() const;        // PrDataDir + "/VemloEGEPersonal/"
    QString settingsFile() const;   // dataDir() + "setting.ini"

    // ---- controls other parts work with ----
    QStackedWidget *PageControl1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr;
    QPushButton *Button5 = nullptr;
    QToolButton *ViewButton = nullptr; // "Посмотреть вариант"
    QTimer *Timer3 = nullptr, *Timer4 = nullptr;
    QLabel *Label118 = nullptr, *Label119 = nullptr, *Label120 = nullptr, *Image33 = nullptr;

    QWidget *page(int index) const;
    static QString pageCaption(int index);
    // Place a panel of another part into a page area: the "Звук" device
    // panel, the "Музыка" melody panel and the finish page's answer rows.
    void setSoundPanel(QWidget *panel);
    void setMelodyPanel(QWidget *panel);
    void setAnswerRowsPanel(QWidget *panel);
    // The level gauge of the page in view (Gauge1 lives in the sound panel).
    QProgressBar *gauge(const QString &name) const;
    // Feed of the level meter: routes to the named gauge.
    void showLevel(const QString &gaugeName, int level);

    // Tick interval of Timer3/Timer4 (VEMLO_TICK_MS, default 1000).
    static int tickInterval();

    // ---- handlers ----
    void FormShow();
    void Button5Click();
    void Button12Click(); // "Start Test"
    void Button20Click(); // "Завершить"
    void BitBtn2Click();  // "Открыть записи ответов"
    void Timer3Timer();
    void Timer4Timer();
    void EndAnswerClick(int pageIndex);
    void PhotoClick(int n);
    void ToggleMelody();  // the space bar during an exam

signals:
    void startupFinished();

protected:
    void showEvent(QShowEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void closeEvent(QCloseEvent *) override;
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    struct Ui;
    std::unique_ptr<Ui> ui;
    StationHooks m_hooks;
    bool m_shown = false;
    bool m_closed = false;
    int m_remaining = 0;
    int m_phaseEpoch = 0;
    int m_music = 0;
    int m_tickMs = 1000;
    qint64 m_tickNo = 0;
    QElapsedTimer m_examClock;
    void armClock(QTimer *t);
    void countdownTick();
    void phaseTick();

    void FormCreate();
    void FormClose();
    void buildUi();
    void goPage(int index);
    void updateNextRule();
    void beginPhase(int n);
    void endPhase(int n, bool onTime = true);
    void startAnswer(int task);
    void playPrompt(const QString &name);
    void refreshMusicPlay();
    void stopMelodyPreview();
    void stopAnswer();
    void startCountdown();
    void finishExam(bool onTime);
    void applyVariant(const ExamVariant &v);
    void setHeaderForTask(int task);
    void showPhaseTime();
    bool askBox(const QString &title, const QString &text);
    void errorBox(const QString &title, const QString &text);
};
